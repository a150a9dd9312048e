/*
 * Wraps a Bullet rigid body from the world's pool around a shared collision and keeps the
 * engine-facing state: mass, inertia, centre of mass, damping and sleep flags. It copies the flags
 * the pair test needs into the Bullet body's pair key. Bullet's frame sits at the centre of mass,
 * so the shape is either the collision's own or a private compound shifted by -com. A new centre
 * of mass waits in pendingCom_ until ApplyShape, which runs once the world is idle. A static set
 * of live bodies lets engine handles be checked before they are used.
 */
#include "physics/layer/body.h"

#include <unordered_set>

#include "physics/layer/body_pair_key.h"
#include "physics/layer/collision.h"
#include "physics/layer/continuous_dynamics_world.h"
#include "physics/layer/world.h"

namespace gh::phys {
namespace {

// Holds every constructed and not yet destroyed body. Because it is a function-local static, it is
// built on first use.
std::unordered_set<const TNewtonBody*>& LiveBodies() {
  static std::unordered_set<const TNewtonBody*> live;
  return live;
}

// Velocities below these for two seconds put a body to sleep.
constexpr btScalar kSleepLinear = btScalar(0.15);
constexpr btScalar kSleepAngular = btScalar(0.15);

// A drag coefficient d (per second) as Bullet's damping: speed decays as exp(-d t).
btScalar DampingFactor(btScalar d) {
  // A drag that is not finite or not positive gives no damping. For example, d = 0.05 gives 1 -
  // exp(-0.05), about 0.0488.
  if (!std::isfinite(d) || d <= 0) return 0;
  return 1 - std::exp(-d);
}

}  // namespace

// The collision is retained and told of its user before BuildShape reads its offset and triangles.
Body::Body(World* world, Collision* collision) : world_(world), collision_(collision) {
  collision_->Retain();
  collision_->AddUser(this);
  // Mass 0 and no motion state, so the body starts static.
  btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, BuildShape());
  rigid_ = world_->RigidBodies().Make(info);
  rigid_->setUserPointer(this);
  // Bullet starts the user indices at -1, so they are cleared before any flag is set.
  BodyPairKey::Clear(*rigid_);
  BodyPairKey::Set(*rigid_, BodyPairKey::kSurface, surface_ != nullptr);
  rigid_->setSleepingThresholds(kSleepLinear, kSleepAngular);
  rigid_->setDamping(0, DampingFactor(btScalar(0.05)));
  ContinuousDynamicsWorld::SetMotionLimits(*this);
  LiveBodies().insert(this);
}

// Leaves the live set first, so that a later handle lookup fails. The rigid body goes before the
// compound it points at, and the collision is released last.
Body::~Body() {
  LiveBodies().erase(this);
  rigid_.reset();
  placed_.reset();
  collision_->RemoveUser(this);
  collision_->Release();
}

// Set membership is checked before the cast, so a freed or stray pointer gives null instead of
// being read. A body marked dead also gives null.
Body* Body::LiveFromHandle(const TNewtonBody* handle) {
  if (!handle || !LiveBodies().count(handle)) return nullptr;
  Body* body = FromHandle(handle);
  return body->dead ? nullptr : body;
}

void Body::MarkDead() {
  dead = true;
  BodyPairKey::Set(*rigid_, BodyPairKey::kDead, true);
}

void Body::SetMotionBound(btScalar bound) {
  motionBound_ = bound;
  BodyPairKey::Set(*rigid_, BodyPairKey::kMoving, bound > 0);
}

// With no centre of mass and no offset, the collision's shape and triangles are used as they are.
// Otherwise a one-child compound places the shape at -com * offset. For example, com (0,1,0) with
// an identity offset puts the child at (0,-1,0) from the Bullet frame.
btCollisionShape* Body::BuildShape() {
  if (com_.isZero() && !collision_->HasOffset()) {
    placed_.reset();
    surface_ = collision_->Triangles();
    return collision_->Shape();
  }
  surface_ = nullptr;
  placed_ = std::make_unique<btCompoundShape>(false, 1);
  btTransform place(btMatrix3x3::getIdentity(), -com_);
  placed_->addChildShape(place * collision_->Offset(), collision_->Shape());
  return placed_.get();
}

void Body::ApplyShape() {
  // The origin frame is read before com_ changes, so that SetMatrix below puts the new centre
  // under the same origin.
  const btTransform origin = Matrix();
  if (pendingCom_) {
    com_ = *pendingCom_;
    pendingCom_.reset();
    world_->BodyStepDataChanged(this);
  }
  // The old compound stays alive until after setCollisionShape, so the rigid body never points at
  // a freed shape.
  std::unique_ptr<btCompoundShape> old = std::move(placed_);
  rigid_->setCollisionShape(BuildShape());
  BodyPairKey::Set(*rigid_, BodyPairKey::kSurface, surface_ != nullptr);
  ContinuousDynamicsWorld::SetMotionLimits(*this);
  SetMatrix(origin);
}

void Body::SetMatrix(const btTransform& t) {
  // The origin frame is turned into the centre-of-mass frame. For example, origin (5,0,0) with no
  // rotation and com (0,1,0) gives a centre at (5,1,0).
  const btTransform centre = t * btTransform(btMatrix3x3::getIdentity(), com_);
  rigid_->setWorldTransform(centre);
  rigid_->setInterpolationWorldTransform(centre);
  world_->NoteBodyChange();
  world_->BodyBoundsChanged(this);
}

void Body::SetMassMatrix(btScalar mass, const btVector3& inertia) {
  // A negative or non-finite mass, or a collision that must stay static, makes the body static.
  // Any non-finite inertia component becomes 0.
  if (!std::isfinite(mass) || mass < 0 || collision_->IsStaticOnly()) mass = 0;
  const bool wasDynamic = IsDynamic();
  mass_ = mass;
  inertia_ = mass > 0 ? inertia.absolute() : btVector3(0, 0, 0);
  for (int i = 0; i < 3; ++i) {
    if (!std::isfinite(inertia_[i])) inertia_[i] = 0;
  }
  rigid_->setMassProps(mass_, inertia_);
  rigid_->updateInertiaTensor();
  world_->NoteBodyChange();
  // Only a change between static and dynamic stops the body, tells the world and redoes
  // activation.
  if (wasDynamic != IsDynamic()) {
    if (!IsDynamic()) {
      rigid_->setLinearVelocity(btVector3(0, 0, 0));
      rigid_->setAngularVelocity(btVector3(0, 0, 0));
    }
    world_->BodyClassChanged(this);
    ApplyActivation();
  }
}

// A static body always sleeps. A dynamic one sleeps when frozen, may deactivate with auto sleep,
// and otherwise never deactivates. Resetting the deactivation time restarts the two-second sleep
// timer.
void Body::ApplyActivation() {
  if (!IsDynamic()) {
    rigid_->forceActivationState(ISLAND_SLEEPING);
    return;
  }
  rigid_->forceActivationState(frozen_ ? ISLAND_SLEEPING : autoSleep_ ? ACTIVE_TAG : DISABLE_DEACTIVATION);
  rigid_->setDeactivationTime(0);
}

void Body::SetCentreOfMass(const btVector3& com) {
  // Only stored here; ApplyShape moves it into com_ and rebuilds the shape.
  pendingCom_ = std::make_unique<btVector3>(com);
  world_->BodyShapeChanged(this);
}

void Body::SetVelocity(const btVector3& v) {
  rigid_->setLinearVelocity(v);
  world_->NoteBodyChange();
  Wake();
}

void Body::SetOmega(const btVector3& w) {
  rigid_->setAngularVelocity(w);
  world_->NoteBodyChange();
  Wake();
}

void Body::SetLinearDamping(btScalar d) { rigid_->setDamping(DampingFactor(d), rigid_->getAngularDamping()); }

void Body::SetAngularDamping(btScalar d) { rigid_->setDamping(rigid_->getLinearDamping(), DampingFactor(d)); }

void Body::SetAutoSleep(bool on) {
  autoSleep_ = on;
  // Only an active body is touched, so changing auto sleep never wakes a sleeping body.
  if (IsDynamic() && rigid_->isActive()) ApplyActivation();
}

bool Body::Asleep() const { return !IsDynamic() || !rigid_->isActive(); }

void Body::SetFrozen(bool frozen) {
  frozen_ = frozen;
  if (IsDynamic()) ApplyActivation();
}

// A body reads as frozen only while it also sleeps.
bool Body::Frozen() const { return frozen_ && Asleep(); }

void Body::Wake() {
  if (!IsDynamic()) return;
  // Waking clears the frozen flag, so ApplyActivation leaves the body active.
  frozen_ = false;
  ApplyActivation();
}

void Body::CollisionShapeChanged() { world_->BodyShapeChanged(this); }

void Body::CollisionBoundsChanged() { world_->BodyBoundsChanged(this); }

}  // namespace gh::phys
