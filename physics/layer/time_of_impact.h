#pragma once
// The time of impact of two convex leaves (convex parts, or a triangle) of two bodies
// over one step, by conservative advancement: both move as their bodies do in the step,
// linearly and turning about their centres of mass, and time is advanced by the
// distance between the two divided by the fastest that distance can shrink (the
// approach along the normal plus the speed of each one's farthest point as it turns).
// No step of time can carry one through the other, however thin or fast.
//
// The impact is where the two come within a target distance. A negative target lets
// them overlap that deep first: regular contacts then still push them apart on the side
// they came from, and a body that only touches what it slides along (a box over the
// seam of two floor tiles) meets nothing. Where neither turns, the impact also tells
// when they first touched: there the two surfaces meet along the normal of the hit
// (two balls glancing off each other let in deeper meet along a line of centres turned
// away from it).
#include <BulletCollision/CollisionShapes/btBoxShape.h>

#include "physics/layer/layer_common.h"

namespace gh::phys {

// A spin as far as a step turns a body: by 45 degrees at most, as Bullet integrates it.
btVector3 StepSpin(const btVector3& angular, btScalar timestep);
// The part of a body's spin that moves its surface: none for a ball, the part across
// its length for a body round about an axis through its centre of mass (a cylinder, a
// cone, a capsule: a rolling wheel's turning about its axle moves no point of its
// surface), all of it for any other.
btVector3 SurfaceSpin(const btCollisionObject& object, const btVector3& angular);

// How a body moves in the step: its velocities, from the frame at its centre of mass it
// starts the step in.
struct StepMotion {
  btTransform start = btTransform::getIdentity();
  btVector3 linear = btVector3(0, 0, 0);
  btVector3 angular = btVector3(0, 0, 0);

  // Before the solve: its velocities once the step's forces act, of its spin the part
  // that moves its surface, as far as the step turns it (SurfaceSpin, StepSpin).
  static StepMotion Of(const btCollisionObject& object, btScalar timestep);
  // Its velocities as they are: before the solve without the step's forces, after it as
  // the solve left them.
  static StepMotion Now(const btCollisionObject& object);
  // The body's frame `time` into the step, as Bullet integrates it.
  btTransform At(btScalar time) const;
  btVector3 VelocityAt(const btVector3& point) const { return linear + angular.cross(point - start.getOrigin()); }
  bool Still() const { return linear.isZero() && angular.isZero(); }
};

// A convex leaf on a moving body: its shape, its place in the body's frame, the farthest
// any of its points lies from the body's centre of mass, and the fastest any of them
// goes round it in the step. A point turning about a fixed axis keeps its distance from
// the axis: a rod spinning fast about its length moves its points slowly, however long
// it is.
struct SweptLeaf {
  const btConvexShape* shape = nullptr;
  btTransform offset = btTransform::getIdentity();
  const StepMotion* motion = nullptr;
  btScalar radius = 0;
  btScalar turning = 0;

  // A leaf placed in the world at the start of the step.
  static SweptLeaf Of(const btConvexShape& shape, const btTransform& place, const StepMotion& motion);
  btTransform At(btScalar time) const { return motion->At(time) * offset; }
};

// The part of a box near a shape whose points lie within `reach` of `near`, as a box of
// its own, when that cuts it down: the closest points' solver is accurate to a
// ten-thousandth of the shapes' size (centimetres against a floor a hundred metres
// wide), and the closest points to the shape lie within the part kept. False when the
// whole box is needed, or the shape is no box.
bool Crop(const btConvexShape& shape, const btTransform& place, const btVector3& near, btScalar reach,
          btBoxShape& crop, btTransform& cropPlace);

// The closest points of two convex shapes placed in the world, their margins included.
struct Closest {
  btScalar distance = 0;  // negative where they overlap
  btVector3 normal;       // from b toward a
  btVector3 onB;          // on b's surface
};
// False where the two touch so exactly that no normal is found. Measured between the
// shapes' cores, less their margins: Bullet's pair detector may give the normal of a
// thin, wide box the wrong way round while their margins overlap (a plate resting on
// a slab, turned a thousandth of a radian).
bool ClosestPoints(const btConvexShape& a, const btTransform& placeA, const btConvexShape& b,
                   const btTransform& placeB, Closest& out);

struct Impact {
  btScalar time = 0;      // into the step
  btScalar touch = 0;     // when they first touched, no later than `time` (the same where either turns)
  btScalar distance = 0;  // between the two there (the target or a little more)
  btVector3 normal;       // from b toward a
};

// Whether a comes within `target` of b in the step of `duration` (at time 0 when it is
// there already), or `further` deeper into it than it lies as the step begins: kUnsure
// where the advance cannot tell (one turning fast about a point where it touches the
// other).
enum class Sweep { kMiss, kHit, kUnsure };
Sweep FindImpact(const SweptLeaf& a, const SweptLeaf& b, btScalar duration, btScalar target, btScalar further,
                 Impact& out);
// Within `target` only.
inline Sweep FindImpact(const SweptLeaf& a, const SweptLeaf& b, btScalar duration, btScalar target, Impact& out) {
  return FindImpact(a, b, duration, target, BT_LARGE_FLOAT, out);
}

}  // namespace gh::phys
