// The raw height-field reader's size check over the input's length, for both sample
// sizes: a side is only given for exactly side x side samples.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "assets/texture_loading.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t size) {
  for (int sampleBytes : {2, 4}) {
    const int side = gh::RawTextureSide(int64_t(size), sampleBytes);
    if (side != 0 && int64_t(side) * side * sampleBytes != int64_t(size)) {
      std::fprintf(stderr, "raw_fuzz: side %d for %zu bytes\n", side, size);
      std::abort();
    }
  }
  return 0;
}
