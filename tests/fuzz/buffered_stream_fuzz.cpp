// The buffered stream against the plain bytes it stands in front of. The inner stream
// gives short reads of lengths drawn from the input (never 0 before its end); the
// input also draws the buffer size, the content's length and a sequence of reads and
// seeks. Every byte the buffered stream returns must be the byte at its position, and
// a read before the end must return something.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/buffered_stream.h"
#include "platform/memory_stream.h"
#include "support/fuzz_support.h"

using namespace gh;

namespace {

// Reads at most the next length the input chooses.
class ChoppyStream : public TRamStream {
public:
  ChoppyStream(std::string bytes, fuzz::Choices& choices) : bytes_(std::move(bytes)), choices_(choices) {
    data_ = reinterpret_cast<unsigned char*>(bytes_.data());
    size_ = int64_t(bytes_.size());
    readable_ = true;
  }
  int64_t Read(void* buffer, int64_t count) override {
    int64_t chop = 1 + int64_t(choices_.Below(9000));
    return TRamStream::Read(buffer, std::min(count, chop));
  }

private:
  std::string bytes_;
  fuzz::Choices& choices_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Choices choices(data, size);
  const int bufferSize = int(choices.Below(5000));
  std::string content(choices.Below(30000), '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = char((i * 131 + i / 256) & 255);
  const int64_t length = int64_t(content.size());
  Ref<TStream> s = WrapInBufferedStream(Ref<TStream>(New<ChoppyStream>(content, choices)), bufferSize);
  std::vector<char> out(20000);
  for (int op = 0; op < 200 && !choices.Empty(); ++op) {
    if (choices.Byte() % 3 == 0) {
      int64_t to = int64_t(choices.Below(uint32_t(length + 100)));
      if (s->Seek(to) != to || s->Pos() != to) fuzz::Fail("seek position");
      continue;
    }
    const int64_t at = s->Pos();
    const int64_t count = int64_t(choices.Below(20000));
    const int64_t n = s->Read(out.data(), count);
    if (n < 0 || n > count) fuzz::Fail("read count out of range");
    if (count > 0 && at < length && n == 0) fuzz::Fail("no byte read before the end");
    if (n > 0 && (at + n > length || content.compare(size_t(at), size_t(n), out.data(), size_t(n)) != 0))
      fuzz::Fail("bytes from the wrong place");
    if (s->Pos() != at + n) fuzz::Fail("position after a read");
  }
  s = nullptr;
  GCCollect();
  return 0;
}
