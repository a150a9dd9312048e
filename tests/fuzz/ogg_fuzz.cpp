// The Ogg Vorbis reader on the input's bytes. A sample it returns is whole: one of the six
// formats, with exactly its frames' bytes.
#include <string>

#include "audio/audio_sample.h"
#include "platform/memory_stream.h"
#include "support/fuzz_support.h"

using namespace gh;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  fuzz::Rejecting([&] {
    Ref<TRamStream> stream = TRamStream::Create(bytes.data(), int64_t(bytes.size()), true, false);
    Ref<TAudioSample> s = ReadOggSample(stream.get());
    if (s && (BytesPerFrame(s->format) == 0 || s->hertz <= 0 ||
              s->samples.size() != size_t(s->length) * size_t(BytesPerFrame(s->format))))
      fuzz::Fail("sample shape");
  });
  GCCollect();
  return 0;
}
