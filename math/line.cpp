/*
 * Solves for the closest points of two infinite lines with the closed form over five dot products.
 * The distance and the intersection test both reuse that one solver.
 */
#include "math/line.h"

namespace gh {

void Linef::ClosestParameters(const Linef& other, float& sc, float& tc) const {
  Vec3f w0 = origin - other.origin;
  const Vec3f& u = delta;
  const Vec3f& v = other.delta;
  float a = u.Dot(u), b = u.Dot(v), c = v.Dot(v), p = u.Dot(w0), e = v.Dot(w0);
  // d = |u|²|v|² − (u·v)², which is zero for parallel deltas. For example, u = (1,0,0) and v =
  // (2,0,0) give a = 1, b = 2, c = 4, so d = 0.
  float d = a * c - b * b;
  if (d != 0) {
    sc = (b * e - c * p) / d;
    tc = (a * e - b * p) / d;
    return;
  }
  sc = 0;
  // When c is 0 the other line is a single point, so tc falls back to 0.
  tc = c != 0 ? e / c : 0;
}

float Linef::DistanceTo(const Linef& other) const {
  float sc, tc;
  ClosestParameters(other, sc, tc);
  Vec3f w0 = origin - other.origin;
  return (w0 + delta * sc - other.delta * tc).Length();
}

bool Linef::Intersects(const Linef& other, float tolerance, Vec3f& out) const {
  float sc, tc;
  ClosestParameters(other, sc, tc);
  if (tolerance != -1) {
    Vec3f w0 = origin - other.origin;
    float dist = (w0 + delta * sc - other.delta * tc).Length();
    // Both sides are squared, so a negative tolerance other than -1 behaves like its absolute
    // value.
    if (dist * dist >= tolerance * tolerance) return false;
  }
  out = origin + delta * sc;
  return true;
}

}  // namespace gh
