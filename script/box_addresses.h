#pragma once
// The addresses of the kit's live userdata blocks (KitBox), so that a reader can tell a
// kit object from any other value with one call into Lua. lua_touserdata answers a
// light userdata's raw pointer and a smaller userdata's block as readily as a kit
// block, and neither may be read as one; without this set only a second call
// (lua_objlen) tells them apart, which costs a method call with an object argument
// more than the rest of its checks. An open-addressing table with linear probing: the
// kit adds a block when it makes one and drops it when the block is finalised, which
// is before Lua frees it. Scripts run on one thread, as does the kit.
#include <cstddef>
#include <cstdint>

namespace gh {

class BoxAddresses {
public:
  void Insert(const void* block);
  // False when block was not in the set.
  bool Erase(const void* block);

  // True when block is a live kit block; nullptr is none.
  [[gnu::always_inline]] bool Contains(const void* block) const {
    if (!block) return false;
    for (size_t i = Home(block);; i = (i + 1) & mask_) {
      const void* held = slots_[i];
      if (held == block) return true;
      if (!held) return false;
    }
  }

  size_t Count() const { return count_; }

private:
  size_t Home(const void* block) const {
    // Blocks lie at least 16 bytes apart: the address without its low bits, folded
    // once so that blocks a multiple of the capacity apart still spread.
    const uintptr_t a = reinterpret_cast<uintptr_t>(block) >> 4;
    return static_cast<size_t>(a ^ (a >> 16)) & mask_;
  }
  void Grow();

  static inline const void* empty_[1] = {nullptr};
  const void** slots_ = empty_;  // capacity mask_ + 1, a power of two
  size_t mask_ = 0;
  size_t count_ = 0;
  // The slots once any block came: never freed, as states may close during the
  // program's exit, after any destructor of this set would have run.
  const void** storage_ = nullptr;
};

// The kit's blocks in every Lua state of the process.
extern constinit BoxAddresses kitBlocks;

}  // namespace gh
