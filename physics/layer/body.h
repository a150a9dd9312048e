#pragma once
// A body: a Bullet rigid body on a shared collision, with the engine's user data and
// callbacks. A body is static (mass 0) until it gets a positive mass; bodies on a tree,
// height field or scene collision stay static whatever mass they are given.
//
// The body's matrix is its origin frame. Bullet keeps a body's frame at its centre of
// mass, so a body whose centre of mass or collision offset is not zero gets a compound
// of its own with the collision placed at -com * offset.
#include <memory>
#include <vector>

#include "physics/layer/layer_common.h"
#include "physics/layer/rigid_body_pool.h"

namespace gh::phys {

class Collision;
class Joint;
class TriangleSurface;

class Body : public TNewtonBody {
public:
  Body(World* world, Collision* collision);
  ~Body();
  Body(const Body&) = delete;
  Body& operator=(const Body&) = delete;

  static Body* FromHandle(const TNewtonBody* handle) { return static_cast<Body*>(const_cast<TNewtonBody*>(handle)); }
  // Whether a handle from the engine is a body that has not been destroyed.
  static Body* LiveFromHandle(const TNewtonBody* handle);
  static Body* FromObject(const btCollisionObject* object) { return static_cast<Body*>(object->getUserPointer()); }

  World* GetWorld() const { return world_; }
  Collision* GetCollision() const { return collision_; }
  btRigidBody& Rigid() { return *rigid_; }
  const btRigidBody& Rigid() const { return *rigid_; }

  // Origin frame.
  btTransform Matrix() const { return OriginFrame(rigid_->getWorldTransform(), com_); }
  // The origin frame of a Bullet body's frame (at the centre of mass com).
  static btTransform OriginFrame(const btTransform& centre, const btVector3& com) {
    // Read for every moving body and step: most bodies have their centre of mass at the origin.
    if (com.isZero()) return centre;
    return centre * btTransform(btMatrix3x3::getIdentity(), -com);
  }
  void SetMatrix(const btTransform& t);

  void SetMassMatrix(btScalar mass, const btVector3& inertia);
  btScalar Mass() const { return mass_; }
  const btVector3& Inertia() const { return inertia_; }
  bool IsDynamic() const { return mass_ > 0; }
  void SetCentreOfMass(const btVector3& com);
  btVector3 CentreOfMass() const { return pendingCom_ ? *pendingCom_ : com_; }
  // The centre of mass the Bullet body's frame stands at now.
  const btVector3& FrameCentre() const { return com_; }
  btVector3 CentreOfMassInWorld() const { return rigid_->getWorldTransform().getOrigin(); }

  void SetVelocity(const btVector3& v);
  void SetOmega(const btVector3& w);
  // For the coming step; values that are not finite add nothing.
  void AddForce(const float* force) { AddForce(*rigid_, force); }
  void AddTorque(const float* torque) { AddTorque(*rigid_, torque); }
  // Inline: the step hands every awake body its gathered force this way.
  static void AddForce(btRigidBody& rigid, const float* force) {
    if (FiniteArray(force, 3)) rigid.applyCentralForce(ToVector(force));
  }
  static void AddTorque(btRigidBody& rigid, const float* torque) {
    if (FiniteArray(torque, 3)) rigid.applyTorque(ToVector(torque));
  }
  void SetLinearDamping(btScalar d);
  void SetAngularDamping(btScalar d);

  void SetAutoSleep(bool on);
  bool Asleep() const;
  void SetFrozen(bool frozen);
  bool Frozen() const;
  void Wake();
  // Kept for the engine to read back: every fast body gets contacts at the time of
  // impact (continuous_dynamics_world.h).
  void SetContinuousMode(int mode) { ccdMode_ = mode; }
  int ContinuousMode() const { return ccdMode_; }
  void GetAabb(btVector3& lo, btVector3& hi) const { GetAabb(*rigid_, lo, hi); }
  static void GetAabb(const btRigidBody& rigid, btVector3& lo, btVector3& hi) {
    rigid.getCollisionShape()->getAabb(rigid.getWorldTransform(), lo, hi);
  }

  // The triangles of its mesh or height field when the body stands on one as it is
  // (not placed in a compound of its own), else null. Asked for every pair and step.
  const TriangleSurface* Surface() const { return surface_; }

  // Told by the collision.
  void CollisionShapeChanged();
  void CollisionBoundsChanged();
  // Applies a shape change that had to wait for the world to be idle.
  void ApplyShape();

  void* userData = nullptr;
  NewtonForceAndTorqueCallback forceCallback = nullptr;
  NewtonTransformCallback transformCallback = nullptr;
  int materialGroup = 0;
  NewtonBodyPairRecord pairRecord{};  // of the epoch in the Bullet body's pair key

  // The world's bookkeeping.
  Body* prev = nullptr;
  Body* next = nullptr;
  int dynamicIndex = -1;  // index in the world's dynamic bodies, -1 for static
  bool inBullet = false;  // added to the Bullet world
  bool dead = false;      // destroyed, waiting to be freed (MarkDead)
  bool queued = false;    // waits for the world to be idle (added, re-added or reshaped)
  bool shapeStale = false;
  std::vector<Joint*> joints;

  void MarkDead();
  // Its motion bound: how far its points may move in the step under way (m); 0 when
  // they stay.
  btScalar MotionBound() const { return motionBound_; }
  void SetMotionBound(btScalar bound);
  // Set from its shape (continuous_dynamics_world.h): how far it may close in on
  // another in a step on regular contacts alone before the pair is swept (m; 0 for a
  // body without convex parts), and the radius its points turn about its centre of mass
  // (m; 0 for a ball).
  btScalar SweepThreshold() const { return sweepThreshold_; }
  btScalar TurningRadius() const { return turningRadius_; }
  void SetMotionLimits(btScalar sweepThreshold, btScalar turningRadius) {
    sweepThreshold_ = sweepThreshold;
    turningRadius_ = turningRadius;
  }
  // Asks for the memory of the motion bound and limits: a pass over the Bullet bodies
  // that reads them does so for a body a few places ahead.
  void PrefetchMotionLimits() const { __builtin_prefetch(&motionBound_); }

private:
  btCollisionShape* BuildShape();
  void ApplyActivation();

  World* world_;
  Collision* collision_;
  RigidBodyPool::Ptr rigid_;                 // in the world's pool
  std::unique_ptr<btCompoundShape> placed_;  // when com or offset is not zero
  const TriangleSurface* surface_ = nullptr;
  btVector3 com_ = btVector3(0, 0, 0);
  std::unique_ptr<btVector3> pendingCom_;
  btScalar mass_ = 0;
  btVector3 inertia_ = btVector3(0, 0, 0);
  bool autoSleep_ = true;
  bool frozen_ = false;
  int ccdMode_ = 0;
  btScalar motionBound_ = 0;
  btScalar sweepThreshold_ = 0;
  btScalar turningRadius_ = 0;
};

}  // namespace gh::phys
