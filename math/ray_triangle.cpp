/*
 * Tests a segment against a triangle by solving for the barycentric coordinates u and v across the
 * triangle's edges, then finding the crossing parameter along p0–p1 from the triangle's plane.
 */
#include "math/ray_triangle.h"

namespace gh {

bool RayTriangleIntersect(const Vec3f& p0, const Vec3f& p1, const Vec3f& c0, const Vec3f& c1, const Vec3f& c2,
                          float tolerance, Vec3f& out) {
  Vec3f dir = p1 - p0, e1 = c1 - c0, e2 = c2 - c0;
  Vec3f pv = dir.Cross(e2);
  float det = e1.Dot(pv);
  if (-0.00001f < det && det < 0.00001f) return false;  // parallel to the triangle
  float inv = 1 / det;
  Vec3f tv = p0 - c0;
  float u = tv.Dot(pv) * inv;
  if (u < -tolerance || u > 1 + tolerance) return false;
  Vec3f qv = tv.Cross(e1);
  float v = dir.Dot(qv) * inv;
  if (v < -tolerance || u + v > 1 + tolerance) return false;
  Vec3f nrm = e1.Cross(e2);
  // t is 0 at p0 and 1 at p1, taken from the plane normal e1 × e2 rather than from the barycentric
  // solve.
  float t = nrm.Dot(c0 - p0) / nrm.Dot(dir);
  if (!(t >= 0 && t <= 1)) return false;  // outside the segment, or NaN input
  out = p0 + dir * t;
  return true;
}

}  // namespace gh
