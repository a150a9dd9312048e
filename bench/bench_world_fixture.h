#pragma once
// A current world for one benchmark, emptied and collected afterwards.
#include "foundation/engine_globals.h"
#include "physics/world_creation.h"
#include "platform/object.h"
#include "scene/world.h"

namespace bench {

class BenchWorld {
public:
  BenchWorld() : world(gh::CreateWorld()) {}
  ~BenchWorld() {
    world->Clear();
    world = nullptr;
    gh::currentworld = nullptr;
    gh::GCCollect();
  }
  BenchWorld(const BenchWorld&) = delete;
  BenchWorld& operator=(const BenchWorld&) = delete;
  gh::Ref<gh::TWorld> world;
};

}  // namespace bench
