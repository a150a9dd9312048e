#pragma once
// Replaces operator new and delete with the counting allocator of
// "support/allocation_tally.h". Include it in exactly one file of a test program. The
// forms that do not throw are replaced too: every block these deletes free must come
// from the C library's malloc (a sanitizer build checks that they match).
#include <cstdlib>
#include <new>

#include "support/allocation_tally.h"

void* operator new(std::size_t size) { return gh::test::Allocate(size); }
void* operator new[](std::size_t size) { return gh::test::Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return gh::test::Allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
