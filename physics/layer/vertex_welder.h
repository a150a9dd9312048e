#pragma once
// Numbers vertices by their exact value (the bits of x, y and z), in the order they are
// first met, appending each new one to a vertex array: an open-addressing table of
// numbers with a few bits of each hash, the values themselves being read from the array
// only when those bits match. Eight bytes a slot at most half full keep the table of a
// large surface small enough for the cache: the lookups, not the hashing, cost.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "physics/layer/unfilled_vector.h"

namespace gh::phys {

class VertexWelder {
public:
  // The number of the vertex p (x, y, z) in `vertices` (x, y, z per vertex, every one
  // numbered by this welder): appended to them when new.
  int Number(const float* p, UnfilledVector<float>& vertices) { return Number(p, Hash(p), vertices); }
  // The same, with Hash(p).
  int Number(const float* p, uint64_t hash, UnfilledVector<float>& vertices) {
    const size_t count = vertices.size() / 3;
    if ((count + 1) * 2 > slots_.size()) {
      Resize(count + 1, vertices);
    }
    const uint32_t tag = Tag(hash);
    for (size_t i = hash & mask_;; i = (i + 1) & mask_) {
      Slot& slot = slots_[i];
      if (slot.tag == 0) {
        slot = {tag, uint32_t(count)};
        vertices.push_back(p[0]);
        vertices.push_back(p[1]);
        vertices.push_back(p[2]);
        return int(count);
      }
      // By the bits, as hashed: 0 and -0 are two vertices, a NaN meets its own copy.
      const float* kept = &vertices[size_t(slot.number) * 3];
      // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
      if (slot.tag == tag && std::memcmp(kept, p, 3 * sizeof(float)) == 0) return int(slot.number);
    }
  }
  // Three products of the coordinates' bits that do not wait on each other, their high
  // bits folded down.
  static uint64_t Hash(const float* p) {
    uint32_t k[3];
    std::memcpy(k, p, sizeof k);
    const uint64_t h = uint64_t(k[0]) * 0x9E3779B97F4A7C15ull ^ uint64_t(k[1]) * 0xC2B2AE3D27D4EB4Full ^
                       uint64_t(k[2]) * 0x165667B19E3779F9ull;
    return h ^ (h >> 29) ^ (h >> 47);
  }
  // Asks the cache for the slot where the search for a vertex of this hash begins.
  void Prefetch(uint64_t hash) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[hash & mask_]);
  }
  // Room for this many distinct vertices in all without growing.
  void Reserve(size_t count, const UnfilledVector<float>& vertices) {
    if (count * 2 > slots_.size()) Resize(count, vertices);
  }
  // Forgets every vertex and frees the table.
  void Clear() {
    // (Assigning {} would keep the table's memory: it empties the vector, not its room.)
    std::vector<Slot>().swap(slots_);
    mask_ = 0;
  }

private:
  struct Slot {
    uint32_t tag;  // 0: empty
    uint32_t number;
  };
  static uint32_t Tag(uint64_t hash) { return uint32_t(hash >> 32) | 1u; }
  // A table for `count` vertices, the ones numbered so far placed again.
  void Resize(size_t count, const UnfilledVector<float>& vertices) {
    slots_.assign(std::bit_ceil(std::max<size_t>(count * 2, 64)), Slot{0, 0});
    mask_ = slots_.size() - 1;
    for (size_t v = 0; v < vertices.size() / 3; ++v) {
      const uint64_t hash = Hash(&vertices[v * 3]);
      size_t i = hash & mask_;
      while (slots_[i].tag != 0) i = (i + 1) & mask_;
      slots_[i] = {Tag(hash), uint32_t(v)};
    }
  }

  std::vector<Slot> slots_;
  size_t mask_ = 0;
};

}  // namespace gh::phys
