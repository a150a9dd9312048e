/*
 * Implements the AABBf operations: corner building (SetCorners, Extend, Add), derived fields
 * through Update, and the containment, overlap, plane and segment tests. The builders change only
 * the corners, so Update must run before the centre, size or radius are read. Transformed and
 * FromCloud return boxes that are already updated.
 */
#include "math/box.h"

#include <cmath>
#include <utility>

#include "math/fast_math.h"
#include "math/scalar.h"
#include "math/space_transform.h"

namespace gh {

void AABBf::Reset() {
  // The radius is saved and restored because assigning a default box would zero it too.
  float r = radius;
  *this = AABBf{};
  radius = r;
}

void AABBf::Add(const AABBf& b) {
  x0 = b.x0 < x0 ? b.x0 : x0;
  y0 = b.y0 < y0 ? b.y0 : y0;
  z0 = b.z0 < z0 ? b.z0 : z0;
  x1 = b.x1 > x1 ? b.x1 : x1;
  y1 = b.y1 > y1 ? b.y1 : y1;
  z1 = b.z1 > z1 ? b.z1 : z1;
}

void AABBf::SetCorners(const Vec3f& p) {
  x0 = x1 = p.x;
  y0 = y1 = p.y;
  z0 = z1 = p.z;
}

void AABBf::Extend(const Vec3f& p) {
  if (p.x < x0) x0 = p.x;
  if (p.y < y0) y0 = p.y;
  if (p.z < z0) z0 = p.z;
  if (p.x > x1) x1 = p.x;
  if (p.y > y1) y1 = p.y;
  if (p.z > z1) z1 = p.z;
}

void AABBf::Update() {
  w = x1 - x0;
  h = y1 - y0;
  d = z1 - z0;
  // The centre is the minimum plus half the size: a box from x = 2 to x = 6 gets w = 4 and cx = 4.
  cx = x0 + 0.5f * w;
  cy = y0 + 0.5f * h;
  cz = z0 + 0.5f * d;
  UpdateRadius();
}

void AABBf::UpdateRadius() {
  float hw = 0.5f * w, hh = 0.5f * h, hd = 0.5f * d;
  // fast_sqrt makes the radius approximate; a 2 by 2 by 2 box gets roughly sqrt(3), not exactly.
  radius = fast_sqrt(hw * hw + hh * hh + hd * hd);
}

bool AABBf::IsOnEdge(const AABBf& b) const {
  return b.x0 == x0 || b.y0 == y0 || b.z0 == z0 || b.x1 == x1 || b.y1 == y1 || b.z1 == z1;
}

bool AABBf::IntersectsPoint(const Vec3f& p, float r) const {
  return x0 - r <= p.x && p.x <= x1 + r && y0 - r <= p.y && p.y <= y1 + r && z0 - r <= p.z && p.z <= z1 + r;
}

bool AABBf::Contains(const AABBf& b) const {
  return b.x0 >= x0 && b.y0 >= y0 && b.z0 >= z0 && b.x1 <= x1 && b.y1 <= y1 && b.z1 <= z1;
}

bool AABBf::IntersectsAABB(const AABBf& b, float t) const {
  return !(b.x0 > x1 + t || b.y0 > y1 + t || b.z0 > z1 + t || b.x1 < x0 - t || b.y1 < y0 - t || b.z1 < z0 - t);
}

// The margin t is taken off the far faces. With t = 0, boxes that only touch intersect. With t =
// 1, boxes [0,2] and [1.5,3] on x overlap by 0.5 and do not intersect, since 1.5 > 2 - 1.
bool AABBf::Intersects(const AABBf& b, float t) const {
  return !(x0 > b.x1 - t || y0 > b.y1 - t || z0 > b.z1 - t || b.x0 > x1 - t || b.y0 > y1 - t || b.z0 > z1 - t);
}

float AABBf::DistanceToPoint(const Vec3f& p, float r) const {
  if (IntersectsPoint(p, r)) return 0;
  // Per-axis distance from the point to the ungrown box: 0 on an axis where the point lies within
  // the slab.
  auto gap = [](float v, float lo, float hi) { return v < lo ? lo - v : (v > hi ? v - hi : 0.0f); };
  float ex = gap(p.x, x0, x1), ey = gap(p.y, y0, y1), ez = gap(p.z, z0, z1);
  // The radius is subtracted after the Euclidean gap. Example: point (5,0,0), box [0,1] on every
  // axis, r = 1 gives gaps 4, 0, 0, so the result is 4 - 1 = 3.
  return Max(0, std::sqrt(ex * ex + ey * ey + ez * ez) - r);
}

int AABBf::IntersectsPlane(const Planef& p) const {
  const Vec3f corners[8] = {{x0, y0, z0}, {x1, y0, z0}, {x0, y1, z0}, {x0, y0, z1},
                            {x1, y1, z1}, {x0, y1, z1}, {x1, y0, z1}, {x1, y1, z0}};
  bool positive = false, negative = false;
  // Stops at the first pair of corners on opposite sides. A corner exactly on the plane (s == 0)
  // sets neither flag, so a box lying wholly on the plane returns 0.
  for (const Vec3f& c : corners) {
    float s = p.Distance(c);
    if (s > 0) positive = true;
    if (s < 0) negative = true;
    if (positive && negative) return 0;
  }
  return positive ? 1 : (negative ? -1 : 0);
}

namespace {
// The parameter interval of one slab along the line through p0 and p1, measured along
// p0 − p1. A segment that does not move along this axis (lies within the slab, as the
// early rejection has made sure) passes it whole; the closed form would give 0·∞ = NaN
// for such a segment lying exactly on a face.
void Slab(float p0, float p1, float lo, float hi, float& t0, float& t1) {
  if (p0 == p1) {
    t0 = -INFINITY;
    t1 = INFINITY;
    return;
  }
  // a is the reciprocal of the step along this axis, and the swap keeps t0 <= t1 when a is
  // negative. Example: p0 = 0, p1 = 4, slab [1,2] gives a = -0.25, t0 = -0.25 and t1 = -0.5,
  // swapped to -0.5 and -0.25.
  float a = 1 / (p0 - p1);
  t0 = a * (lo - p0);
  t1 = a * (hi - p0);
  if (a < 0) std::swap(t0, t1);
}
}  // namespace

bool AABBf::IntersectsRay(const Vec3f& p0, const Vec3f& p1) const {
  // Both ends beyond the same face: the segment misses even where its line would not.
  if ((p0.x > x1 && p1.x > x1) || (p0.y > y1 && p1.y > y1) || (p0.z > z1 && p1.z > z1) || (p0.x < x0 && p1.x < x0) ||
      (p0.y < y0 && p1.y < y0) || (p0.z < z0 && p1.z < z0))
    return false;
  // The slab intervals cover the whole line, not clipped to the segment's ends; x and y are
  // compared first so that a miss there skips the z slab.
  float tx0, tx1, ty0, ty1, tz0, tz1;
  Slab(p0.x, p1.x, x0, x1, tx0, tx1);
  Slab(p0.y, p1.y, y0, y1, ty0, ty1);
  if (tx0 > ty1 || tx1 < ty0) return false;
  Slab(p0.z, p1.z, z0, z1, tz0, tz1);
  // The intervals meet where the latest entry is at or before the earliest exit.
  return Max(tx0, ty0) <= tz1 && tz0 <= Min(tx1, ty1);
}

AABBf AABBf::Transformed(const Mat4f* from, const Mat4f* to) const {
  Mat4f inv;
  // The inverse of `to` is computed once rather than per corner; with `to` null the pointer stays
  // null.
  const Mat4f* toInverse = nullptr;
  if (to) {
    inv = to->Inverse();
    toInverse = &inv;
  }
  const Vec3f corners[8] = {{x0, y0, z0}, {x0, y0, z1}, {x0, y1, z0}, {x1, y0, z0},
                            {x1, y1, z0}, {x0, y1, z1}, {x1, y0, z1}, {x1, y1, z1}};
  AABBf r;
  // The first corner seeds both box corners, so the default origin never leaks into the result.
  r.SetCorners(TransformPointInverted(corners[0], from, toInverse));
  for (int n = 1; n < 8; ++n) r.Extend(TransformPointInverted(corners[n], from, toInverse));
  r.Update();
  return r;
}

AABBf AABBf::FromCloud(int count, const float* points) {
  AABBf r;
  if (count > 0) {
    r.SetCorners({points[0], points[1], points[2]});
    for (int n = 1; n < count; ++n) {
      // Points are packed as x, y, z; the offset is computed in size_t so that 3 * n is not int
      // arithmetic.
      const float* p = points + 3 * size_t(n);
      r.Extend({p[0], p[1], p[2]});
    }
  }
  // Update runs even when count <= 0, so the derived fields are always current.
  r.Update();
  return r;
}

}  // namespace gh
