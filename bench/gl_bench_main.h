#pragma once
// The main of a benchmark program that draws: a window of the given size with its GL
// context, the engine started with its shaders reachable, then the benchmarks.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "engine/engine_module.h"
#include "foundation/abstract_file_system.h"
#include "platform/window.h"

namespace bench {

// `setUp`, when given, runs after the start-up, before the benchmarks. 1 when no window
// opens, else 0.
inline int RunGLBenchmarks(int argc, char** argv, const char* name, int width, int height,
                           void (*setUp)() = nullptr) {
  if (gh::Graphics(width, height) != 1) {
    std::fprintf(stderr, "%s: no GL window: %s\n", name, gh::GraphicsError().c_str());
    return 1;
  }
  gh::InitEngineModule();
  gh::RegisterAbstractPath(GH_SOURCE_DIR "/data/app/Shaders");
  if (setUp) setUp();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
