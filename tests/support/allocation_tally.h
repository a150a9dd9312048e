#pragma once
// What operator new does in a test program that replaces it with Allocate (one file of
// the program includes "support/replaced_operator_new.h"): it counts the allocations
// and their bytes on this thread, and fails the one a test asks for, so that memory
// can run out at any chosen step of an operation.
#include <cstddef>
#include <cstdlib>
#include <new>

namespace gh::test {

struct AllocationTally {
  long long count = 0;
  long long bytes = 0;
};

// Allocations left on this thread before the one that fails; negative: none fails.
inline thread_local long allocationsBeforeFailure = -1;
inline thread_local AllocationTally allocationTally;

inline void* Allocate(std::size_t size) {
  if (allocationsBeforeFailure == 0) {
    allocationsBeforeFailure = -1;
    throw std::bad_alloc();
  }
  if (allocationsBeforeFailure > 0) --allocationsBeforeFailure;
  ++allocationTally.count;
  allocationTally.bytes += static_cast<long long>(size);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}

// What work allocated through operator new on this thread.
template <class Work>
AllocationTally TallyAllocations(Work&& work) {
  const AllocationTally before = allocationTally;
  work();
  return {allocationTally.count - before.count, allocationTally.bytes - before.bytes};
}

}  // namespace gh::test
