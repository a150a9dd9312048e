#include "physics/layer/triangle_contacts.h"

#include <algorithm>

namespace gh::phys {
namespace {

// A contact this close to an edge lies on it (the closest point on a triangle lies on
// the triangle itself).
constexpr btScalar kOnEdge = btScalar(1e-3);
// A neighbour whose far corner lies this share of the edge's length or more below the
// triangle's plane folds out: the edge is a ridge.
constexpr btScalar kRidge = btScalar(0.02);

}  // namespace

bool OnHoldingEdge(const TriangleSurface& triangles, const btTransform& place, int index, const btVector3* corners,
                   const btVector3& face, const btVector3& point) {
  for (int e = 0; e < 3; ++e) {
    const btVector3& a = corners[e];
    const btVector3 along = corners[(e + 1) % 3] - a;
    const btScalar length = along.length();
    btVector3 inward = face.cross(along);
    if (inward.dot(corners[(e + 2) % 3] - a) < 0) inward = -inward;
    if ((point - a).dot(inward) > kOnEdge * length * (1 + length)) continue;
    const int across = triangles.Across(index, e);
    btVector3 next[3];
    if (across < 0 || !triangles.Corners(across, next)) return true;
    // The neighbour's corner off the shared edge.
    btScalar lowest = 0;
    for (const btVector3& c : next) lowest = std::min(lowest, (place(c) - a).dot(face));
    if (lowest < -kRidge * length) return true;
  }
  return false;
}

void SmoothSurfaceContacts(btPersistentManifold& manifold, const btCollisionObject& surface,
                           const TriangleSurface& triangles) {
  const bool first = manifold.getBody0() == &surface;
  const btTransform& place = surface.getWorldTransform();
  for (int i = 0; i < manifold.getNumContacts(); ++i) {
    btManifoldPoint& p = manifold.getContactPoint(i);
    btVector3 corners[3];
    const int index = first ? p.m_index0 : p.m_index1;
    if (!triangles.Corners(index, corners)) continue;
    for (btVector3& c : corners) c = place(c);
    btVector3 face = (corners[1] - corners[0]).cross(corners[2] - corners[0]);
    if (face.length2() < btScalar(1e-12)) continue;
    face.normalize();
    // The contact's normal from the surface toward the other body, and its two ends.
    const btVector3 normal = first ? -p.m_normalWorldOnB : p.m_normalWorldOnB;
    const btVector3& onSurface = first ? p.m_positionWorldOnA : p.m_positionWorldOnB;
    const btVector3& onOther = first ? p.m_positionWorldOnB : p.m_positionWorldOnA;
    // A one-sided surface's contact that would push down through it pushes up.
    if (!triangles.OneSided() || normal.dot(face) >= 0) {
      if (!triangles.OneSided() && normal.dot(face) < 0) face = -face;
      if (normal.dot(face) > btScalar(0.9999)) continue;
      if (OnHoldingEdge(triangles, place, index, corners, face, onSurface)) continue;
    }
    const btScalar distance = (onOther - onSurface).dot(face);
    const btVector3 onFace = onOther - face * distance;
    p.m_normalWorldOnB = first ? -face : face;
    p.m_distance1 = distance;
    if (first) {
      p.m_positionWorldOnA = onFace;
      p.m_localPointA = place.invXform(onFace);
    } else {
      p.m_positionWorldOnB = onFace;
      p.m_localPointB = place.invXform(onFace);
    }
  }
}

}  // namespace gh::phys
