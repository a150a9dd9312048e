#pragma once
// Contacts at the time of impact, as a step is foreseen before the solve: where a fast
// body's path would hit another (impact_sweep.h), the points where the two meet as they
// lie then: the closest points, the side of the part that faces the other's side or face
// clipped to it, or as a surface meets a part (surface_contacts.h). They go through the
// engine's pair filter and contacts callback as any contact does, which tells whether
// the body stops there (its materials, pass-through pairs, hidden terrain tiles) and
// hears of the impact; the solver never sees them (continuous_dynamics_world.h).
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include "physics/layer/contact_geometry.h"
#include "physics/layer/layer_common.h"
#include "physics/layer/surface_contacts.h"
#include "physics/layer/impact_sweep.h"

namespace gh::phys {

class ImpactContacts : private ContactSink {
public:
  // Adds to `manifold` (of a and b, in either order) the points where a's convex parts hit
  // b in the step; `reach` bounds how far the two may close in on each other in it,
  // `overlap` how deep the bodies may overlap (impact_sweep.h); `triangles` are b's own
  // mesh or height field, or null.
  void Find(const btCollisionObject& a, const btCollisionObject& b, const TriangleSurface* triangles,
                btScalar timestep, btScalar reach, btScalar overlap, btPersistentManifold& manifold);

private:
  // The points of a part and a leaf placed as they are at the time of impact; triangles
  // are those of `triangles` placed by `surfacePlace`.
  void Meet(const btConvexShape& part, const btTransform& place, const ContactLeaf& leaf,
            const TriangleSurface* triangles, const btTransform& surfacePlace);
  void Add(const btVector3& onA, const btVector3& onB, const btVector3& normal, btScalar gap,
           const ContactLeaf& leaf) override;
  void Write(btPersistentManifold& manifold);

  btVoronoiSimplexSolver simplex_;
  btGjkEpaPenetrationDepthSolver penetration_;
  // The pair being searched, and the impact being met.
  const btCollisionObject* a_ = nullptr;
  StepMotion motionA_, motionB_;
  btVector3 way_;                // the way a moves relative to b, unit, or zero
  int partIndex_ = -1;           // of the part being met
  btScalar limit_ = 0;           // the largest gap kept at the time of impact
  btScalar depth_ = 0;           // how deep the part and the leaf may overlap
  static constexpr int kMaxCandidates = 256;
  ContactCandidate candidates_[kMaxCandidates];
  int count_ = 0;
};

}  // namespace gh::phys
