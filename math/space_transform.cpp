/*
 * Carries values between matrix spaces: points go through TransformPointInverted after one
 * inversion of `to`, directions multiply by the matrices without translation, normals are
 * directions normalised afterwards, and rotations travel as rotation matrices whose translation is
 * zeroed.
 */
#include "math/space_transform.h"

namespace gh {

Vec3f TransformPoint(const Vec3f& p, const Mat4f* from, const Mat4f* to) {
  if (!to) return TransformPointInverted(p, from, nullptr);
  Mat4f inv = to->Inverse();
  return TransformPointInverted(p, from, &inv);
}

Vec3f TransformVector(const Vec3f& v, const Mat4f* from, const Mat4f* to) {
  Vec3f r = v;
  if (from) r = from->TimesVector(r);
  if (to) r = to->Inverse().TimesVector(r);
  return r;
}

Vec3f TransformNormal(const Vec3f& n, const Mat4f* from, const Mat4f* to) {
  Vec3f r = TransformVector(n, from, to);
  return r.CanNormalize() ? r.Normalized() : r;
}

Quatf TransformQuat(const Quatf& q, const Mat4f* from, const Mat4f* to) {
  Quatf r = q;
  if (from) {
    Mat4f m = *from;
    // With the translation removed, composing with q's rotation matrix and reading the rotation
    // back gives q expressed in world space.
    m.tx = m.ty = m.tz = 0;
    r = m.Times(Mat4f::FromRotation(q)).Rotation();
  }
  if (!to) return r;
  Mat4f inv = to->Inverse();
  inv.tx = inv.ty = inv.tz = 0;
  // Only this path normalises; with `to` null the rotation read from `from` is returned as it is.
  return inv.Times(Mat4f::FromRotation(r)).Rotation().Normalized();
}

bool PointInsidePlanes(std::span<const Planef> planes, const Vec3f& p) {
  for (const Planef& plane : planes)
    if (!(plane.Distance(p) <= 0)) return false;
  return true;
}

}  // namespace gh
