/*
 * Exposes the value plane Planef to scripts. Each method copies the four fields with Value(),
 * calls the matching Planef operation and returns a number or a new object. Among these methods
 * only Invert writes this plane back, and TFace overrides it to keep its vertex order in step.
 */
#include "math/tplane.h"

#include "math/number_text.h"
#include "math/object_args.h"
#include "math/tline.h"
#include "math/tvec.h"

namespace gh {

Ref<TPlane> Plane(float nx, float ny, float nz, float d) { return New<TPlane>(Planef{nx, ny, nz, d}); }

std::string TPlane::ToString() {
  return "Plane(" + FormatFloat(nx) + "," + FormatFloat(ny) + "," + FormatFloat(nz) + "," + FormatFloat(d) + ")";
}

Ref<TPlane> TPlane::Copy() { return Plane(nx, ny, nz, d); }
int TPlane::MajorAxis() { return Value().MajorAxis(); }
Ref<TVec3> TPlane::SolveX(TVec3* p) { return Vec3From(Value().SolveX(Required(p).Value())); }
Ref<TVec3> TPlane::SolveY(TVec3* p) { return Vec3From(Value().SolveY(Required(p).Value())); }
Ref<TVec3> TPlane::SolveZ(TVec3* p) { return Vec3From(Value().SolveZ(Required(p).Value())); }

int TPlane::Invert() {
  Set(Value().Inverse());
  return 0;
}

Ref<TPlane> TPlane::Inverse() { return New<TPlane>(Value().Inverse()); }
Ref<TVec3> TPlane::Normal() { return Vec3(nx, ny, nz); }
Ref<TPlane> TPlane::Normalize() { return New<TPlane>(Value().Normalized()); }
float TPlane::t_IntersectLine(TLine* line) { return Value().IntersectLineParameter(Required(line).Value()); }

int TPlane::IntersectsRay(TVec3* p0, TVec3* p1, TVec3* out) {
  Vec3f hit;
  // On a miss, out is not touched and keeps its previous value. Check the returned 0 before
  // reading it.
  if (!Value().IntersectsSegment(Required(p0).Value(), Required(p1).Value(), hit)) return 0;
  if (out) out->Set(hit);
  return 1;
}

// Returns a new vector on every call. Unlike TLine::Intersects, there is no Null answer here.
Ref<TVec3> TPlane::IntersectsLine(TLine* line) { return New<TVec3>(Value().IntersectLine(Required(line).Value())); }
float TPlane::DistanceToPoint(TVec3* p) { return Value().Distance(Required(p).Value()); }

Ref<TPlane> TPlane::FromPointNormal(TVec3* point, TVec3* normal, TPlane* result) {
  // Writes into result when one is given. FromTriangle and Ground, by contrast, build a new plane
  // on every call.
  return WriteResult(result, Planef::FromPointNormal(Required(point).Value(), Required(normal).Value()));
}

Ref<TPlane> TPlane::FromTriangle(TVec3* a, TVec3* b, TVec3* c) {
  return New<TPlane>(Planef::FromTriangle(Required(a).Value(), Required(b).Value(), Required(c).Value()));
}

Ref<TPlane> TPlane::Ground() { return New<TPlane>(Planef::Ground()); }

}  // namespace gh
