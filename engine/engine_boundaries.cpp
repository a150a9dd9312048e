#include "engine/engine_boundaries.h"

#include "engine/engine_hooks.h"
#include "physics/physics_answers.h"
#include "scene/physics_boundary.h"
#include "scene/terrain_boundary.h"
#include "terrain/terrain_answers.h"

namespace gh {

void ConnectPhysicsAnswers() {
  static PhysicsAnswers physics;
  PhysicsBoundary::Set(&physics);
}

void ConnectBoundaries() {
  ConnectPhysicsAnswers();
  static TerrainAnswers terrain;
  TerrainBoundary::Set(&terrain);
  InstallEngineHooks();
}

}  // namespace gh
