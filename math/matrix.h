#pragma once
// Value matrices, the formulas of TMat3 and TMat4.
//
// Mat4f holds sixteen floats in the order ix iy iz iw, jx jy jz jw, kx ky kz kw,
// tx ty tz tw: rows i, j, k are the images of the x, y and z axes and t is the
// translation, which is exactly OpenGL's column-major array (data() goes to GL and the
// physics library unchanged). A point maps to x·i + y·j + z·k + t. A.Times(B) applies B
// first, then A. Projections look along +z (left-handed). A default Mat4f is all zeros,
// like a new TMat4; Identity() gives the identity.
#include "math/line.h"
#include "math/plane.h"
#include "math/quat.h"
#include "math/vector.h"

namespace gh {

struct Mat4f;

struct Mat3f {
  float ix = 0, iy = 0, iz = 0;
  float jx = 0, jy = 0, jz = 0;
  float kx = 0, ky = 0, kz = 0;

  friend bool operator==(const Mat3f&, const Mat3f&) = default;
  // Rows (i, 0), (j, 0), (k, 0), (0, 0, 0, 1).
  Mat4f ToMat4() const;
};

struct Mat4f {
  float ix = 0, iy = 0, iz = 0, iw = 0;
  float jx = 0, jy = 0, jz = 0, jw = 0;
  float kx = 0, ky = 0, kz = 0, kw = 0;
  float tx = 0, ty = 0, tz = 0, tw = 0;

  friend bool operator==(const Mat4f&, const Mat4f&) = default;
  const float* data() const { return &ix; }
  float* data() { return &ix; }

  static Mat4f Identity();
  void LoadIdentity() { *this = Identity(); }

  Vec3f I() const { return {ix, iy, iz}; }
  Vec3f J() const { return {jx, jy, jz}; }
  Vec3f K() const { return {kx, ky, kz}; }
  Vec3f Translation() const { return {tx, ty, tz}; }
  // Row n (0..3 = i, j, k, t) with all four components; n must be in range.
  Vec4f Row(int n) const;
  Mat3f ToMat3() const { return {ix, iy, iz, jx, jy, jz, kx, ky, kz}; }
  // Lengths of the axis rows (xyz parts).
  Vec3f Scale() const { return {I().Length(), J().Length(), K().Length()}; }
  // Determinant of the 3x3 part.
  float Determinant() const;

  // The full 4x4 product this·b (b applied first).
  Mat4f Times(const Mat4f& b) const;
  Vec3f TimesPoint(const Vec3f& p) const;
  Vec3f TimesVector(const Vec3f& v) const;
  // Inverse-transpose of the 3x3 part applied to n; not normalised.
  Vec3f TimesNormal(const Vec3f& n) const;
  Planef TimesPlane(const Planef& p) const;
  Linef TimesLine(const Linef& l) const;

  // Affine inverse (w column taken as (0, 0, 0, 1)). A singular 3x3 part gives
  // infinite or NaN entries.
  Mat4f Inverse() const;
  // Inverse for an orthonormal 3x3 part: transpose plus translation.
  Mat4f MyInverse() const;
  Mat4f Transpose() const;
  // The 3x3 cofactor matrix; every other entry 0.
  Mat4f Cofactor() const;
  // In place: axis rows divided by their lengths (a zero row is kept), w column
  // (0, 0, 0, 1), translation kept.
  void SelfNormalize();
  // Axis rows normalised by the vector rule (a zero or NaN row becomes zero).
  Mat4f Normalized() const;

  // The rotation with the scale removed.
  Quatf Rotation() const;
  // The quaternion of the 3x3 part as it stands (scale not removed).
  Quatf Rotation2() const;

  // Writers: each sets only the entries it names and keeps the rest.
  void WriteRotation3x3(const Quatf& q);
  void WriteYaw(float a);
  void WritePitch(float a);
  void WriteRoll(float a);
  // 3x3 from q, t = 0, tw = 1.
  void MakeRotation(const Quatf& q);
  void MakeScale(const Vec3f& s);
  void MakeTranslation(const Vec3f& v);
  void MakeTransRotScale(const Vec3f& p, const Quatf& q, const Vec3f& s);

  static Mat4f FromTranslation(const Vec3f& v);
  static Mat4f FromScale(const Vec3f& s);
  static Mat4f FromUniformScale(float f);
  static Mat4f FromRotation(const Quatf& q);
  // Scale first, then rotation, then translation.
  static Mat4f FromTransRotScale(const Vec3f& p, const Quatf& q, const Vec3f& s);
  static Mat4f FromYaw(float a);
  static Mat4f FromPitch(float a);
  static Mat4f FromRoll(float a);
  // Yaw·Pitch·Roll, leaving out factors whose angle is exactly 0: roll applies first.
  static Mat4f FromYawPitchRoll(float yaw, float pitch, float roll);
  // Writes rows k = dir, i = up × k, j = k × i (all normalised; up (0, 1, 0) when null)
  // and tw = 1 into base, keeping its other entries.
  static Mat4f FromDirection(const Vec3f& dir, const Vec3f* up, Mat4f base);
  static Mat4f FromDirection(const Vec3f& dir, const Vec3f* up) { return FromDirection(dir, up, Mat4f{}); }
  // A rotation whose chosen axis (1 = i, 2 = j, anything else = k) points along dir.
  static Mat4f FromDir(const Vec3f& dir, int axis);
  static Mat4f FromOrtho(float l, float r, float b, float t, float n, float f);
  // Depth −1 at the near plane, +1 at the far plane; tw = 0.
  static Mat4f FromFrustum(float l, float r, float b, float t, float n, float f);
  // Depth 0 at the near plane, tending to 1 − 0.001 at infinity.
  static Mat4f FromInfiniteFrustum(float l, float r, float b, float t, float n);

  // A(1 − t) + Bt over the 3x3 part and translation, w column (0, 0, 0, 1).
  static Mat4f Interpolate(const Mat4f& a, const Mat4f& b, float t);
};

// Affine product a·b into out: rows i, j, k (xyz) and t (xyz, tw = 1). Reads no w entry
// of a or b and leaves out.iw, jw, kw as they were.
void MultiplyAffine(const Mat4f& a, const Mat4f& b, Mat4f& out);

}  // namespace gh
