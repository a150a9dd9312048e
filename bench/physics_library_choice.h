// The physics library a benchmark loads: the one beside it, as the application loads
// its own, or the copy that the environment variable GH_BENCH_PHYSICS_LIBRARY names (the
// tests of the answer checks name copies with a fault planted: bench/CMakeLists.txt).
#pragma once

#include <cstdlib>

#include "physics/physics_library.h"

namespace bench {

inline void ChoosePhysicsLibrary() {
  if (const char* path = std::getenv("GH_BENCH_PHYSICS_LIBRARY"); path && *path) gh::SetPhysicsLibraryPath(path);
}

}  // namespace bench
