/*
 * Adapts the value space transforms to script objects. Each function reads its input with Value(),
 * turns the from and to matrices into optional values through WithMatrices, runs the value
 * transform, then returns the answer or writes it into result. PointInsidePlanes tests one point
 * against a list of planes.
 */
#include "math/tspace_transform.h"

#include "math/object_args.h"
#include "math/space_transform.h"
#include "math/tmat.h"
#include "math/tplane.h"
#include "math/tquat.h"
#include "math/tvec.h"

namespace gh {

namespace {
// Calls a value transform with the matrices' values (null for Null).
template <class F>
auto WithMatrices(TMat4* from, TMat4* to, F f) {
  // The values live in locals so the pointers passed to f stay valid for the whole call. Null
  // becomes a null pointer, meaning world space.
  Mat4f fm, tm;
  if (from) fm = from->Value();
  if (to) tm = to->Value();
  return f(from ? &fm : nullptr, to ? &tm : nullptr);
}
}  // namespace

Ref<TVec3> TransformPoint(TVec3* p, TMat4* from, TMat4* to, TVec3* result) {
  // The input is read before WriteResult, so result may be p itself.
  Vec3f v = Required(p).Value();
  return WriteResult(result, WithMatrices(from, to,
                                          [&v](const Mat4f* f, const Mat4f* t) { return TransformPoint(v, f, t); }));
}

Ref<TVec3> TransformVector(TVec3* v, TMat4* from, TMat4* to, TVec3* result) {
  Vec3f d = Required(v).Value();
  return WriteResult(result, WithMatrices(from, to,
                                          [&d](const Mat4f* f, const Mat4f* t) { return TransformVector(d, f, t); }));
}

Ref<TVec3> TransformNormal(TVec3* n, TMat4* from, TMat4* to, TVec3* result) {
  Vec3f d = Required(n).Value();
  return WriteResult(result, WithMatrices(from, to,
                                          [&d](const Mat4f* f, const Mat4f* t) { return TransformNormal(d, f, t); }));
}

Ref<TQuat> TransformQuat(TQuat* q, TMat4* from, TMat4* to) {
  Quatf r = Required(q).Value();
  return New<TQuat>(WithMatrices(from, to, [&r](const Mat4f* f, const Mat4f* t) { return TransformQuat(r, f, t); }));
}

int PointInsidePlanes(const std::vector<Ref<TPlane>>& planes, TVec3* p) {
  Vec3f v = Required(p).Value();
  for (const Ref<TPlane>& plane : planes)
    if (plane && !(plane->Value().Distance(v) <= 0)) return 0;
  return 1;
}

}  // namespace gh
