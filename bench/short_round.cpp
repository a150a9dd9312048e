// One short round of a benchmark program, for the bench tests of `make test`: with the
// environment variable GH_BENCH_SHORT set, whatever a benchmark fixes for itself
// (iterations, repetitions, a minimum time) shrinks to a single iteration, so every
// program starts, runs each case once and checks its answers in seconds. Benchmarks set
// these counts while they register, before main; the linker routes those calls here
// (-Wl,--wrap in bench/CMakeLists.txt), and without the variable they pass unchanged.
#include "short_round.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

bool bench::ShortRound() {
  static const bool shortRound = std::getenv("GH_BENCH_SHORT") != nullptr;
  return shortRound;
}

using bench::ShortRound;
using benchmark::internal::Benchmark;

extern "C" {

Benchmark* __real__ZN9benchmark8internal9Benchmark10IterationsEl(Benchmark* self, benchmark::IterationCount n);
Benchmark* __real__ZN9benchmark8internal9Benchmark11RepetitionsEi(Benchmark* self, int n);
Benchmark* __real__ZN9benchmark8internal9Benchmark7MinTimeEd(Benchmark* self, double seconds);

// Benchmark::Iterations(IterationCount)
Benchmark* __wrap__ZN9benchmark8internal9Benchmark10IterationsEl(Benchmark* self, benchmark::IterationCount n) {
  return __real__ZN9benchmark8internal9Benchmark10IterationsEl(self, ShortRound() ? 1 : n);
}

// Benchmark::Repetitions(int)
Benchmark* __wrap__ZN9benchmark8internal9Benchmark11RepetitionsEi(Benchmark* self, int n) {
  return __real__ZN9benchmark8internal9Benchmark11RepetitionsEi(self, ShortRound() ? 1 : n);
}

// Benchmark::MinTime(double): a single iteration instead.
Benchmark* __wrap__ZN9benchmark8internal9Benchmark7MinTimeEd(Benchmark* self, double seconds) {
  if (ShortRound()) return __real__ZN9benchmark8internal9Benchmark10IterationsEl(self, 1);
  return __real__ZN9benchmark8internal9Benchmark7MinTimeEd(self, seconds);
}

}  // extern "C"
