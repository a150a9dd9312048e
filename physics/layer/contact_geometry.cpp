#include "physics/layer/contact_geometry.h"

#include <cmath>

#include "physics/layer/convex_parts.h"

namespace gh::phys {
namespace {

// How far around the facing direction a side is sampled.
const btScalar kSideTilt = btRadians(40);

// Keeps the part of a polygon behind the plane normal . p <= offset.
int ClipByPlane(const btVector3* in, int n, btVector3* out, const btVector3& normal, btScalar offset) {
  int m = 0;
  for (int i = 0; i < n; ++i) {
    const btVector3& a = in[i];
    const btVector3& b = in[(i + 1) % n];
    const btScalar da = normal.dot(a) - offset, db = normal.dot(b) - offset;
    if (da <= 0 && m < kMaxSide) out[m++] = a;
    if (((da < 0 && db > 0) || (da > 0 && db < 0)) && m < kMaxSide) out[m++] = a + (b - a) * (da / (da - db));
  }
  return m;
}

// The outward normal of the plane through edge i of a polygon and along `along`.
btVector3 Outward(const btVector3* points, int count, int i, const btVector3& along) {
  const btVector3& a = points[i];
  const btVector3& b = points[(i + 1) % count];
  btVector3 outward = (b - a).cross(along);
  // Either winding: away from another corner.
  if (outward.dot(points[(i + 2) % count] - a) > 0) outward = -outward;
  return outward;
}

}  // namespace

void Side::FindNormal(const btVector3& facing) {
  normal.setZero();
  btVector3 n(0, 0, 0);
  for (int i = 0; i < count; ++i) n += points[i].cross(points[(i + 1) % count]);
  const btScalar length = n.length();
  if (count < 3 || length < btScalar(1e-8)) return;
  normal = n / length;
  if (normal.dot(facing) < 0) normal = -normal;
}

void Side::SetTriangle(const ContactLeaf& leaf, const btVector3& facing) {
  count = 3;
  std::copy(leaf.triangle, leaf.triangle + 3, points);
  FindNormal(facing);
  if (Face() && leaf.margin > 0)
    for (int k = 0; k < 3; ++k) points[k] += normal * leaf.margin;
}

void SideFacing(const btConvexShape& part, const btTransform& place, const btVector3& dir, Side& side) {
  const btVector3 local = place.getBasis().transpose() * dir;
  btVector3 u, v;
  btPlaneSpace1(local, u, v);
  const btScalar along = btCos(kSideTilt), across = btSin(kSideTilt);
  side.count = 0;
  // A cylinder whose length lies across dir faces it with the line along its side: the
  // line's two ends, the samples toward them. (Samples turned off its length come out on
  // its rims, up to a quarter of its radius above that line: a log's far end came down on
  // them and went that deep into the floor.)
  int samples = kSideSamples;
  if (part.getShapeType() == CYLINDER_SHAPE_PROXYTYPE) {
    btVector3 length(0, 0, 0);
    length[RoundAxis(part)] = 1;
    const btScalar lengthAlong = length.dot(local);
    if (std::abs(lengthAlong) < across) {
      u = (length - local * lengthAlong).normalized();
      samples = 2;
    }
  }
  for (int k = 0; k < samples; ++k) {
    const btScalar angle = SIMD_2_PI * btScalar(k) / btScalar(samples);
    // The core's support, pushed out by the margin along the facing direction: a flat
    // face's corners then lie on its plane (a margin pushed along the tilted direction
    // lifts them off it, and a rounded body would stand on one arbitrary point).
    const btVector3 core = part.localGetSupportingVertexWithoutMargin(local * along +
                                                                      (u * btCos(angle) + v * btSin(angle)) * across);
    const btVector3 p = place(core + local * part.getMargin());
    if (side.count > 0 && p.distance2(side.points[side.count - 1]) < btScalar(1e-10)) continue;
    side.points[side.count++] = p;
  }
  if (side.count > 1 && side.points[0].distance2(side.points[side.count - 1]) < btScalar(1e-10)) --side.count;
  side.FindNormal(dir);
}

int ClipToFace(const Side& incident, const Side& reference, btVector3* out) {
  return ClipToFace(incident, reference, reference.normal, out);
}

int ClipToFace(const Side& incident, const Side& reference, const btVector3& along, btVector3* out) {
  btVector3 buffer[kMaxSide];
  int n = incident.count;
  std::copy(incident.points, incident.points + n, out);
  for (int i = 0; i < reference.count && n > 0; ++i) {
    const btVector3 outward = Outward(reference.points, reference.count, i, along);
    n = ClipByPlane(out, n, buffer, outward, outward.dot(reference.points[i]));
    std::copy(buffer, buffer + n, out);
  }
  return n;
}

bool OverTriangle(const btVector3& point, const btVector3* triangle, const btVector3& along, btScalar slack) {
  for (int i = 0; i < 3; ++i) {
    const btVector3 outward = Outward(triangle, 3, i, along);
    const btScalar length = outward.length();
    if (length > 0 && (point - triangle[i]).dot(outward) > slack * length) return false;
  }
  return true;
}

}  // namespace gh::phys
