/*
 * Implements the script box's methods by copying its fields into an AABBf, running the value box's
 * operation on it and, for operations that change the box, writing the result back through Set,
 * which tells the watcher. Queries read Value() only and notify nobody. Object arguments go
 * through Required before their values are read, and tests return 1 or 0 for the script side.
 */
#include "math/taabb.h"

#include "math/number_text.h"
#include "math/object_args.h"
#include "math/tmat.h"
#include "math/tplane.h"
#include "math/tvec.h"

namespace gh {

namespace {
// The watcher of a box that several owners share: nobody is told.
class NobodyWatches final : public BoxWatcher {
public:
  void BoxChanged() override {}
};
// constinit gives the watcher constant initialisation, so kSharedWatch never points at an
// unconstructed object, whatever order the dynamic initialisers run in.
constinit NobodyWatches nobodyWatches;
}  // namespace

BoxWatcher* const TAABB::kSharedWatch = &nobodyWatches;

std::string TAABB::ToString() {
  auto three = [](float a, float b, float c) {
    return FormatFloat(a) + ", " + FormatFloat(b) + ", " + FormatFloat(c);
  };
  return "Min: " + three(x0, y0, z0) + "\r\nMax: " + three(x1, y1, z1) + "\r\nCenter: " + three(cx, cy, cz) +
         "\r\nSize: " + three(w, h, d) + "\nRadius: " + FormatFloat(radius);
}

namespace {
// Applies an in-place operation of the value box to the object.
template <class F>
int Modify(TAABB& box, F f) {
  // Working on a copy means the fields are written, and the watcher told, once through Set,
  // however many fields the operation changes.
  AABBf b = box.Value();
  f(b);
  box.Set(b);
  return 0;
}
}  // namespace

int TAABB::Reset() {
  return Modify(*this, [](AABBf& b) { b.Reset(); });
}

float TAABB::DistanceToPoint(TVec3* p, float r) { return Value().DistanceToPoint(Required(p).Value(), r); }

int TAABB::Add(TAABB* b) {
  // other is a copy taken before Modify, so passing this box as b adds its unchanged extent.
  AABBf other = Required(b).Value();
  return Modify(*this, [&other](AABBf& box) { box.Add(other); });
}

Ref<TAABB> TAABB::TForm(TMat4* from, TMat4* to, TAABB* result) {
  // Matrices are copied only when given, so a Null argument becomes a null pointer, the world
  // space of Transformed.
  Mat4f f, t;
  if (from) f = from->Value();
  if (to) t = to->Value();
  return WriteResult(result, Value().Transformed(from ? &f : nullptr, to ? &t : nullptr));
}

int TAABB::Update() {
  return Modify(*this, [](AABBf& b) { b.Update(); });
}

int TAABB::IsOnEdge(TAABB* b) { return Value().IsOnEdge(Required(b).Value()) ? 1 : 0; }
int TAABB::IntersectsPoint(TVec3* p, float r) { return Value().IntersectsPoint(Required(p).Value(), r) ? 1 : 0; }
int TAABB::Contains(TAABB* b) { return Value().Contains(Required(b).Value()) ? 1 : 0; }
int TAABB::IntersectsAABB(TAABB* b, float t) { return Value().IntersectsAABB(Required(b).Value(), t) ? 1 : 0; }
int TAABB::Intersects(TAABB* b, float t) { return Value().Intersects(Required(b).Value(), t) ? 1 : 0; }
// points holds count × 3 floats, x, y, z per point.
Ref<TAABB> TAABB::FromCloud(int count, const float* points) { return New<TAABB>(AABBf::FromCloud(count, points)); }

int TAABB::UpdateRadius() {
  return Modify(*this, [](AABBf& b) { b.UpdateRadius(); });
}

// Each call builds a new vector from the fields; Center gives the centre as of the last update.
Ref<TVec3> TAABB::MinExtent() { return Vec3(x0, y0, z0); }
Ref<TVec3> TAABB::MaxExtent() { return Vec3(x1, y1, z1); }
Ref<TVec3> TAABB::Center() { return Vec3(cx, cy, cz); }
Ref<TAABB> TAABB::Copy() { return New<TAABB>(Value()); }
// Passes the value box's −1, 0 or 1 through unchanged, unlike the 0/1 tests.
int TAABB::IntersectsPlane(TPlane* p) { return Value().IntersectsPlane(Required(p).Value()); }
int TAABB::IntersectsRay(TVec3* p0, TVec3* p1) {
  return Value().IntersectsRay(Required(p0).Value(), Required(p1).Value()) ? 1 : 0;
}

}  // namespace gh
