#pragma once
// Volume, centre and unit-mass inertia of solids, and the convex polyhedra that hulls,
// rounded primitives and buoyancy work with.
#include <btBulletDynamicsCommon.h>

#include <vector>

namespace gh::phys {

struct MassProperties {
  btScalar volume = 0;
  btVector3 centre = btVector3(0, 0, 0);
  // Inertia tensor per unit mass about the centre.
  btMatrix3x3 inertia = btMatrix3x3(0, 0, 0, 0, 0, 0, 0, 0, 0);

  // The same solid seen through a rigid placement.
  MassProperties Transformed(const btTransform& t) const;
  // Inertia per unit mass about `point` (parallel axis).
  btMatrix3x3 InertiaAbout(const btVector3& point) const;
};

// Solids sharing one density, combined by volume.
MassProperties Combine(const std::vector<MassProperties>& parts);

// A closed convex polyhedron; faces list vertex indices counter-clockwise seen from
// outside.
struct ConvexPolyhedron {
  std::vector<btVector3> vertices;
  std::vector<std::vector<int>> faces;

  // The hull of a point cloud. Empty when the points span no volume.
  static ConvexPolyhedron Hull(const btVector3* points, int count);
  // The hull of points sampled on a convex shape's surface along many directions.
  static ConvexPolyhedron Sampled(const btConvexShape& shape, int directions = 258);

  bool Empty() const { return faces.empty(); }
  MassProperties Mass() const;
  // The outward unit normal of each face, by Newell's rule.
  std::vector<btVector3> FaceNormals() const;
};

}  // namespace gh::phys
