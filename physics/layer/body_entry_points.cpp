// Entry points of bodies.
#include "physics/layer/body.h"
#include "physics/layer/collision.h"
#include "physics/layer/world.h"

namespace gh::phys {
// Adds fluid forces to a body. It is only called after its scalar arguments and gravity are found
// finite.
void AddBuoyancy(Body& body, btScalar density, btScalar linearViscosity, btScalar angularViscosity,
                 const btVector3& gravity, NewtonBuoyancyPlaneCallback planeCallback, void* context);
}

using namespace gh::phys;

namespace {

// Maps a handle to its body without the live-set lookup. Only a null handle gives null, so the
// setters and getters below do nothing for null.
Body* B(const TNewtonBody* body) { return body ? Body::FromHandle(body) : nullptr; }

}  // namespace

GH_PHYSICS_EXPORT TNewtonBody* NewtonCreateBody(const TNewtonWorld* world, const TNewtonCollision* collision) {
  // The world must be live and the collision must resolve; if either fails, no body is made.
  World* w = World::LiveFromHandle(world);
  Collision* c = Collision::FromHandle(collision);
  if (!w || !c) return nullptr;
  return w->CreateBody(c);
}

// A handle that is not live, or whose body is already marked dead, is ignored, so a second destroy
// does nothing.
GH_PHYSICS_EXPORT void NewtonDestroyBody(const TNewtonWorld*, const TNewtonBody* body) {
  // The body's own world: a stale or mismatched world argument must not matter.
  if (Body* b = Body::LiveFromHandle(body)) b->GetWorld()->DestroyBody(b);
}

GH_PHYSICS_EXPORT void NewtonBodySetUserData(const TNewtonBody* body, void* userData) {
  if (Body* b = B(body)) {
    b->userData = userData;
    b->GetWorld()->BodyStepDataChanged(b);
  }
}

GH_PHYSICS_EXPORT void* NewtonBodyGetUserData(const TNewtonBody* body) {
  Body* b = B(body);
  return b ? b->userData : nullptr;
}

GH_PHYSICS_EXPORT void NewtonBodySetMatrix(const TNewtonBody* body, const float* matrix) {
  Body* b = B(body);
  // A matrix with any non-finite element is ignored whole.
  if (!b || !FiniteArray(matrix, 16)) return;
  b->SetMatrix(ToTransform(matrix));
  // A moved body wakes up, unless it was frozen on purpose.
  if (!b->Frozen()) b->Wake();
}

GH_PHYSICS_EXPORT void NewtonBodyGetMatrix(const TNewtonBody* body, float* matrix) {
  // Gives the origin frame, not the Bullet body's centre-of-mass frame.
  if (Body* b = B(body); b && matrix) FromTransform(b->Matrix(), matrix);
}

GH_PHYSICS_EXPORT void NewtonBodySetMassMatrix(const TNewtonBody* body, float mass, float Ixx, float Iyy, float Izz) {
  if (Body* b = B(body)) b->SetMassMatrix(mass, btVector3(Ixx, Iyy, Izz));
}

GH_PHYSICS_EXPORT void NewtonBodyGetMassMatrix(const TNewtonBody* body, float* mass, float* Ixx, float* Iyy,
                                               float* Izz) {
  Body* b = B(body);
  if (!b) return;
  // Each out pointer is optional; null ones are skipped.
  if (mass) *mass = b->Mass();
  if (Ixx) *Ixx = b->Inertia().x();
  if (Iyy) *Iyy = b->Inertia().y();
  if (Izz) *Izz = b->Inertia().z();
}

GH_PHYSICS_EXPORT void NewtonBodySetCentreOfMass(const TNewtonBody* body, const float* com) {
  // The new centre of mass is only queued. The getter below returns the queued value, so it reads
  // back at once, before the world applies it.
  if (Body* b = B(body); b && FiniteArray(com, 3)) b->SetCentreOfMass(ToVector(com));
}

GH_PHYSICS_EXPORT void NewtonBodyGetCentreOfMass(const TNewtonBody* body, float* com) {
  if (Body* b = B(body); b && com) FromVector(b->CentreOfMass(), com);
}

GH_PHYSICS_EXPORT void NewtonBodySetVelocity(const TNewtonBody* body, const float* velocity) {
  if (Body* b = B(body); b && FiniteArray(velocity, 3)) b->SetVelocity(ToVector(velocity));
}

GH_PHYSICS_EXPORT void NewtonBodyGetVelocity(const TNewtonBody* body, float* velocity) {
  if (Body* b = B(body); b && velocity) FromVector(b->Rigid().getLinearVelocity(), velocity);
}

GH_PHYSICS_EXPORT void NewtonBodySetOmega(const TNewtonBody* body, const float* omega) {
  if (Body* b = B(body); b && FiniteArray(omega, 3)) b->SetOmega(ToVector(omega));
}

GH_PHYSICS_EXPORT void NewtonBodyGetOmega(const TNewtonBody* body, float* omega) {
  if (Body* b = B(body); b && omega) FromVector(b->Rigid().getAngularVelocity(), omega);
}

GH_PHYSICS_EXPORT void NewtonBodySetFreezeState(const TNewtonBody* body, int state) {
  // Any nonzero state freezes the body.
  if (Body* b = B(body)) b->SetFrozen(state != 0);
}

GH_PHYSICS_EXPORT int NewtonBodyGetFreezeState(const TNewtonBody* body) {
  Body* b = B(body);
  // Gives 1 only for a body that is both flagged frozen and asleep.
  return b && b->Frozen() ? 1 : 0;
}

GH_PHYSICS_EXPORT void NewtonBodySetContinuousCollisionMode(const TNewtonBody* body, int mode) {
  // The mode is only stored for reading back.
  if (Body* b = B(body)) b->SetContinuousMode(mode);
}

GH_PHYSICS_EXPORT int NewtonBodyGetContinuousCollisionMode(const TNewtonBody* body) {
  Body* b = B(body);
  return b ? b->ContinuousMode() : 0;
}

GH_PHYSICS_EXPORT void NewtonBodySetTransformCallback(const TNewtonBody* body, NewtonTransformCallback callback) {
  if (Body* b = B(body)) {
    b->transformCallback = callback;
    b->GetWorld()->BodyStepDataChanged(b);
  }
}

GH_PHYSICS_EXPORT void NewtonBodySetForceAndTorqueCallback(const TNewtonBody* body,
                                                           NewtonForceAndTorqueCallback callback) {
  if (Body* b = B(body)) {
    b->forceCallback = callback;
    b->GetWorld()->BodyStepDataChanged(b);
  }
}

GH_PHYSICS_EXPORT void NewtonBodySetMaterialGroupID(const TNewtonBody* body, int id) {
  if (Body* b = B(body)) b->materialGroup = id;
}

GH_PHYSICS_EXPORT void NewtonBodySetLinearDamping(const TNewtonBody* body, float damping) {
  if (Body* b = B(body)) b->SetLinearDamping(damping);
}

GH_PHYSICS_EXPORT void NewtonBodySetAngularDamping(const TNewtonBody* body, const float* damping) {
  // Bullet damps all axes alike: their mean.
  if (Body* b = B(body); b && FiniteArray(damping, 3))
    b->SetAngularDamping((damping[0] + damping[1] + damping[2]) / 3);
}

GH_PHYSICS_EXPORT void NewtonBodySetAutoSleep(const TNewtonBody* body, int state) {
  if (Body* b = B(body)) b->SetAutoSleep(state != 0);
}

GH_PHYSICS_EXPORT int NewtonBodyGetSleepState(const TNewtonBody* body) {
  Body* b = B(body);
  // A null handle and any static body both read as asleep (1).
  return !b || b->Asleep() ? 1 : 0;
}

GH_PHYSICS_EXPORT TNewtonCollision* NewtonBodyGetCollision(const TNewtonBody* body) {
  Body* b = B(body);
  return b ? b->GetCollision() : nullptr;
}

GH_PHYSICS_EXPORT void NewtonBodyGetAABB(const TNewtonBody* body, float* p0, float* p1) {
  Body* b = B(body);
  if (!b) return;
  btVector3 lo, hi;
  // The box of the Bullet body's shape at its world transform, including any compound of the
  // body's own.
  b->GetAabb(lo, hi);
  if (p0) FromVector(lo, p0);
  if (p1) FromVector(hi, p1);
}

GH_PHYSICS_EXPORT void NewtonBodyAddForce(const TNewtonBody* body, const float* force) {
  // Body::AddForce ignores a force that is not finite.
  if (Body* b = B(body)) b->AddForce(force);
}

GH_PHYSICS_EXPORT void NewtonBodyAddTorque(const TNewtonBody* body, const float* torque) {
  if (Body* b = B(body)) b->AddTorque(torque);
}

GH_PHYSICS_EXPORT void NewtonBodyAddBuoyancyForce(const TNewtonBody* body, float fluidDensity,
                                                  float fluidLinearViscosity, float fluidAngularViscosity,
                                                  const float* gravity, NewtonBuoyancyPlaneCallback planeCallback,
                                                  void* context) {
  Body* b = B(body);
  // Nothing is applied unless gravity, density and both viscosities are finite. The plane callback
  // and context pass through unchecked.
  if (!b || !FiniteArray(gravity, 3) || !std::isfinite(fluidDensity) || !std::isfinite(fluidLinearViscosity) ||
      !std::isfinite(fluidAngularViscosity)) {
    return;
  }
  AddBuoyancy(*b, fluidDensity, fluidLinearViscosity, fluidAngularViscosity, ToVector(gravity), planeCallback,
              context);
}
