/*
 * Implements the plane formulas that are not inline: normalising, finding the normal's dominant
 * axis, crossing lines and segments, and building a plane from a point and normal or from a
 * triangle, where FromTriangle computes a unit normal and hands it to FromPointNormal.
 */
#include "math/plane.h"

#include <cmath>

namespace gh {

Planef Planef::Normalized() const {
  // Scaling d by the same factor keeps the same set of points but makes Distance a true Euclidean
  // distance.
  float k = 1 / std::sqrt(nx * nx + ny * ny + nz * nz);
  return {k * nx, k * ny, k * nz, k * d};
}

int Planef::MajorAxis() const {
  float ax = std::fabs(nx), ay = std::fabs(ny), az = std::fabs(nz);
  if (ax > ay && ax > az) return 0;
  return ay > az ? 1 : 2;
}

float Planef::IntersectLineParameter(const Linef& line) const {
  // Solves n·(origin + t·delta) + d = 0 for t; for Ground, origin (0, 2, 0) and delta (0, −1, 0)
  // give t = −2 / −1 = 2, the point (0, 0, 0).
  return -Distance(line.origin) / Normal().Dot(line.delta);
}

Vec3f Planef::IntersectLine(const Linef& line) const {
  Vec3f n = Normal();
  // k is minus the line parameter of IntersectLineParameter, hence the subtraction below.
  float k = (n.Dot(line.origin) + d) / n.Dot(line.delta);
  return line.origin - line.delta * k;
}

bool Planef::IntersectsSegment(const Vec3f& p0, const Vec3f& p1, Vec3f& hit) const {
  Vec3f s = p1 - p0;
  Vec3f n = Normal();
  float a = n.Dot(s);
  if (std::fabs(a) < 0.0001f) return false;
  // Example: Ground, p0 (0, 1, 0), p1 (0, −1, 0): a = −2, t = −1 / −2 = 0.5, hit (0, 0, 0).
  float t = -(n.Dot(p0) + d) / a;
  if (!(t >= 0 && t <= 1)) return false;  // also refuses NaN from NaN input
  hit = p0 + s * t;
  return true;
}

Planef Planef::FromPointNormal(const Vec3f& point, const Vec3f& normal) {
  // d is chosen so that Distance(point) is 0.
  return {normal.x, normal.y, normal.z, -point.Dot(normal)};
}

Planef Planef::FromTriangle(const Vec3f& a, const Vec3f& b, const Vec3f& c) {
  Vec3f n = (c - b).Cross(a - b).Normalized();
  return FromPointNormal(b, n);
}

}  // namespace gh
