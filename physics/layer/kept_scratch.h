#pragma once
// Working memory of builds that run on any thread (a load spreads its trees over every
// core), kept from one build to the next so that the next does not fault in fresh pages,
// yet not one set per thread that ever built: a set kept by each worker would stay with
// each for good, as many as the machine has cores. One idle set waits here, the largest
// given back; a build that finds none makes its own, and what is not kept is freed when
// its build ends.
//
// A set's arrays are ScratchVectors: whole pages of their own, handed back to the system
// when freed (a heap would keep them, in the arena of each thread that freed them), and
// not filled when they grow (only the part a build writes is ever faulted in).
#include <sys/mman.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "physics/layer/unfilled_vector.h"

namespace gh::phys {

template <class T>
struct PageAllocator : UnfilledAllocator<T> {
  template <class U>
  struct rebind {
    using other = PageAllocator<U>;
  };
  PageAllocator() = default;
  template <class U>
  PageAllocator(const PageAllocator<U>&) noexcept {}
  T* allocate(size_t n) {
    void* p = mmap(nullptr, n * sizeof(T), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t n) noexcept { munmap(p, n * sizeof(T)); }
};

template <class T>
using ScratchVector = std::vector<T, PageAllocator<T>>;

// Scratch: default-constructible, with `size_t Bytes() const` (the memory it holds).
template <class Scratch>
class KeptScratch {
public:
  // The set one build works in, given back when the lease ends.
  class Lease {
  public:
    Lease() : scratch_(Take()) {}
    ~Lease() { GiveBack(std::move(scratch_)); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    Scratch& operator*() const { return *scratch_; }
    Scratch* operator->() const { return scratch_.get(); }

  private:
    std::unique_ptr<Scratch> scratch_;
  };

  // The bytes the idle set holds (0 without one).
  static size_t IdleBytes() {
    Shared& pool = Pool();
    std::lock_guard lock(pool.mutex);
    return pool.idle ? pool.idle->Bytes() : 0;
  }

private:
  struct Shared {
    std::mutex mutex;
    std::unique_ptr<Scratch> idle;
  };
  static Shared& Pool() {
    static Shared pool;
    return pool;
  }
  static std::unique_ptr<Scratch> Take() {
    Shared& pool = Pool();
    {
      std::lock_guard lock(pool.mutex);
      if (pool.idle) return std::move(pool.idle);
    }
    return std::make_unique<Scratch>();
  }
  static void GiveBack(std::unique_ptr<Scratch> scratch) {
    Shared& pool = Pool();
    {
      std::lock_guard lock(pool.mutex);
      if (!pool.idle || scratch->Bytes() > pool.idle->Bytes()) std::swap(pool.idle, scratch);
    }
    // `scratch`, the set not kept, is freed here, outside the lock.
  }
};

}  // namespace gh::phys
