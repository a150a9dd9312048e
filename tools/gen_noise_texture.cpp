// Generates the engine's embedded noise texture:
//   gen_noise_texture <output file>
// a 128 x 128 uncompressed 24-bit DDS whose every channel is an independent, uniformly
// distributed byte. The generator is seeded with a constant so that builds are
// reproducible.
#include <cstdint>
#include <cstdio>
#include <string>

#include "tools/dds_writer.h"
#include "tools/file_output.h"

namespace {

// SplitMix64: small, well mixed and the same on every platform.
uint64_t NextRandom(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output file>\n", argv[0]);
    return 2;
  }
  constexpr int kSize = 128;
  uint64_t state = 0x6E6F697365ull;
  std::string pixels(kSize * kSize * 3, '\0');
  for (size_t i = 0; i < pixels.size(); i += 8) {
    const uint64_t r = NextRandom(state);
    for (size_t b = 0; b < 8 && i + b < pixels.size(); ++b) pixels[i + b] = char((r >> (8 * b)) & 0xFF);
  }
  try {
    gh::tools::WriteBinaryFile(argv[1], gh::tools::MakeUncompressedDDS(kSize, kSize, 24, pixels));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "gen_noise_texture: %s\n", e.what());
    return 1;
  }
  return 0;
}
