#pragma once
// Every heap allocation of the process, counted where the C library hands out memory:
// malloc, calloc, realloc and the aligned forms. operator new and new[] reach malloc,
// and so do Bullet, the physics library, ENet and the engine's banks (which grow with
// realloc), so one counter sees them all. Frees are counted apart. Include it in exactly
// one file of a benchmark program: it replaces the C library's allocation functions.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cerrno>
#include <cstddef>

namespace bench {
inline std::atomic<long long> g_allocations{0};
inline std::atomic<long long> g_frees{0};

inline void CountAllocation() { g_allocations.fetch_add(1, std::memory_order_relaxed); }
}  // namespace bench

// The C library's own allocator behind the counting entry points.
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);

void* malloc(size_t n) {
  bench::CountAllocation();
  return __libc_malloc(n);
}
void* calloc(size_t n, size_t size) {
  bench::CountAllocation();
  return __libc_calloc(n, size);
}
void* realloc(void* p, size_t n) {
  // A realloc to 0 bytes frees; any other may move the block, so it counts.
  if (p && n == 0) {
    bench::g_frees.fetch_add(1, std::memory_order_relaxed);
  } else {
    bench::CountAllocation();
  }
  return __libc_realloc(p, n);
}
void free(void* p) {
  if (p) bench::g_frees.fetch_add(1, std::memory_order_relaxed);
  __libc_free(p);
}
void* memalign(size_t alignment, size_t n) {
  bench::CountAllocation();
  return __libc_memalign(alignment, n);
}
void* aligned_alloc(size_t alignment, size_t n) {
  bench::CountAllocation();
  return __libc_memalign(alignment, n);
}
int posix_memalign(void** out, size_t alignment, size_t n) {
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
  bench::CountAllocation();
  void* p = __libc_memalign(alignment, n);
  if (!p) return ENOMEM;
  *out = p;
  return 0;
}
}

namespace bench {

// Counts allocations over the timed loop and reports them per operation.
class AllocationCount {
public:
  explicit AllocationCount(benchmark::State& state) : state_(state), start_(g_allocations.load()) {}
  ~AllocationCount() {
    double ops = double(state_.iterations()) * per_iteration_;
    state_.counters["allocs/op"] = ops > 0 ? double(g_allocations.load() - start_) / ops : 0;
  }
  void OperationsPerIteration(double n) { per_iteration_ = n; }

private:
  benchmark::State& state_;
  long long start_;
  double per_iteration_ = 1;
};

}  // namespace bench
