#include "physics/layer/time_of_impact.h"

#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>
#include <LinearMath/btTransformUtil.h>

#include <algorithm>

namespace gh::phys {
namespace {

// Conservative advancement closes in on the impact in ever smaller steps; one that
// needs more than this is grazing past, never reaching the target.
constexpr int kMaxAdvances = 64;
// The impact is found to within this distance of the target.
constexpr btScalar kTolerance = btScalar(0.0002);

}  // namespace

StepMotion StepMotion::Of(const btCollisionObject& object, btScalar timestep) {
  StepMotion m;
  m.start = object.getWorldTransform();
  const btRigidBody* rigid = btRigidBody::upcast(&object);
  if (!rigid || rigid->isStaticOrKinematicObject() || !rigid->isActive()) return m;
  m.linear = rigid->getLinearVelocity() + rigid->getTotalForce() * (rigid->getInvMass() * timestep);
  m.angular = rigid->getAngularVelocity() + rigid->getInvInertiaTensorWorld() * rigid->getTotalTorque() * timestep;
  return m;
}

StepMotion StepMotion::Solved(const btCollisionObject& object) {
  StepMotion m;
  m.start = object.getWorldTransform();
  const btRigidBody* rigid = btRigidBody::upcast(&object);
  if (!rigid || rigid->isStaticOrKinematicObject() || !rigid->isActive()) return m;
  m.linear = rigid->getLinearVelocity();
  m.angular = rigid->getAngularVelocity();
  return m;
}

btTransform StepMotion::At(btScalar time) const {
  if (Still() || time == 0) return start;
  btTransform out;
  btTransformUtil::integrateTransform(start, linear, angular, time, out);
  return out;
}

SweptLeaf SweptLeaf::Of(const btConvexShape& shape, const btTransform& place, const StepMotion& motion) {
  SweptLeaf leaf;
  leaf.shape = &shape;
  leaf.offset = motion.start.inverseTimes(place);
  leaf.motion = &motion;
  leaf.radius = leaf.offset.getOrigin().length() + shape.getAngularMotionDisc();
  if (motion.angular.isZero()) return leaf;
  // The leaf lies within its box, turned with it; the speed of a point turning is convex
  // in its place, so a corner of that box is the fastest.
  btVector3 lo, hi;
  shape.getAabb(btTransform::getIdentity(), lo, hi);
  for (int i = 0; i < 8; ++i) {
    const btVector3 corner(i & 1 ? hi.x() : lo.x(), i & 2 ? hi.y() : lo.y(), i & 4 ? hi.z() : lo.z());
    const btVector3 r = place(corner) - motion.start.getOrigin();
    leaf.turning = std::max(leaf.turning, motion.angular.cross(r).length());
  }
  return leaf;
}

bool ClosestPoints(const btConvexShape& a, const btTransform& placeA, const btConvexShape& b,
                   const btTransform& placeB, Closest& out) {
  btGjkEpaSolver2::sResults cores;
  const btVector3 guess = placeA.getOrigin() - placeB.getOrigin();
  if (!btGjkEpaSolver2::SignedDistance(&a, placeA, &b, placeB, guess, cores)) return false;
  if (cores.normal.fuzzyZero()) return false;
  // The solver works in a's frame, and leaves its normal there.
  out.normal = (placeA.getBasis() * cores.normal).normalized();
  out.distance = cores.distance - a.getMargin() - b.getMargin();
  out.onB = cores.witnesses[1] + out.normal * b.getMargin();
  return true;
}

bool FindImpact(const SweptLeaf& a, const SweptLeaf& b, btScalar duration, btScalar target, Impact& out) {
  const btVector3 relative = a.motion->linear - b.motion->linear;
  // How fast the turning of either can bring a point closer, at most.
  const btScalar turning = a.turning + b.turning;
  btScalar time = 0;
  for (int i = 0; i < kMaxAdvances; ++i) {
    Closest closest;
    if (!ClosestPoints(*a.shape, a.At(time), *b.shape, b.At(time), closest)) return false;
    if (closest.distance <= target + kTolerance) {
      out.time = time;
      out.distance = closest.distance;
      out.normal = closest.normal;
      return true;
    }
    const btScalar closing = -relative.dot(closest.normal) + turning;
    if (closing <= SIMD_EPSILON) return false;
    time += (closest.distance - target) / closing;
    if (time > duration) return false;
  }
  return false;
}

}  // namespace gh::phys
