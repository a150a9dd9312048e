#pragma once
// Value axis-aligned box, the formulas of TAABB: thirteen floats (minimum corner, maximum
// corner, centre, size, radius). The corners are the data; centre, size and radius are
// derived and only current after Update(). The box is closed: its faces are inside.
#include "math/matrix.h"
#include "math/plane.h"
#include "math/vector.h"

namespace gh {

struct AABBf {
  float x0 = 0, y0 = 0, z0 = 0;
  float x1 = 0, y1 = 0, z1 = 0;
  float cx = 0, cy = 0, cz = 0;
  float w = 0, h = 0, d = 0;
  float radius = 0;

  friend bool operator==(const AABBf&, const AABBf&) = default;

  Vec3f MinExtent() const { return {x0, y0, z0}; }
  Vec3f MaxExtent() const { return {x1, y1, z1}; }
  Vec3f Center() const { return {cx, cy, cz}; }

  // Zeroes everything but the radius.
  void Reset();
  // Grows the corners to include b; derived fields untouched.
  void Add(const AABBf& b);
  // Both corners at p (the first point of a cloud), then Extend for the others.
  void SetCorners(const Vec3f& p);
  // Lowers a minimum where p is strictly smaller, raises a maximum where strictly larger.
  void Extend(const Vec3f& p);
  // Size and centre from the corners, then the radius.
  void Update();
  // Half the diagonal by the bit-pattern square root (about -2.2%..+4.5%).
  void UpdateRadius();

  // 1 when a face plane coincides exactly.
  bool IsOnEdge(const AABBf& b) const;
  // Point inside the box grown by r.
  bool IntersectsPoint(const Vec3f& p, float r) const;
  bool Contains(const AABBf& b) const;
  // Overlap with this box grown by t on every side.
  bool IntersectsAABB(const AABBf& b, float t) const;
  // Overlap by at least t on every axis (t shrinks instead of growing).
  bool Intersects(const AABBf& b, float t) const;
  // 0 inside the box grown by r, else the distance to the box less r (at least 0).
  float DistanceToPoint(const Vec3f& p, float r) const;
  // 1 wholly on the positive side (touching counts), -1 wholly negative, 0 straddling.
  int IntersectsPlane(const Planef& p) const;
  // Whether the closed segment p0–p1 touches the box.
  bool IntersectsRay(const Vec3f& p0, const Vec3f& p1) const;

  // The box of the eight corners carried from the space of `from` to the space of `to`
  // (null = world space), updated.
  AABBf Transformed(const Mat4f* from, const Mat4f* to) const;
  // count points of three floats; count <= 0 gives the zero box (updated).
  static AABBf FromCloud(int count, const float* points);
};

}  // namespace gh
