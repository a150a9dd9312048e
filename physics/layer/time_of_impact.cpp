#include "physics/layer/time_of_impact.h"

#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>
#include <LinearMath/btTransformUtil.h>

#include <algorithm>

#include "physics/layer/box_crop.h"
#include "physics/layer/convex_parts.h"

namespace gh::phys {
namespace {

// Conservative advancement closes in on the impact in ever smaller steps: one that
// needs more than this is turning about a point it touches, or grazing past.
constexpr int kMaxAdvances = 64;
// The impact is found to within this distance of the target.
constexpr btScalar kTolerance = btScalar(0.0002);

}  // namespace

btVector3 StepSpin(const btVector3& angular, btScalar timestep) {
  const btScalar fastest = ANGULAR_MOTION_THRESHOLD / timestep;
  const btScalar spin = angular.length();
  return spin > fastest ? angular * (fastest / spin) : angular;
}

btVector3 SurfaceSpin(const btCollisionObject& object, const btVector3& angular) {
  // The shape in the body's frame (at its centre of mass): its own, or a compound's one
  // part where it is placed. A shape of its own is placed at the centre unturned: no
  // place is copied for it (every awake body's spin comes here twice a step).
  const btCollisionShape* shape = object.getCollisionShape();
  const btTransform* place = nullptr;
  if (shape->isCompound()) {
    const auto* compound = static_cast<const btCompoundShape*>(shape);
    if (compound->getNumChildShapes() != 1) return angular;
    shape = compound->getChildShape(0);
    place = &compound->getChildTransform(0);
  }
  if (shape->getShapeType() == SPHERE_SHAPE_PROXYTYPE)
    return !place || place->getOrigin().fuzzyZero() ? btVector3(0, 0, 0) : angular;
  const int axis = RoundAxis(*shape);
  if (axis < 0) return angular;
  btVector3 length(0, 0, 0);
  length[axis] = 1;
  if (place) {
    length = place->getBasis().getColumn(axis);
    // Round about its length only where that goes through the centre of mass.
    if (!place->getOrigin().cross(length).fuzzyZero()) return angular;
  }
  const btVector3 along = object.getWorldTransform().getBasis() * length;
  return angular - along * angular.dot(along);
}

StepMotion StepMotion::Of(const btCollisionObject& object, btScalar timestep) {
  StepMotion m;
  m.start = object.getWorldTransform();
  const btRigidBody* rigid = btRigidBody::upcast(&object);
  if (!rigid || rigid->isStaticOrKinematicObject() || !rigid->isActive()) return m;
  m.linear = rigid->getLinearVelocity() + rigid->getTotalForce() * (rigid->getInvMass() * timestep);
  m.angular = StepSpin(SurfaceSpin(object, rigid->getAngularVelocity() + rigid->getInvInertiaTensorWorld() *
                                                                             rigid->getTotalTorque() * timestep),
                       timestep);
  return m;
}

StepMotion StepMotion::Now(const btCollisionObject& object) {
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
  if (shape.getShapeType() == SPHERE_SHAPE_PROXYTYPE) {
    // A ball's surface keeps its distance from its centre: only the centre's turn about
    // the body's counts.
    leaf.turning = motion.angular.cross(place.getOrigin() - motion.start.getOrigin()).length();
    return leaf;
  }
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

// The part of a box near a shape whose points lie within `reach` of `near`, when that
// cuts it down (box_crop.h): the closest points to the shape lie within the part kept.
// False when the whole box is needed.
bool Crop(const btConvexShape& shape, const btTransform& place, const btVector3& near, btScalar reach,
          btBoxShape& crop, btTransform& cropPlace) {
  if (shape.getShapeType() != BOX_SHAPE_PROXYTYPE) return false;
  const auto& box = static_cast<const btBoxShape&>(shape);
  const btVector3 half = box.getHalfExtentsWithMargin();
  const btVector3 c = place.invXform(near);
  btVector3 inside = c;
  inside.setMax(-half);
  inside.setMin(half);
  // The shape's closest points lie within its own reach of this, and the way out of the
  // box within twice that; from a place deep inside, the way out through the nearest of
  // the box's faces (a cut face nearer than that would be taken for the way out).
  const btVector3 within = half - c.absolute();
  const btScalar depth = std::max(within[within.minAxis()], btScalar(0));
  const btScalar around = (c - inside).length() + depth + 2 * reach + 2 * shape.getMargin();
  const btVector3 span(around, around, around);
  return CropBox(box, place, c - span, c + span, crop, cropPlace);
}

bool ClosestPoints(const btConvexShape& a, const btTransform& placeA, const btConvexShape& b,
                   const btTransform& placeB, Closest& out) {
  btBoxShape cropA(btVector3(1, 1, 1)), cropB(btVector3(1, 1, 1));
  btTransform cropPlaceA, cropPlaceB;
  const bool cutA = Crop(a, placeA, placeB.getOrigin(), b.getAngularMotionDisc(), cropA, cropPlaceA);
  const bool cutB = Crop(b, placeB, placeA.getOrigin(), a.getAngularMotionDisc(), cropB, cropPlaceB);
  const btConvexShape& shapeA = cutA ? cropA : a;
  const btConvexShape& shapeB = cutB ? cropB : b;
  const btTransform& atA = cutA ? cropPlaceA : placeA;
  const btTransform& atB = cutB ? cropPlaceB : placeB;
  btGjkEpaSolver2::sResults cores;
  const btVector3 guess = atA.getOrigin() - atB.getOrigin();
  if (!btGjkEpaSolver2::SignedDistance(&shapeA, atA, &shapeB, atB, guess, cores)) return false;
  if (cores.normal.fuzzyZero()) return false;
  // The solver works in a's frame, and leaves its normal there.
  out.normal = (atA.getBasis() * cores.normal).normalized();
  out.distance = cores.distance - a.getMargin() - b.getMargin();
  out.onB = cores.witnesses[1] + out.normal * b.getMargin();
  return true;
}

namespace {

// Conservative advancement from `time` until a comes within `target` of b, or deeper by
// `further` than it lies at `time`. `apart` is left at the last time they were seen
// more than touching apart, or -1.
Sweep Advance(const SweptLeaf& a, const SweptLeaf& b, btScalar time, btScalar duration, btScalar target,
              btScalar further, Impact& out, btScalar& apart) {
  const btVector3 relative = a.motion->linear - b.motion->linear;
  // How fast the turning of either can bring a point closer, at most.
  const btScalar turning = a.turning + b.turning;
  apart = -1;
  for (int i = 0; i < kMaxAdvances; ++i) {
    Closest closest;
    if (!ClosestPoints(*a.shape, a.At(time), *b.shape, b.At(time), closest)) return Sweep::kUnsure;
    if (i == 0) target = std::max(target, std::min(closest.distance, btScalar(0)) - further);
    if (closest.distance <= target + kTolerance) {
      out.time = out.touch = time;
      out.distance = closest.distance;
      out.normal = closest.normal;
      return Sweep::kHit;
    }
    if (closest.distance > kTolerance) apart = time;
    const btScalar closing = -relative.dot(closest.normal) + turning;
    if (closing <= SIMD_EPSILON) return Sweep::kMiss;
    time += (closest.distance - target) / closing;
    if (time > duration) return Sweep::kMiss;
  }
  return Sweep::kUnsure;
}

// Whether a's turn brought the points by which it lies deepest in b at `impact` down
// from above b: they lay apart from b as the step began, farther than the two's motion
// along the normal closes. Points that touched then were found by the regular contacts,
// which hold them (a slab rocking as it slides); points that the two's motion alone
// carries in come at b as the part does (a box sliding over the seam of two tiles).
bool TurnedDown(const SweptLeaf& a, const SweptLeaf& b, const Impact& impact) {
  const btTransform atA = a.At(impact.time), atB = b.At(impact.time);
  const btVector3 deepA = a.shape->localGetSupportingVertex(atA.getBasis().transpose() * -impact.normal);
  const btVector3 deepB = b.shape->localGetSupportingVertex(atB.getBasis().transpose() * impact.normal);
  const btTransform startA = a.At(0), startB = b.At(0);
  const btVector3 normal = startB.getBasis() * (atB.getBasis().transpose() * impact.normal);
  const btScalar gap = (startA(deepA) - startB(deepB)).dot(normal);
  const btScalar carried = -(a.motion->linear - b.motion->linear).dot(normal) * impact.time;
  return gap > std::max(carried, btScalar(0)) + kTolerance;
}

}  // namespace

Sweep FindImpact(const SweptLeaf& a, const SweptLeaf& b, btScalar duration, btScalar target, btScalar further,
                 Impact& out) {
  btScalar apart = -1;
  Sweep found = Advance(a, b, 0, duration, target, further, out, apart);
  // Met deeper than it began by `further` with points its turn did not bring down: the
  // part goes on to `target`.
  if (found == Sweep::kHit && out.distance > target + kTolerance && !TurnedDown(a, b, out))
    found = Advance(a, b, out.time, duration, target, BT_LARGE_FLOAT, out, apart);
  // A part that turns is met where it is let in: the points it brings down as it turns
  // are found there, not where it first touched.
  if (found != Sweep::kHit || target >= 0 || a.turning + b.turning > 0) return found;
  // Let in deeper than touching, the two first touched earlier: there their surfaces
  // meet, along the normal they meet on (two balls glancing off each other turn their
  // line of centres as they go deeper). Never seen apart, they touched as the step began.
  out.touch = 0;
  if (apart < 0) return found;
  Impact touch;
  btScalar unused = -1;
  if (Advance(a, b, apart, out.time, 0, 0, touch, unused) == Sweep::kHit) out.touch = touch.time;
  return found;
}

}  // namespace gh::phys
