#pragma once
// Contacts found ahead of time: the points where the coming step can bring a fast body
// onto another, found before the step is solved, each with the gap it still has. The
// solver lets a point close its gap in the step and no more, so a fast body stops on
// the surface it would have passed, however it turns and whatever it already touches,
// and no step is cut short.
//
// Each convex part of the fast body is met with each convex part and triangle of the
// other within its reach. Against a convex part: the closest points of the two; the
// side of the part that faces the other (its support points a little around the
// facing direction) clipped to the other's facing side, or the other way round, every
// clipped corner with its gap; and the side of the part that faces the face of the
// other it comes at, clipped to that face along its way (the closest points alone lie
// on an edge the part passes, and would let it into the face it comes down on).
// Against a triangle: as a surface meets a part (surface_contacts.h), along its way.
// So a tilted or turning body gets a point at each corner that may come down, not only
// at the one nearest now.
//
// A point is kept when the step brings it in farther than regular contacts let a body
// sink (the pair's motion threshold) and no farther than its gap and a margin, asked
// again once the points kept so far have been solved on the body alone (a body stopped
// at one end turns, and its other end comes down faster). The four that span the most,
// the nearest first, go into the pair's manifold.
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include "physics/layer/contact_geometry.h"
#include "physics/layer/layer_common.h"
#include "physics/layer/surface_contacts.h"

namespace gh::phys {

// How a body moves in the coming step: its velocities once the step's forces act.
struct StepMotion {
  btVector3 linear = btVector3(0, 0, 0);
  btVector3 angular = btVector3(0, 0, 0);
  btVector3 centre = btVector3(0, 0, 0);  // of mass, where it turns about

  static StepMotion Of(const btCollisionObject& object, btScalar timestep);
  btVector3 VelocityAt(const btVector3& point) const { return linear + angular.cross(point - centre); }
};

class LookaheadContacts : private ContactSink {
public:
  // Adds to `manifold` (of a and b, in either order) the points of a's convex parts that
  // the step brings onto b. `reach` bounds how far the two may close in the step;
  // `minApproach` is how far a point must come in to need one; `triangles` are b's own
  // mesh or height field, or null.
  void Find(const btCollisionObject& a, const btCollisionObject& b, const TriangleSurface* triangles,
            btScalar timestep, btScalar reach, btScalar minApproach, btPersistentManifold& manifold);

private:
  // A convex part met with a convex leaf; triangles go to MeetTriangle.
  void Meet(const btConvexShape& part, const btTransform& place, const ContactLeaf& leaf);
  void Add(const btVector3& onA, const btVector3& onB, const btVector3& normal, btScalar gap,
           const ContactLeaf& leaf) override;
  // Marks the candidates the step needs.
  void Select();
  void Write(btPersistentManifold& manifold);

  btVoronoiSimplexSolver simplex_;
  btGjkEpaPenetrationDepthSolver penetration_;
  // The pair being searched.
  const btCollisionObject* a_ = nullptr;
  StepMotion motionA_, motionB_;
  const TriangleSurface* triangles_ = nullptr;
  btVector3 way_;       // the way a moves relative to b, unit, or zero
  int partIndex_ = -1;  // of the part being met
  btScalar timestep_ = 0, reach_ = 0, minApproach_ = 0;
  static constexpr int kMaxCandidates = 256;
  ContactCandidate candidates_[kMaxCandidates];
  int count_ = 0;
};

}  // namespace gh::phys
