#pragma once
// Asking for the memory that a pass over many objects will read a few places ahead, so
// that its misses overlap the work on the objects before.
#include <btBulletCollisionCommon.h>

#include <cstddef>

namespace gh::phys {

// Every cache line of the `size` bytes at `at`.
inline void PrefetchLines(const void* at, size_t size) {
  const char* p = static_cast<const char*>(at);
  for (size_t offset = 0; offset < size; offset += 64) __builtin_prefetch(p + offset);
}

// The tail of a manifold: its bodies and the count of its points.
inline void PrefetchManifoldTail(const btPersistentManifold* manifold) {
  __builtin_prefetch(reinterpret_cast<const char*>(manifold) + sizeof(btPersistentManifold) - 48);
}

}  // namespace gh::phys
