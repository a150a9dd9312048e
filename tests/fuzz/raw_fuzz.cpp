// The raw height-field reader over the input as a file under each extension it knows
// ("raw" and "r16" of 16-bit samples, "r32" of floats) and one it does not: a file is
// taken only at exactly side x side samples, and then byte for byte. Without a window
// the texture loader stops before GL, after the same reading.
#include <cstring>
#include <string>

#include "assets/texture.h"
#include "assets/texture_loading.h"
#include "support/fuzz_support.h"

using namespace gh;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::StartFileModulesWithoutLog();
  struct Kind {
    const char* name;
    int sampleBytes;
  };
  for (const Kind& kind :
       {Kind{"heights.raw", 2}, Kind{"heights.r16", 2}, Kind{"heights.r32", 4}, Kind{"heights.dds", 0}}) {
    fuzz::MemoryFile file(kind.name, data, size);
    RawHeightField field;
    const bool taken = ReadRawHeightField(file.Url(), kLoadQuiet, field);
    const int64_t side = field.side;
    if (taken != (kind.sampleBytes != 0 && side > 0)) fuzz::Fail("taken without a side, or refused with one");
    if (field.sampleBytes != kind.sampleBytes) fuzz::Fail("sample size not the extension's");
    if (taken) {
      if (side * side * kind.sampleBytes != int64_t(size))
        fuzz::Fail("a side for bytes that are no square of samples");
      if (field.bytes.size != size || std::memcmp(field.bytes.begin(), data, size) != 0)
        fuzz::Fail("the bytes read are not the file's");
    } else if (kind.sampleBytes != 0 && RawTextureSide(int64_t(size), kind.sampleBytes) != 0) {
      fuzz::Fail("a square of samples refused");
    }
    if (LoadRAWTexture(file.Url(), 0)) fuzz::Fail("a texture made without a window");
  }
  return 0;
}
