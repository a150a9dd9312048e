#pragma once
// The pages of an Ogg stream as the decoder asks for bytes, and nothing after them. A
// page is found by its capture pattern "OggS" and read to the end its header states.
// Bytes between pages that begin no page are passed over while the next page begins
// within kMaxOggGap bytes (the largest page there can be); when none does, or the data
// ends, the stream has ended: a file followed by zeros or other data is read no more
// than one gap past its last page.
#include <cstddef>
#include <cstdint>
#include <string>

namespace gh {

class SampleInput;

inline constexpr size_t kMaxOggGap = 27 + 255 + 255 * 255;

class OggPageFeed {
public:
  explicit OggPageFeed(SampleInput& in) : in_(in) {}

  // Up to count bytes of pages; fewer only once the pages have ended.
  int64_t Read(void* buffer, int64_t count);

private:
  // The next page (or what there is of a page cut short) into page_; false at the end.
  bool NextPage();
  // Drops bytes until pending_ begins with "OggS"; false when no page begins within
  // kMaxOggGap bytes or the data ends first.
  bool Sync();
  // Reads until pending_ holds n bytes or the data ends.
  void Fill(size_t n);

  SampleInput& in_;
  std::string pending_;  // read, not yet handed on
  std::string page_;
  size_t at_ = 0;  // in page_
  bool ended_ = false;
  bool dataEnded_ = false;
};

}  // namespace gh
