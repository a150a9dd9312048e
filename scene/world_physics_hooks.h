#pragma once
// The physics side of a world: what TWorld asks of the physics layer, which builds
// above the scene graph. physics/world_physics.cpp defines these and the engine fills
// them in (InstallWorldPhysics) before it makes a world. While they are unset a world
// has no physics world: updates take their steps without moving bodies.
#include "math/vector.h"

namespace gh {

class TWorld;

struct WorldPhysicsHooks {
  // Makes the physics world of a world being constructed (when the library is loaded)
  // with its solver, friction model and contact callbacks; destroys it again.
  void (*createWorld)(TWorld* world) = nullptr;
  void (*destroyWorld)(TWorld* world) = nullptr;
  // The world's extent changed: the physics world takes the box and every body is
  // placed anew inside it.
  void (*resize)(TWorld* world, const Vec3f& size) = nullptr;
  // ResetPhysics: every body reset, the library's contact cache dropped.
  void (*reset)(TWorld* world) = nullptr;
  // First thing of an update: the solver model is latched; returns the number of
  // physics thread slots the update walks (at least 1).
  int (*beginUpdate)(TWorld* world) = nullptr;
  // One library step of 1/60 s; the contact callbacks run inside it.
  void (*step)(TWorld* world) = nullptr;
  // After the steps: the bodies the steps moved take their new poses and velocities.
  void (*synchroniseBodies)(TWorld* world, float step, int threads) = nullptr;
  // The collision events the steps recorded go to the callbacks and model scripts.
  void (*dispatchCollisions)(TWorld* world, int threads) = nullptr;
};

WorldPhysicsHooks& TheWorldPhysics();

}  // namespace gh
