#pragma once
// The byte source both sample readers read from: a stream, after the few leading bytes
// that LoadAudioSample already took from it to tell the formats apart. It never seeks,
// so streams without a position (network streams) work too.
#include <cstdint>
#include <cstring>
#include <string>

#include "audio/audio_sample.h"
#include "platform/object.h"
#include "platform/stream.h"

namespace gh {

class SampleInput {
public:
  explicit SampleInput(TStream* stream, const unsigned char* head = nullptr, int headSize = 0)
      : stream_(stream),
        headSize_(headSize < 0    ? 0
                  : headSize > 16 ? 16
                                  : headSize) {
    if (headSize_ > 0) std::memcpy(head_, head, static_cast<size_t>(headSize_));
  }

  // Up to count bytes; fewer only at the end of the data.
  int64_t Read(void* buffer, int64_t count) {
    auto* out = static_cast<unsigned char*>(buffer);
    int64_t done = 0;
    while (done < count && headPos_ < headSize_) out[done++] = head_[headPos_++];
    while (done < count) {
      int64_t n = stream_->Read(out + done, count - done);
      if (n <= 0) break;
      done += n;
    }
    return done;
  }

  bool ReadExactly(void* buffer, int64_t count) { return Read(buffer, count) == count; }

  // Drops count bytes; false when the data ends first.
  bool Skip(int64_t count) {
    unsigned char scratch[4096];
    while (count > 0) {
      int64_t step = count < int64_t(sizeof scratch) ? count : int64_t(sizeof scratch);
      if (Read(scratch, step) != step) return false;
      count -= step;
    }
    return true;
  }

  // Bytes left when the stream knows its size and position, else -1.
  int64_t Remaining() {
    int64_t size = stream_->Size();
    int64_t pos = stream_->Pos();
    if (size <= 0 || pos < 0 || pos > size) return -1;
    return size - pos + (headSize_ - headPos_);
  }

private:
  TStream* stream_;
  unsigned char head_[16] = {};
  int headSize_ = 0;
  int headPos_ = 0;
};

// A refused sample: Null, with the reason kept for the caller.
inline Ref<TAudioSample> RefuseSample(std::string* why, const std::string& reason) {
  if (why) *why = reason;
  return nullptr;
}

// The readers behind ReadWaveSample and ReadOggSample (audio/audio_sample.h).
Ref<TAudioSample> ReadWave(SampleInput& in, std::string* why);
Ref<TAudioSample> ReadOgg(SampleInput& in, std::string* why);

}  // namespace gh
