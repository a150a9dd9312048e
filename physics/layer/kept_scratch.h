#pragma once
// Working memory of builds that run on any thread (a load spreads its trees over every
// core), kept from one build to the next so that the next does not fault in fresh pages,
// yet not one set per thread that ever built: those would stay for good, as many as the
// machine has cores, each as large as the largest mesh its thread met. The idle sets
// wait here up to kKeptBytes in all, the largest always; a build takes the largest idle
// set or makes its own, and a set not kept is freed when its build ends.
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

  // The bytes the idle sets hold, and how many there are.
  static size_t IdleBytes() {
    Shared& pool = Pool();
    std::lock_guard lock(pool.mutex);
    size_t bytes = 0;
    for (const std::unique_ptr<Scratch>& s : pool.idle) bytes += s->Bytes();
    return bytes;
  }
  static size_t IdleSets() {
    Shared& pool = Pool();
    std::lock_guard lock(pool.mutex);
    return pool.idle.size();
  }
  static constexpr size_t KeptBytes() { return kKeptBytes; }

private:
  static constexpr size_t kKeptBytes = size_t(8) << 20;

  struct Shared {
    std::mutex mutex;
    std::vector<std::unique_ptr<Scratch>> idle;  // largest first
  };
  static Shared& Pool() {
    static Shared pool;
    return pool;
  }
  static std::unique_ptr<Scratch> Take() {
    Shared& pool = Pool();
    {
      std::lock_guard lock(pool.mutex);
      if (!pool.idle.empty()) {
        std::unique_ptr<Scratch> scratch = std::move(pool.idle.front());
        pool.idle.erase(pool.idle.begin());
        return scratch;
      }
    }
    return std::make_unique<Scratch>();
  }
  static void GiveBack(std::unique_ptr<Scratch> scratch) {
    Shared& pool = Pool();
    std::vector<std::unique_ptr<Scratch>> dropped;
    {
      std::lock_guard lock(pool.mutex);
      auto at = pool.idle.begin();
      while (at != pool.idle.end() && (*at)->Bytes() >= scratch->Bytes()) ++at;
      pool.idle.insert(at, std::move(scratch));
      size_t kept = pool.idle.front()->Bytes();
      for (auto s = pool.idle.begin() + 1; s != pool.idle.end();) {
        if (kept + (*s)->Bytes() <= kKeptBytes) {
          kept += (*s)->Bytes();
          ++s;
        } else {
          dropped.push_back(std::move(*s));
          s = pool.idle.erase(s);
        }
      }
    }
    // The sets not kept are freed here, outside the lock.
  }
};

}  // namespace gh::phys
