#pragma once
// Numbers vertices by their exact value (the bits of x, y and z), in the order they are
// first met: an open-addressing table, since a mesh's collision meets every vertex once
// per corner and a node-based map spent more on its allocations than on the lookups.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace gh::phys {

class VertexWelder {
public:
  // The number of the vertex (x, y, z): the count of distinct vertices met before it
  // when it is new.
  int Number(float x, float y, float z) {
    const Key key{std::bit_cast<uint32_t>(x), std::bit_cast<uint32_t>(y), std::bit_cast<uint32_t>(z)};
    if ((count_ + 1) * 2 > slots_.size()) Grow();
    for (size_t i = Hash(key) & mask_;; i = (i + 1) & mask_) {
      Slot& slot = slots_[i];
      if (slot.number < 0) {
        slot = {key, int(count_)};
        return int(count_++);
      }
      if (slot.key == key) return slot.number;
    }
  }
  // Room for this many distinct vertices without growing.
  void Reserve(size_t vertices) {
    while (slots_.size() < vertices * 2 + 2) Grow();
  }
  void Clear() {
    slots_.clear();
    mask_ = 0;
    count_ = 0;
  }

private:
  struct Key {
    uint32_t x, y, z;
    bool operator==(const Key&) const = default;
  };
  struct Slot {
    Key key{};
    int number = -1;
  };
  static size_t Hash(const Key& k) {
    uint64_t h = uint64_t(k.x) * 0x9E3779B97F4A7C15ull;
    h ^= (uint64_t(k.y) + (h >> 29)) * 0xC2B2AE3D27D4EB4Full;
    h ^= (uint64_t(k.z) + (h >> 31)) * 0x165667B19E3779F9ull;
    return size_t(h ^ (h >> 32));
  }
  void Grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
    mask_ = slots_.size() - 1;
    for (const Slot& s : old)
      if (s.number >= 0)
        for (size_t i = Hash(s.key) & mask_;; i = (i + 1) & mask_)
          if (slots_[i].number < 0) {
            slots_[i] = s;
            break;
          }
  }

  std::vector<Slot> slots_;
  size_t mask_ = 0;
  size_t count_ = 0;
};

}  // namespace gh::phys
