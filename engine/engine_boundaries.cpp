#include "engine/engine_boundaries.h"

#include "engine/engine_hooks.h"
#include "physics/physics_answers.h"
#include "scene/physics_boundary.h"

namespace gh {

void ConnectPhysicsAnswers() {
  static PhysicsAnswers physics;
  PhysicsBoundary::Set(&physics);
}

void ConnectBoundaries() {
  ConnectPhysicsAnswers();
  InstallEngineHooks();
}

}  // namespace gh
