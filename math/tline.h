#pragma once
// TLine: origin (x, y, z) and delta (dx, dy, dz), the set origin + t·delta. Engine-only
// (not visible to scripts); the value form is Linef of math/line.h.
#include <string>

#include "math/line.h"
#include "platform/object.h"

namespace gh {

class TVec3;

class TLine : public Object {
  GH_OBJECT(TLine, Object)
public:
  float x = 0, y = 0, z = 0;
  float dx = 0, dy = 0, dz = 0;

  TLine() = default;
  explicit TLine(const Linef& l)
      : x(l.origin.x), y(l.origin.y), z(l.origin.z), dx(l.delta.x), dy(l.delta.y), dz(l.delta.z) {}
  Linef Value() const { return {{x, y, z}, {dx, dy, dz}}; }

  // "Line(x,y,z,dx,dy,dz)".
  std::string ToString() override;
  virtual Ref<TLine> Copy();
  virtual Ref<TVec3> Origin();
  virtual Ref<TVec3> Delta();
  virtual Ref<TVec3> EndPoint();
  virtual Ref<TVec3> Evaluate(float t);
  // Shortest distance between the two infinite lines.
  virtual float DistanceTo(TLine* line);
  // The point of this line closest to the other, or Null when the lines do not come
  // closer than tolerance (-1: always the point; 0: always Null).
  virtual Ref<TVec3> Intersects(TLine* line, float tolerance);
  static Ref<TLine> FromEndPoints(TVec3* a, TVec3* b);
};

Ref<TLine> Line(float x, float y, float z, float dx, float dy, float dz);

}  // namespace gh
