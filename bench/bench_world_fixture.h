#pragma once
// A current world for one benchmark, emptied and collected afterwards.
#include "engine/engine_boundaries.h"
#include "foundation/engine_globals.h"
#include "physics/world_creation.h"
#include "physics_library_choice.h"
#include "platform/object.h"
#include "scene/world.h"

namespace bench {

// A new current world with physics: benchmark programs skip the engine start-up, so
// the physics answers are connected here.
inline gh::Ref<gh::TWorld> CreateWorldWithPhysics() {
  ChoosePhysicsLibrary();
  gh::ConnectPhysicsAnswers();
  return gh::CreateWorld();
}

class BenchWorld {
public:
  BenchWorld() : world(CreateWorldWithPhysics()) {}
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
