#pragma once
// Carrying points, directions, normals and rotations from the space of one matrix to the
// space of another. A null matrix stands for world space: `from` maps into world space,
// the affine inverse of `to` maps out of it. Only the xyz rows of the matrices are read.
#include <span>

#include "math/matrix.h"
#include "math/plane.h"
#include "math/quat.h"
#include "math/vector.h"

namespace gh {

Vec3f TransformPoint(const Vec3f& p, const Mat4f* from, const Mat4f* to);
// Translations never apply.
Vec3f TransformVector(const Vec3f& v, const Mat4f* from, const Mat4f* to);
// TransformVector, then normalised (a zero or NaN result is returned as it is).
Vec3f TransformNormal(const Vec3f& n, const Mat4f* from, const Mat4f* to);
Quatf TransformQuat(const Quatf& q, const Mat4f* from, const Mat4f* to);
// 1 when p is on no plane's positive side (an empty list gives 1).
bool PointInsidePlanes(std::span<const Planef> planes, const Vec3f& p);

// TransformPoint with the inverse of `to` already taken, for callers that carry many
// points between the same two spaces (box transforms).
inline Vec3f TransformPointInverted(const Vec3f& p, const Mat4f* from, const Mat4f* toInverse) {
  Vec3f r = p;
  if (from) r = from->TimesPoint(r);
  if (toInverse) r = toInverse->TimesPoint(r);
  return r;
}

}  // namespace gh
