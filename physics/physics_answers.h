#pragma once
// The physics layer's answers to what the scene graph asks of it
// (scene/physics_boundary.h). The engine start-up connects them; tests derive from
// them to replace a member or two over the real ones.
#include "scene/physics_boundary.h"

namespace gh {

class PhysicsAnswers : public PhysicsBoundary {
public:
  void CreateWorld(TWorld* world) override;
  void DestroyWorld(TWorld* world) override;
  void ResizeWorld(TWorld* world, const Vec3f& size) override;
  void ResetWorld(TWorld* world) override;
  int BeginUpdate(TWorld* world) override;
  void Step(TWorld* world) override;
  void SynchroniseBodies(TWorld* world, float step, int threads) override;
  void DispatchCollisions(TWorld* world, int threads) override;

  void SetBodyMatrix(void* body, const float* matrix) override;
  void GetBodyMatrix(void* body, float* matrix) override;
  void DestroyBody(TWorld* world, void* body) override;

  void UpdateVehicle(Object* vehicle) override;
  void UpdateController(TEntity* controller, int last) override;

  int CollisionResponse(int type1, int type2) override;
};

}  // namespace gh
