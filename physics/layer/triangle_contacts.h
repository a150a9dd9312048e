#pragma once
// Contacts on the triangles of a mesh or a height field, as the surface shows them.
// Bullet meets each triangle on its own: a body on a seam between two triangles that
// lie flat together (or fold in, as in a valley) gets contacts on the seam's edge whose
// normals point across it, and a body lying or sliding there is pushed sideways and up
// (a thin plate on a terrain rocked for ever; one spinning on it jumped off). Such a
// contact pushes along its triangle's normal instead; contacts on edges that fold out
// (a ridge) or end the surface keep theirs. A height field holds from above only: a
// contact that would push a body down through it pushes it up.
#include "physics/layer/layer_common.h"

namespace gh::phys {

// The triangles of a collision, by the index its contacts report.
class TriangleSurface {
public:
  virtual ~TriangleSurface() = default;
  // The corners of a triangle in the collision's own frame; false for no triangle.
  virtual bool Corners(int index, btVector3 out[3]) const = 0;
  // The triangle across the edge from corner `edge` to the next, or -1.
  virtual int Across(int index, int edge) const = 0;
  // Whether its triangles hold from the side their corners wind about only.
  virtual bool OneSided() const = 0;
};

// Whether a point on a triangle (its corners in the world, its unit normal; the
// surface placed by `place`) lies on an edge that folds out or ends the surface, where
// a contact keeps its own normal.
bool OnHoldingEdge(const TriangleSurface& triangles, const btTransform& place, int index, const btVector3* corners,
                   const btVector3& face, const btVector3& point);

// Turns the manifold's contacts on `surface` (one of its two bodies, whose frame is
// that of the triangles) as above.
void SmoothSurfaceContacts(btPersistentManifold& manifold, const btCollisionObject& surface,
                           const TriangleSurface& triangles);

}  // namespace gh::phys
