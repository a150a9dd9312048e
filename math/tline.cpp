/*
 * Exposes the value line Linef to scripts. Each method rebuilds a Linef from the six stored floats
 * through Value(), runs the value operation and wraps the answer in a new TLine or TVec3, so a
 * field changed by a script is seen by the next call.
 */
#include "math/tline.h"

#include "math/number_text.h"
#include "math/object_args.h"
#include "math/tvec.h"

namespace gh {

Ref<TLine> Line(float x, float y, float z, float dx, float dy, float dz) {
  return New<TLine>(Linef{{x, y, z}, {dx, dy, dz}});
}

std::string TLine::ToString() {
  return "Line(" + FormatFloat(x) + "," + FormatFloat(y) + "," + FormatFloat(z) + "," + FormatFloat(dx) + "," +
         FormatFloat(dy) + "," + FormatFloat(dz) + ")";
}

Ref<TLine> TLine::Copy() { return Line(x, y, z, dx, dy, dz); }
Ref<TVec3> TLine::Origin() { return Vec3(x, y, z); }
Ref<TVec3> TLine::Delta() { return Vec3(dx, dy, dz); }
Ref<TVec3> TLine::EndPoint() { return New<TVec3>(Value().EndPoint()); }
Ref<TVec3> TLine::Evaluate(float t) { return New<TVec3>(Value().Evaluate(t)); }
float TLine::DistanceTo(TLine* line) { return Value().DistanceTo(Required(line).Value()); }

Ref<TVec3> TLine::Intersects(TLine* line, float tolerance) {
  Vec3f p;
  // p is read only after a hit. A miss returns Null, so callers must test the result before using
  // it.
  if (!Value().Intersects(Required(line).Value(), tolerance, p)) return nullptr;
  return New<TVec3>(p);
}

Ref<TLine> TLine::FromEndPoints(TVec3* a, TVec3* b) {
  return New<TLine>(Linef::FromEndPoints(Required(a).Value(), Required(b).Value()));
}

}  // namespace gh
