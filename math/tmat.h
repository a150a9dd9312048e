#pragma once
// Script-visible matrices TMat3 and TMat4 over the value matrices of math/matrix.h (see
// there for the layout: rows i, j, k, t, OpenGL column-major, A.Times(B) applies B
// first). A new TMat4 is all zeros, not the identity. Operations with a result argument
// write into it (a new matrix when Null) and return it; results may alias the operands.
#include <string>

#include "math/matrix.h"
#include "platform/object.h"

namespace gh {

class TLine;
class TMat4;
class TPlane;
class TQuat;
class TVec3;
class TVec4;

class TMat3 : public Object {
  GH_OBJECT(TMat3, Object)
public:
  float ix = 0, iy = 0, iz = 0;
  float jx = 0, jy = 0, jz = 0;
  float kx = 0, ky = 0, kz = 0;

  TMat3() = default;
  explicit TMat3(const Mat3f& m);
  Mat3f Value() const { return {ix, iy, iz, jx, jy, jz, kx, ky, kz}; }

  // "Mat4{" (sic, also for this 3x3 class), then each row with a comma after every value.
  std::string ToString() override;
  virtual Ref<TMat4> ToMat4();
};

class TMat4 : public Object {
  GH_OBJECT(TMat4, Object)
public:
  float ix = 0, iy = 0, iz = 0, iw = 0;
  float jx = 0, jy = 0, jz = 0, jw = 0;
  float kx = 0, ky = 0, kz = 0, kw = 0;
  float tx = 0, ty = 0, tz = 0, tw = 0;

  TMat4() = default;
  explicit TMat4(const Mat4f& m) { Set(m); }
  // Inline: every entity's matrix is read and written through these.
  Mat4f Value() const {
    Mat4f m;
    m.ix = ix, m.iy = iy, m.iz = iz, m.iw = iw;
    m.jx = jx, m.jy = jy, m.jz = jz, m.jw = jw;
    m.kx = kx, m.ky = ky, m.kz = kz, m.kw = kw;
    m.tx = tx, m.ty = ty, m.tz = tz, m.tw = tw;
    return m;
  }
  void Set(const Mat4f& m) {
    ix = m.ix, iy = m.iy, iz = m.iz, iw = m.iw;
    jx = m.jx, jy = m.jy, jz = m.jz, jw = m.jw;
    kx = m.kx, ky = m.ky, kz = m.kz, kw = m.kw;
    tx = m.tx, ty = m.ty, tz = m.tz, tw = m.tw;
  }

  // "Mat4{", the four rows i, j, k, t, "}".
  std::string ToString() override;
  virtual Ref<TMat3> ToMat3();
  virtual Ref<TMat4> Copy();
  // The sixteen floats, for the graphics and physics libraries.
  virtual float* Pointer();
  virtual Ref<TVec3> Translation();
  // The rotation with the scale removed, into result (new when Null).
  virtual Ref<TQuat> Rotation(TQuat* result = nullptr);
  // The quaternion of the 3x3 part as it stands.
  virtual Ref<TQuat> Rotation2(TQuat* result = nullptr);
  // Lengths of the axis rows.
  virtual Ref<TVec3> Scale();
  // This·b (b applied first) into result (new when Null).
  virtual Ref<TMat4> Times(TMat4* b, TMat4* result = nullptr);
  virtual Ref<TVec3> TimesPoint(TVec3* p);
  virtual Ref<TVec3> TimesVector(TVec3* v);
  virtual Ref<TVec3> TimesNormal(TVec3* n);
  virtual Ref<TPlane> TimesPlane(TPlane* p);
  virtual Ref<TLine> TimesLine(TLine* l);
  virtual float Determinant();
  // Row n = 0..3 as Vec4(x, y, z) with w omitted, so its w repeats the row's z; Null
  // for any other n.
  virtual Ref<TVec4> GetRow(int n);
  virtual Ref<TVec3> I();
  virtual Ref<TVec3> J();
  virtual Ref<TVec3> K();
  virtual Ref<TMat4> Cofactor();
  // Affine inverse into result (new when Null).
  virtual Ref<TMat4> Inverse(TMat4* result = nullptr);
  // Inverse for an orthonormal 3x3 part.
  virtual Ref<TMat4> MyInverse();
  virtual Ref<TMat4> Transpose();
  // Rows k = dir, i = up × k, j = k × i (normalised; up (0, 1, 0) when Null) and tw = 1
  // written into result (new when Null).
  static Ref<TMat4> FromDirection(TVec3* dir, TVec3* up = nullptr, TMat4* result = nullptr);
  // A rotation whose axis 1 (i), 2 (j) or other (k) points along dir.
  static Ref<TMat4> FromDir(TVec3* dir, int axis);
  static Ref<TMat4> FromTranslation(TVec3* v);
  // Writes the 3x3 entries of q and tw = 1 into result (new when Null).
  static Ref<TMat4> FromRotation(TQuat* q, TMat4* result = nullptr);
  static Ref<TMat4> FromScale(TVec3* s);
  static Ref<TMat4> FromUniformScale(float f);
  virtual int MakeRotation(TQuat* q);
  virtual int MakeScale(TVec3* s);
  virtual int MakeTranslation(TVec3* v);
  // Scale first, then rotation, then translation.
  static Ref<TMat4> FromTransRotScale(TVec3* p, TQuat* q, TVec3* s);
  virtual int MakeTransRotScale(TVec3* p, TQuat* q, TVec3* s);
  // Write only their own entries into result (new, so zero elsewhere, when Null).
  static Ref<TMat4> FromYaw(float a, TMat4* result = nullptr);
  static Ref<TMat4> FromPitch(float a, TMat4* result = nullptr);
  static Ref<TMat4> FromRoll(float a, TMat4* result = nullptr);
  // Always a new matrix: the result argument is accepted and not written.
  static Ref<TMat4> FromYawPitchRoll(float yaw, float pitch, float roll, TMat4* result = nullptr);
  static Ref<TMat4> FromOrtho(float l, float r, float b, float t, float n, float f);
  static Ref<TMat4> FromFrustum(float l, float r, float b, float t, float n, float f);
  virtual int LoadIdentity();
  static Ref<TMat4> FromInfiniteFrustum(float l, float r, float b, float t, float n);
  static Ref<TMat4> Identity();
  virtual int SelfNormalize();
  virtual Ref<TMat4> Normalize();
};

}  // namespace gh
