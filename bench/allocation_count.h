#pragma once
// Heap allocations counted by a replaced global operator new, reported per operation.
// Include it in exactly one file of a benchmark program (the replacement is global).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace bench {
inline std::atomic<long long> g_allocations{0};
}  // namespace bench

// The counting allocator pairs malloc with free; GCC cannot see that new and delete
// are both replaced here.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t n) {
  bench::g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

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
