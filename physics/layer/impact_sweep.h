#pragma once
// Where a fast body's step hits another body: each convex part of the one is swept
// against each convex part and triangle of the other within its motion bound
// (time_of_impact.h). An impact is where the two would overlap deeper than regular
// contacts can hold them: a share of the thinner one's half thickness, and no more than
// kMaxOverlap (a ball meeting a ball, an edge or a corner, whose normal turns as they
// go deeper: kBallsOverlap). A body that only touches what it slides along (a box over
// the seam of two floor tiles) or passes by meets nothing. A part already that deep when the step begins meets the other
// at once (time 0), as the two lie. Where a part turns about where it touches too fast
// for the sweep, its core is swept instead: a ball about its centre, half the thinner
// one's half thickness, may not go into the other.
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>

#include <algorithm>

#include "physics/layer/contact_geometry.h"
#include "physics/layer/convex_parts.h"
#include "physics/layer/layer_common.h"
#include "physics/layer/step_tolerances.h"
#include "physics/layer/time_of_impact.h"

namespace gh::phys {

// The box that holds what a shape's points can reach in a step: the shape at `place` and
// moved by `travel`, grown by `around` on every side (its turning, and what else may
// close in).
inline void SweptBox(const btCollisionShape& shape, const btTransform& place, const btVector3& travel,
                     btScalar around, btVector3& lo, btVector3& hi) {
  shape.getAabb(place, lo, hi);
  const btVector3 toLo = lo + travel, toHi = hi + travel;
  lo.setMin(toLo);
  hi.setMax(toHi);
  lo -= btVector3(around, around, around);
  hi += btVector3(around, around, around);
}

// One convex part of the fast body hitting a leaf of the other.
struct LeafImpact {
  const btConvexShape* part;
  int partIndex;  // in the body's compound, or -1
  SweptLeaf swept;
  const ContactLeaf* leaf;
  SweptLeaf other;
  btScalar depth;  // how deep the two may overlap; the impact is where they do
  Impact impact;
};

// The thinnest half thickness of a leaf: a triangle has no inside to push out of.
inline btScalar LeafHalfThickness(const ContactLeaf& leaf) {
  return leaf.convex ? HalfThickness(*leaf.convex) : BT_LARGE_FLOAT;
}

inline bool IsBall(const btCollisionShape& shape) { return shape.getShapeType() == SPHERE_SHAPE_PROXYTYPE; }

// Whether a ball that hit.impact brings to the other part meets it on a face: the side
// of the other that faces the ball lies within kFaceCosine of the impact's normal.
inline bool MeetsAFace(const LeafImpact& hit) {
  const btScalar time = hit.impact.time;
  const bool ballFirst = IsBall(*hit.part);
  const btVector3 toBall = ballFirst ? hit.impact.normal : -hit.impact.normal;
  Side side;
  if (ballFirst)
    SideFacing(*hit.other.shape, hit.other.At(time), toBall, side);
  else
    SideFacing(*hit.part, hit.swept.At(time), toBall, side);
  return side.Face() && side.normal.dot(toBall) > kFaceCosine;
}

// Sweeps one part of the fast body (hit.part at hit.swept, placed in the world at `place`
// when the step begins, `thin` its half thickness) against one leaf of the other
// (hit.leaf at hit.other), and calls onImpact(hit) where the step carries them into each
// other.
template <class F>
void SweepPartAgainstLeaf(LeafImpact& hit, const btTransform& place, btScalar thin, btScalar timestep, F& onImpact) {
  const btScalar leafThin = LeafHalfThickness(*hit.leaf);
  // Within both margins, where the closest points need no search of overlapping cores.
  hit.depth = std::min(AllowedOverlap(thin, leafThin),
                       btScalar(0.9) * (hit.part->getMargin() + hit.other.shape->getMargin()));
  // A ball meets a ball, an edge or a corner along the line from it to the ball's
  // centre, which turns as they go deeper: let in as deep as others, a glancing pair
  // that ends the step inside would be held by regular contacts along a normal turned
  // away from the hit. What it meets on a face it meets as deep as others (a ball
  // rolling over a floor, or over the seam of two tiles, meets nothing).
  const bool ballA = IsBall(*hit.part), ballB = IsBall(*hit.other.shape);
  if (hit.depth > kBallsOverlap && ballA && ballB) hit.depth = kBallsOverlap;
  if (hit.depth > kBallsOverlap && (ballA || ballB)) {
    const Sweep shallow = FindImpact(hit.swept, hit.other, timestep, -kBallsOverlap, hit.impact);
    // Never that deep, never deeper.
    if (shallow == Sweep::kMiss) return;
    if (shallow == Sweep::kHit && !MeetsAFace(hit)) {
      hit.depth = kBallsOverlap;
      onImpact(static_cast<const LeafImpact&>(hit));
      return;
    }
  }
  // A round part (a pin, a barrel) whose turn alone may bring a point down deeper than
  // the overlap allowed, its far end swinging down about the rim it stands on, may go
  // only kFurtherOverlap deeper than it lies as the step begins: its regular contacts
  // hold the rim, never found the end. One that does not turn brings down the points it
  // already touches with, and slides on over a seam. Not a box tumbling onto a pile:
  // met so, where its regular contacts held it, it bounces, and the pile settles later.
  const bool turnsDown = (hit.swept.turning + hit.other.turning) * timestep > hit.depth;
  const bool round = RoundAxis(*hit.part) >= 0 || RoundAxis(*hit.other.shape) >= 0;
  const btScalar further = turnsDown && round && !ballA && !ballB ? kFurtherOverlap : BT_LARGE_FLOAT;
  const Sweep found = FindImpact(hit.swept, hit.other, timestep, -hit.depth, further, hit.impact);
  if (found == Sweep::kMiss) return;
  if (found == Sweep::kUnsure) {
    // Turning fast about where it touches: its core, a ball about the part's centre, may
    // not come closer than touching.
    const btScalar core = CoreRadius(thin, leafThin);
    btSphereShape ball(core);
    const btTransform centreAt(btMatrix3x3::getIdentity(), place.getOrigin());
    const SweptLeaf centre = SweptLeaf::Of(ball, centreAt, *hit.swept.motion);
    hit.depth = core;
    if (FindImpact(centre, hit.other, timestep, 0, hit.impact) != Sweep::kHit || hit.impact.time == 0) return;
  }
  // A part already that deep when the step begins (time 0) meets the other as the two
  // lie then: every corner of its side gets its gap from where it is, the deep ones
  // included. Its core alone would hold only the part's centre, met later in the step
  // with the part far through (a plate's far end then swings on through a thin slab).
  onImpact(static_cast<const LeafImpact&>(hit));
}

// Calls onImpact(const LeafImpact&) for each part of a and leaf of b that a's step (as
// `ma` and `mb` move them) carries into each other; `closing` bounds how far the two may
// close in on each other in the step (m), `overlap` how deep the bodies may overlap.
template <class F>
void SweepImpacts(const btCollisionObject& a, const StepMotion& ma, const btCollisionObject& b, const StepMotion& mb,
                  btScalar timestep, btScalar closing, btScalar overlap, F&& onImpact) {
  const btVector3 travel = (ma.linear - mb.linear) * timestep;
  // Beyond the part's own travel: its turning, and the other body's motion.
  const btScalar around = std::max(closing - travel.length(), btScalar(0)) + overlap;
  // A triangle stands still: the other body's motion is in the fast body's.
  const StepMotion still;
  ForEachConvexPart(*a.getCollisionShape(), a.getWorldTransform(),
                    [&](const btConvexShape& part, const btTransform& place, int index) {
                      btVector3 lo, hi;
                      SweptBox(part, place, travel, around, lo, hi);
                      const btScalar thin = HalfThickness(part);
                      auto meet = [&](const ContactLeaf& leaf) {
                        LeafImpact hit{&part, index, SweptLeaf::Of(part, place, ma), &leaf, {}, 0, {}};
                        if (leaf.convex) {
                          hit.other = SweptLeaf::Of(*leaf.convex, leaf.place, mb);
                          SweepPartAgainstLeaf(hit, place, thin, timestep, onImpact);
                          return;
                        }
                        btTriangleShape triangle(leaf.triangle[0], leaf.triangle[1], leaf.triangle[2]);
                        triangle.setMargin(leaf.margin);
                        hit.other = SweptLeaf::Of(triangle, btTransform::getIdentity(), still);
                        SweepPartAgainstLeaf(hit, place, thin, timestep, onImpact);
                      };
                      ForEachLeaf(*b.getCollisionShape(), b.getWorldTransform(), lo, hi, meet);
                    });
}

}  // namespace gh::phys
