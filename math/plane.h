#pragma once
// Value plane: the points p with nx·p.x + ny·p.y + nz·p.z + d = 0; the positive side is
// the one the normal points to, and points on the plane are on neither side. The normal
// need not be unit length (Distance is then scaled by it). The formulas of TPlane.
#include "math/line.h"
#include "math/vector.h"

namespace gh {

struct Planef {
  float nx = 0, ny = 0, nz = 0, d = 0;

  friend bool operator==(const Planef&, const Planef&) = default;

  Vec3f Normal() const { return {nx, ny, nz}; }
  // Signed n·p + d.
  float Distance(const Vec3f& p) const { return nx * p.x + ny * p.y + nz * p.z + d; }
  Planef Inverse() const { return {-nx, -ny, -nz, -d}; }
  // Scales to a unit normal (no zero test).
  Planef Normalized() const;
  // 0, 1 or 2 for the normal's largest axis; ties go to the later axis.
  int MajorAxis() const;
  // The point of the plane that keeps p's other two coordinates.
  Vec3f SolveX(const Vec3f& p) const { return {-(ny * p.y + nz * p.z + d) / nx, p.y, p.z}; }
  Vec3f SolveY(const Vec3f& p) const { return {p.x, -(nx * p.x + nz * p.z + d) / ny, p.z}; }
  Vec3f SolveZ(const Vec3f& p) const { return {p.x, p.y, -(nx * p.x + ny * p.y + d) / nz}; }
  // Line parameter of the crossing point.
  float IntersectLineParameter(const Linef& line) const;
  // The crossing point of the infinite line.
  Vec3f IntersectLine(const Linef& line) const;
  // The segment p0–p1 against the plane: a hit at either end counts, a segment (nearly)
  // parallel to the plane never hits. Writes the point into hit on a hit.
  bool IntersectsSegment(const Vec3f& p0, const Vec3f& p1, Vec3f& hit) const;

  static Planef FromPointNormal(const Vec3f& point, const Vec3f& normal);
  // Normal = normalised (c − b) × (a − b) through b; a degenerate triangle gives the
  // zero normal.
  static Planef FromTriangle(const Vec3f& a, const Vec3f& b, const Vec3f& c);
  // y = 0, normal +y.
  static Planef Ground() { return {0, 1, 0, 0}; }
};

}  // namespace gh
