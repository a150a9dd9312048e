#pragma once
// Recycling of one class's freed objects: derive from Recycled<T> and `new T` takes a
// block a deleted T left behind, `delete` keeps the block (up to kKept of them) instead
// of handing it back to the heap. For small objects that come and go every frame (list
// links, the lists the octree drops and makes again), so that a steady frame allocates
// nothing. Single-threaded, like the objects it serves.
#include <cstddef>
#include <new>
#include <vector>

namespace gh {

template <class T>
class Recycled {
public:
  static constexpr size_t kKept = 1 << 16;

  static void* operator new(size_t size) {
    std::vector<void*>& free = Free();
    if (size == sizeof(T) && !free.empty()) {
      void* p = free.back();
      free.pop_back();
      return p;
    }
    return ::operator new(size);
  }

  static void operator delete(void* p, size_t size) noexcept {
    std::vector<void*>& free = Free();
    if (size == sizeof(T) && free.size() < kKept) {
      // The room is reserved whole the first time, so keeping a block never allocates
      // after that; with no memory for the room, the block goes back to the heap.
      if (free.capacity() < kKept) {
        try {
          free.reserve(kKept);
        } catch (const std::bad_alloc&) {
          ::operator delete(p);
          return;
        }
      }
      free.push_back(p);
      return;
    }
    ::operator delete(p);
  }

private:
  static std::vector<void*>& Free() {
    static auto* free = new std::vector<void*>();  // never destroyed: objects die at exit too
    return *free;
  }
};

}  // namespace gh
