#pragma once
// Every heap allocation of the process, counted where the C library hands out memory:
// malloc, calloc, realloc and the aligned forms. operator new and new[] reach malloc,
// and so do Bullet, the physics library, ENet and the engine's banks (which grow with
// realloc), so one counter sees them all. Frees are counted apart. Include it in exactly
// one file of a benchmark program: it replaces the C library's allocation functions.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>

namespace bench {
inline std::atomic<long long> g_allocations{0};
inline std::atomic<long long> g_frees{0};

// Who asked for the allocations of some work: the engine (this program, the physics
// library and Bullet) or the libraries it calls that allocate on their own account (the
// GL driver, the audio library). A baseline that makes the same GL or audio calls meets
// the same library allocations, so only the engine's count is the engine's cost.
struct AllocationSources {
  long long engine = 0, libraries = 0;
};

// Set while AttributeAllocations (below) runs its work.
inline thread_local AllocationSources* g_attributing = nullptr;

bool InEngine(const Dl_info& where);

// The innermost caller outside the C and C++ runtimes decides. The first two frames are
// this function and the allocation function it was called from.
[[gnu::noinline]] void Attribute(AllocationSources& sources) {
  static thread_local bool busy = false;  // backtrace and dladdr may allocate themselves
  if (busy) return;
  busy = true;
  void* frames[24];
  const int n = backtrace(frames, 24);
  bool engine = false;
  for (int i = 2; i < n; ++i) {
    Dl_info where{};
    if (!dladdr(frames[i], &where)) continue;
    const char* file = where.dli_fname ? where.dli_fname : "";
    if (std::strstr(file, "libc.so") || std::strstr(file, "libstdc++") || std::strstr(file, "libgcc_s")) continue;
    engine = InEngine(where);
    break;
  }
  ++(engine ? sources.engine : sources.libraries);
  busy = false;
}

bool InEngine(const Dl_info& where) {
  static const Dl_info self = [] {
    Dl_info info{};
    dladdr(reinterpret_cast<void*>(&Attribute), &info);
    return info;
  }();
  const char* file = where.dli_fname ? where.dli_fname : "";
  return where.dli_fbase == self.dli_fbase || std::strstr(file, "libghphysics") || std::strstr(file, "libBullet") ||
         std::strstr(file, "libLinearMath");
}

[[gnu::always_inline]] inline void CountAllocation() {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (g_attributing) Attribute(*g_attributing);
}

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

// Runs work once, untimed, attributing each allocation it makes.
template <class Work>
AllocationSources AttributeAllocations(Work work) {
  void* warm[2];
  backtrace(warm, 2);  // loads the unwinder before counting starts
  AllocationSources sources;
  g_attributing = &sources;
  work();
  g_attributing = nullptr;
  return sources;
}

// One more run of the engine's work, untimed, reported as "engine allocs/<unit>" and
// "driver allocs/<unit>" (per operation when a run makes several): the allocations that
// the libraries it calls make on their own account are not the engine's.
template <class Work>
void ReportAllocationSources(benchmark::State& state, Work work, const char* unit = "op", double operations = 1) {
  const AllocationSources sources = AttributeAllocations(work);
  state.counters[std::string("engine allocs/") + unit] = double(sources.engine) / operations;
  state.counters[std::string("driver allocs/") + unit] = double(sources.libraries) / operations;
}

}  // namespace bench
