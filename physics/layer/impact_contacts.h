#pragma once
// Contacts at the time of impact: where the coming step would carry a fast body into
// another deeper than regular contacts can hold (impact_sweep.h), the contact points
// are found as the two lie at the time of impact, or where they first touched before it
// when neither turns (time_of_impact.h: a glancing hit's normal turns as the two go
// deeper than touching): the closest points, the side of the part that faces the
// other's side or face clipped to it (every corner that comes down, each with its own
// gap), or as a surface meets a part (surface_contacts.h). Each point
// is carried back to where its two bodies are when the step begins and keeps the gap it
// has there along the impact's normal: a speculative contact that the solver lets close
// and no more, so the body stops on what it hits, however it turns.
//
// Only what the bodies' paths really reach gives contacts: a body that passes another
// by, however close and fast, meets nothing, unlike speculative contacts found from
// where the bodies are when the step begins.
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include "physics/layer/contact_geometry.h"
#include "physics/layer/impact_sweep.h"
#include "physics/layer/layer_common.h"
#include "physics/layer/surface_contacts.h"

namespace gh::phys {

class ImpactContacts : private ContactSink {
public:
  // Adds to `manifold` (of a and b, in either order) the points where a's convex parts
  // hit b in the step; `closing` bounds how far the two may close in on each other in it
  // (m), `overlap` how deep the bodies may overlap (impact_sweep.h); `triangles` are b's
  // own mesh or height field, or null. Returns how far into the step the first impact
  // comes, as a share of the step (0 to 1), or a negative number for none.
  btScalar Find(const btCollisionObject& a, const btCollisionObject& b, const TriangleSurface* triangles,
                btScalar timestep, btScalar closing, btScalar overlap, btPersistentManifold& manifold);

private:
  // The points of a part and a leaf placed as they are at the time of impact; triangles
  // are those of `triangles` placed by `surfacePlace`.
  void Meet(const btConvexShape& part, const btTransform& place, const ContactLeaf& leaf,
            const TriangleSurface* triangles, const btTransform& surfacePlace);
  // A candidate found at the time of impact, carried back to the start of the step.
  void Add(const btVector3& onA, const btVector3& onB, const btVector3& normal, btScalar gap,
           const ContactLeaf& leaf) override;
  void Write(btPersistentManifold& manifold);

  btVoronoiSimplexSolver simplex_;
  btGjkEpaPenetrationDepthSolver penetration_;
  // The pair being searched, and the time of the impact being met.
  const btCollisionObject* a_ = nullptr;
  StepMotion motionA_, motionB_;
  btTransform frameA_, frameB_;  // the bodies' frames at the time of impact
  btVector3 way_;                // the way a moves relative to b, unit, or zero
  int partIndex_ = -1;           // of the part being met
  btScalar limit_ = 0;           // the largest gap kept at the time of impact
  btScalar depth_ = 0;           // how deep the part and the leaf may overlap
  static constexpr int kMaxCandidates = 256;
  ContactCandidate candidates_[kMaxCandidates];
  int count_ = 0;
};

}  // namespace gh::phys
