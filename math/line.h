#pragma once
// Value line: origin + t·delta (t = 0 the origin, t = 1 the end point). The formulas of
// the TLine class.
#include "math/vector.h"

namespace gh {

struct Linef {
  Vec3f origin, delta;

  static Linef FromEndPoints(const Vec3f& a, const Vec3f& b) { return {a, b - a}; }
  Vec3f EndPoint() const { return origin + delta; }
  Vec3f Evaluate(float t) const { return origin + delta * t; }

  // Parameters of the closest points of two infinite lines: sc on this line, tc on the
  // other. Parallel lines (where the closed form divides by zero) take sc = 0 and the
  // other line's point closest to this origin, so the distance stays the true one.
  void ClosestParameters(const Linef& other, float& sc, float& tc) const;
  // Shortest distance between the two infinite lines.
  float DistanceTo(const Linef& other) const;
  // The point of this line closest to the other line. A tolerance of exactly -1 accepts
  // it unconditionally; otherwise it is accepted only when the lines come closer than
  // tolerance (so 0 never accepts). Returns whether out was written.
  bool Intersects(const Linef& other, float tolerance, Vec3f& out) const;
};

}  // namespace gh
