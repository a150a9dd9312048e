// The DDS reader over the input's bytes: the header checks and the level layout that
// decides what reaches GL. Every level it accepts must lie inside the data, and inside
// the extent its header gives.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "assets/dds_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // What the header says the file takes is all the reader uses: cut there, it reads alike.
  const int64_t extent = gh::DDSExtent(data, size);
  for (int quality : {1, 3}) {
    const gh::DDSLayout layout = gh::ParseDDS(data, size, 16384, quality);
    if (extent >= 0 && extent < int64_t(size) &&
        gh::ParseDDS(data, size_t(extent), 16384, quality).status != layout.status) {
      std::fprintf(stderr, "dds_fuzz: the file cut at its extent %lld reads otherwise\n",
                   static_cast<long long>(extent));
      std::abort();
    }
    if (layout.status != gh::DDSLayout::kOk) continue;
    for (const gh::DDSLevel& level : layout.levels) {
      if (level.offset < 128 || level.size <= 0 || level.offset + level.size > int64_t(size) || level.width < 1 ||
          level.height < 1) {
        std::fprintf(stderr, "dds_fuzz: level %d of face %d outside the data\n", level.level, level.face);
        std::abort();
      }
    }
  }
  return 0;
}
