#pragma once
// Points ordered along a Morton curve: a point's code interleaves the bits of its three
// coordinates (10 bits each, x highest), so points near each other in space mostly lie
// near each other in the order, and the code's highest differing bit splits a run of
// sorted codes into two halves of space.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "physics/layer/kept_scratch.h"

namespace gh::phys {

constexpr int kMortonBitsPerAxis = 10;
constexpr uint32_t kMortonCells = 1u << kMortonBitsPerAxis;

// Bit k of v moved to bit 3k, for v below kMortonCells.
constexpr uint32_t SpreadBits(uint32_t v) {
  v = (v | (v << 16)) & 0x030000FFu;
  v = (v | (v << 8)) & 0x0300F00Fu;
  v = (v | (v << 4)) & 0x030C30C3u;
  return (v | (v << 2)) & 0x09249249u;
}

struct MortonSpread {
  uint32_t bits[kMortonCells]{};
  constexpr MortonSpread() {
    for (uint32_t v = 0; v < kMortonCells; ++v) bits[v] = SpreadBits(v);
  }
};
inline constexpr MortonSpread kMortonSpread{};

// The code of the cell (x, y, z), each below kMortonCells.
inline uint32_t MortonCode(uint32_t x, uint32_t y, uint32_t z) {
  const uint32_t* spread = kMortonSpread.bits;
  return (spread[x] << 2) | (spread[y] << 1) | spread[z];
}

// Sorts keys (a code in the high 32 bits, an item in the low ones) by code, keeping the
// order of items whose codes are equal. scratch is working room of the same size.
void SortByMortonCode(std::vector<uint64_t>& keys, std::vector<uint64_t>& scratch);
// The same in a build's scratch memory.
void SortByMortonCode(ScratchVector<uint64_t>& keys, ScratchVector<uint64_t>& scratch);

}  // namespace gh::phys
