/*
 * Forwards each PhysicsBoundary call from the scene graph to the physics layer's free function for
 * the same job, adding nothing but two down-casts. Each call returns what that function returns.
 */
#include "physics/physics_answers.h"

#include "physics/body.h"
#include "physics/collision_types.h"
#include "physics/controller.h"
#include "physics/vehicle.h"
#include "physics/world_physics.h"

namespace gh {

void PhysicsAnswers::CreateWorld(TWorld* world) { CreatePhysicsWorld(world); }
void PhysicsAnswers::DestroyWorld(TWorld* world) { DestroyPhysicsWorld(world); }
void PhysicsAnswers::ResizeWorld(TWorld* world, const Vec3f& size) { ResizePhysicsWorld(world, size); }
void PhysicsAnswers::ResetWorld(TWorld* world) { ResetWorldPhysics(world); }
int PhysicsAnswers::BeginUpdate(TWorld* world) { return BeginPhysicsUpdate(world); }
void PhysicsAnswers::Step(TWorld* world) { StepPhysicsWorld(world); }
void PhysicsAnswers::SynchroniseBodies(TWorld* world, float step, int threads) {
  // The gh:: qualifier is needed here. Unqualified, the name would find this member first and call
  // itself forever.
  gh::SynchroniseBodies(world, step, threads);
}
void PhysicsAnswers::DispatchCollisions(TWorld* world, int threads) { gh::DispatchCollisions(world, threads); }

void PhysicsAnswers::SetBodyMatrix(void* body, const float* matrix) { SetLibraryBodyMatrix(body, matrix); }
void PhysicsAnswers::GetBodyMatrix(void* body, float* matrix) { GetLibraryBodyMatrix(body, matrix); }
void PhysicsAnswers::DestroyBody(TWorld* world, void* body) { DestroyLibraryBody(world, body); }

void PhysicsAnswers::UpdateVehicle(Object* vehicle) {
  // When DownCast yields null because the object is not a TVehicle, the update is skipped
  // silently. The controller update below works the same way.
  if (auto* v = DownCast<TVehicle>(vehicle)) v->Update();
}

void PhysicsAnswers::UpdateController(TEntity* controller, int last) {
  if (auto* c = DownCast<TController>(controller)) c->Update_(last);
}

// This call is qualified with gh:: for the same reason as SynchroniseBodies, since the member
// shares the name.
int PhysicsAnswers::CollisionResponse(int type1, int type2) { return gh::CollisionResponse(type1, type2); }

}  // namespace gh
