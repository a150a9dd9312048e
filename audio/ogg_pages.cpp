/*
 * Turns a SampleInput into a run of whole Ogg pages. Read hands out page_ and calls NextPage when
 * it is used up. NextPage uses Sync to bring a capture pattern to the front of pending_, then cuts
 * one page off by the sizes in its header. Fill pulls input into pending_ and sets dataEnded_ at
 * the first short read, and ended_ stops Read for good once NextPage fails.
 */
#include "audio/ogg_pages.h"

#include <algorithm>
#include <cstring>

#include "audio/sample_input.h"

namespace gh {

// A read shorter than asked sets dataEnded_, and a full one reaches n, so the body runs at most
// once per call.
void OggPageFeed::Fill(size_t n) {
  while (pending_.size() < n && !dataEnded_) {
    const size_t at = pending_.size();
    pending_.resize(n);
    const int64_t got = in_.Read(pending_.data() + at, int64_t(n - at));
    pending_.resize(at + size_t(got));
    dataEnded_ = at + size_t(got) < n;
  }
}

bool OggPageFeed::Sync() {
  constexpr size_t kLook = 4096;
  size_t skipped = 0;
  for (;;) {
    const size_t found = pending_.find("OggS");
    // Keep what may be the start of a pattern that the next bytes complete.
    const size_t drop = found != std::string::npos ? found : pending_.size() - std::min<size_t>(pending_.size(), 3);
    pending_.erase(0, drop);
    skipped += drop;
    // skipped adds up every pass of this call, so a pattern found just beyond kMaxOggGap still
    // ends the stream.
    if (skipped > kMaxOggGap) return false;
    if (found != std::string::npos) return true;
    if (dataEnded_) return false;
    Fill(pending_.size() + kLook);
  }
}

bool OggPageFeed::NextPage() {
  Fill(27);
  if (!Sync()) return false;
  // Byte 26 of the 27-byte header is the segment count, followed by one lacing byte per segment.
  // For example, lacing 255 and 10 give 27 + 2 + 265 = 294 bytes.
  Fill(27);
  size_t size = pending_.size();
  if (size >= 27) {
    const size_t segments = static_cast<unsigned char>(pending_[26]);
    Fill(27 + segments);
    if (pending_.size() >= 27 + segments) {
      size = 27 + segments;
      for (size_t i = 0; i < segments; ++i) size += static_cast<unsigned char>(pending_[27 + i]);
      Fill(size);
      // A page cut short by the end of data is handed on as far as it goes.
      size = std::min(size, pending_.size());
    } else {
      size = pending_.size();
    }
  }
  page_.assign(pending_, 0, size);
  pending_.erase(0, size);
  at_ = 0;
  return !page_.empty();
}

int64_t OggPageFeed::Read(void* buffer, int64_t count) {
  auto* out = static_cast<char*>(buffer);
  int64_t done = 0;
  while (done < count && !ended_) {
    if (at_ == page_.size() && !NextPage()) {
      ended_ = true;
      break;
    }
    const size_t step = std::min(size_t(count - done), page_.size() - at_);
    std::memcpy(out + done, page_.data() + at_, step);
    at_ += step;
    done += int64_t(step);
  }
  return done;
}

}  // namespace gh
