// The WAV reader on arbitrary bytes: it gives a whole sample or Null, and reads
// nothing outside the bytes it is given.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/audio_sample.h"
#include "platform/memory_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  gh::Ref<gh::TRamStream> stream = gh::TRamStream::Create(bytes.data(), int64_t(bytes.size()), true, false);
  gh::Ref<gh::TAudioSample> sample = gh::ReadWaveSample(stream.get());
  if (sample && sample->samples.size() != size_t(sample->length) * size_t(gh::BytesPerFrame(sample->format)))
    __builtin_trap();
  return 0;
}
