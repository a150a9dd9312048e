#pragma once
// What the scene graph asks of the physics layer, which builds above it: a world's
// physics world and steps, an entity's library body, vehicles, controllers and the
// collision-type table. physics/physics_answers.h answers it; the engine start-up
// connects the answers (engine/engine_boundaries.cpp). Until then the defaults answer
// "no physics": a world has no physics world and its updates move no bodies.
#include "math/vector.h"

namespace gh {

class Object;
class TEntity;
class TWorld;

class PhysicsBoundary {
public:
  // The answers connected now; the defaults while none are.
  static PhysicsBoundary& Get();
  // Connects answers (nullptr: the defaults again). They must outlive their use.
  static void Set(PhysicsBoundary* answers);

  virtual ~PhysicsBoundary() = default;

  // Makes the physics world of a world being constructed (when the library is loaded)
  // with its solver, friction model and contact callbacks; destroys it again.
  virtual void CreateWorld(TWorld*) {}
  virtual void DestroyWorld(TWorld*) {}
  // The world's extent changed: the physics world takes the box and every body is
  // placed anew inside it.
  virtual void ResizeWorld(TWorld*, const Vec3f&) {}
  // ResetPhysics: every body reset, the library's contact cache dropped.
  virtual void ResetWorld(TWorld*) {}
  // First thing of an update: the solver model is latched; returns the number of
  // physics thread slots the update walks (at least 1).
  virtual int BeginUpdate(TWorld*) { return 1; }
  // One library step of 1/60 s; the contact callbacks run inside it.
  virtual void Step(TWorld*) {}
  // After the steps: the bodies the steps moved take their new poses and velocities.
  virtual void SynchroniseBodies(TWorld*, float /*step*/, int /*threads*/) {}
  // The collision events the steps recorded go to the callbacks and model scripts.
  virtual void DispatchCollisions(TWorld*, int /*threads*/) {}

  // An entity's library body (newtonBody): its matrix as sixteen floats, and its end
  // (user data cleared, destroyed in the world's physics world).
  virtual void SetBodyMatrix(void* /*body*/, const float* /*matrix*/) {}
  virtual void GetBodyMatrix(void* /*body*/, float* /*matrix*/) {}
  virtual void DestroyBody(TWorld*, void* /*body*/) {}

  // Before each physics step: a vehicle's tires, a character controller's move
  // (`last` is 1 in the update's last step).
  virtual void UpdateVehicle(Object* /*vehicle*/) {}
  virtual void UpdateController(TEntity* /*controller*/, int /*last*/) {}

  // The collision-type table's response for a pair; without physics every pair
  // responds (picks reach every terrain).
  virtual int CollisionResponse(int /*type1*/, int /*type2*/) { return 1; }
};

}  // namespace gh
