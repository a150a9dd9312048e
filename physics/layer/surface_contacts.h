#pragma once
// Contacts of a convex part on a mesh or a height field, made by this layer in place of
// Bullet's. Bullet meets each triangle on its own with its closest points (or, when they
// overlap, the way out that is shortest), one new point per triangle and step, and a
// manifold keeps four of them: on a terrain a thin plate's points changed from step to
// step and came with normals across the seams, so it rocked and never slept.
//
// Here the triangle's face comes first: where the part lies over a triangle within the
// contact distance of its plane, the part's side that faces the triangle is clipped to
// it and each corner inside is a contact along the face's normal; a round part's lowest
// point too. Only a part beside a triangle meets its edge or corner by closest points,
// and only where the edge folds out or ends the surface (triangle_contacts.h): on a seam
// that lies flat or folds in, the neighbour's face holds the part. Of all the pair's
// points the four that hold it best go into its manifold, where those it already has
// keep their impulses. A height field holds from above only.
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include <memory>

#include "physics/layer/contact_geometry.h"
#include "physics/layer/layer_common.h"

namespace gh::phys {

class TriangleSurface;

// Receives the points a meeting finds.
class ContactSink {
public:
  virtual ~ContactSink() = default;
  // onA on the part, onB on the triangle, the normal from the triangle toward the part.
  virtual void Add(const btVector3& onA, const btVector3& onB, const btVector3& normal, btScalar gap,
                   const ContactLeaf& leaf) = 0;
};

// A convex part met with the triangles of a surface, as above.
struct TriangleMeeting {
  const btConvexShape* part;
  btTransform place;
  const TriangleSurface* triangles;  // its seams and sides, or null (see SurfaceContacts::Find)
  btTransform surfacePlace;
  btScalar limit;  // the largest gap kept
  // The way the part comes, unit, or zero: a point counts as over a triangle when it
  // would come down onto it along this way (else along the face's normal).
  btVector3 along;
  btSimplexSolverInterface* simplex;
  btConvexPenetrationDepthSolver* penetration;
};
void MeetTriangle(const TriangleMeeting& meeting, const ContactLeaf& triangle, ContactSink& sink);

// Finds the points; one serves every pair of a world (single-threaded) and outlives
// its dispatcher's pairs.
class SurfaceContacts : private ContactSink {
public:
  SurfaceContacts();
  ~SurfaceContacts() override;
  SurfaceContacts(const SurfaceContacts&) = delete;
  SurfaceContacts& operator=(const SurfaceContacts&) = delete;

  // Makes the dispatcher meet every convex kind with meshes and height fields here, in
  // both orders.
  void Register(btCollisionDispatcher& dispatcher);

  // Adds the points of the convex `part` on `surface` to the result (whose manifold is
  // set); `triangles` tells seams apart and sidedness when the surface is a whole body's
  // own mesh or height field, else null (every edge holds, both sides hold).
  void Find(const btCollisionObjectWrapper& part, const btCollisionObjectWrapper& surface,
            const TriangleSurface* triangles, btScalar threshold, btManifoldResult& result);

private:
  void Add(const btVector3& onA, const btVector3& onB, const btVector3& normal, btScalar gap,
           const ContactLeaf& leaf) override;

  btVoronoiSimplexSolver simplex_;
  btGjkEpaPenetrationDepthSolver penetration_;
  static constexpr int kMaxCandidates = 256;
  ContactCandidate candidates_[kMaxCandidates];
  int count_ = 0;
  // Make the pairs' algorithms, with the part first or the surface.
  std::unique_ptr<btCollisionAlgorithmCreateFunc> partFirst_, surfaceFirst_;
};

}  // namespace gh::phys
