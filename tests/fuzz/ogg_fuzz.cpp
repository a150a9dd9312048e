// The Ogg Vorbis reader on the input's bytes. A sample it returns is whole: one of the six
// formats, with exactly its frames' bytes. The same bytes read in pieces of any size
// give the same sample, and followed by zeros they are read no further than one page
// and one gap between pages past their end.
#include <string>

#include "audio/audio_sample.h"
#include "audio/ogg_pages.h"
#include "platform/memory_stream.h"
#include "support/fuzz_support.h"

using namespace gh;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  Ref<TAudioSample> whole;
  fuzz::Rejecting([&] {
    Ref<TRamStream> stream = TRamStream::Create(bytes.data(), int64_t(bytes.size()), true, false);
    Ref<TAudioSample> s = ReadOggSample(stream.get());
    if (s && (BytesPerFrame(s->format) == 0 || s->hertz <= 0 ||
              s->samples.size() != size_t(s->length) * size_t(BytesPerFrame(s->format))))
      fuzz::Fail("sample shape");
    whole = s;
  });
  fuzz::Rejecting([&] {
    const int64_t step = 1 + (size ? data[size - 1] % 3000 : 0);
    const int64_t zeros = 3 * int64_t(kMaxOggGap);
    Ref<fuzz::PiecewiseStream> pieces = New<fuzz::PiecewiseStream>(data, size, step, zeros);
    Ref<TAudioSample> s = ReadOggSample(pieces.get());
    if (pieces->given > int64_t(size) + 2 * int64_t(kMaxOggGap) + 8192) fuzz::Fail("read on into the zeros");
    pieces = New<fuzz::PiecewiseStream>(data, size, step);
    s = ReadOggSample(pieces.get());
    if (bool(s) != bool(whole) || (s && (s->samples != whole->samples || s->hertz != whole->hertz)))
      fuzz::Fail("reads cut otherwise give another sample");
  });
  GCCollect();
  return 0;
}
