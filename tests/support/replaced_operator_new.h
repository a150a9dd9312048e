#pragma once
// Replaces operator new and delete with the counting allocator of
// "support/allocation_tally.h". Include it in exactly one file of a test program.
#include <cstdlib>

#include "support/allocation_tally.h"

void* operator new(std::size_t size) { return gh::test::Allocate(size); }
void* operator new[](std::size_t size) { return gh::test::Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
