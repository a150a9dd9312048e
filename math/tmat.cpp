/*
 * Wraps the value matrices Mat3f and Mat4f for scripts. Methods copy the fields into a value with
 * Value(), compute there, and either return a new object or store the value back with Set.
 * FromRotation, FromYaw, FromPitch and FromRoll start from the result's current entries (zeros
 * when Null) and overwrite only what they compute. The Make*, LoadIdentity and SelfNormalize
 * methods change this matrix and return 0 in every case.
 */
#include "math/tmat.h"

#include "math/number_text.h"
#include "math/object_args.h"
#include "math/tline.h"
#include "math/tplane.h"
#include "math/tquat.h"
#include "math/tvec.h"

namespace gh {

// TMat3

TMat3::TMat3(const Mat3f& m)
    : ix(m.ix), iy(m.iy), iz(m.iz), jx(m.jx), jy(m.jy), jz(m.jz), kx(m.kx), ky(m.ky), kz(m.kz) {}

std::string TMat3::ToString() {
  auto row = [](float a, float b, float c) {
    return FormatFloat(a) + "," + FormatFloat(b) + "," + FormatFloat(c) + ",\n";
  };
  return "Mat4{\n" + row(ix, iy, iz) + row(jx, jy, jz) + row(kx, ky, kz) + "}\n";
}

Ref<TMat4> TMat3::ToMat4() { return New<TMat4>(Value().ToMat4()); }

// TMat4

namespace {
// A Null result stands for a new matrix, which is all zeros rather than the identity. The partial
// builders below therefore leave every entry they do not write at zero.
Mat4f ValueOrZero(TMat4* m) { return m ? m->Value() : Mat4f{}; }
}  // namespace

std::string TMat4::ToString() {
  auto row = [](float a, float b, float c, float d) {
    return FormatFloat(a) + "," + FormatFloat(b) + "," + FormatFloat(c) + "," + FormatFloat(d) + "\n";
  };
  return "Mat4{\n" + row(ix, iy, iz, iw) + row(jx, jy, jz, jw) + row(kx, ky, kz, kw) + row(tx, ty, tz, tw) + "}\n";
}

Ref<TMat3> TMat4::ToMat3() { return New<TMat3>(Value().ToMat3()); }
Ref<TMat4> TMat4::Copy() { return New<TMat4>(Value()); }
// The field declarations ix through tw fix the order in which the sixteen floats are read from
// this address. Reordering those fields changes what the libraries receive.
float* TMat4::Pointer() { return &ix; }
Ref<TVec3> TMat4::Translation() { return Vec3(tx, ty, tz); }
Ref<TQuat> TMat4::Rotation(TQuat* result) { return WriteResult(result, Value().Rotation()); }
Ref<TQuat> TMat4::Rotation2(TQuat* result) { return WriteResult(result, Value().Rotation2()); }
Ref<TVec3> TMat4::Scale() { return Vec3From(Value().Scale()); }
// Both operands are copied into values before WriteResult stores the product. So a.Times(b, a) or
// a.Times(b, b) gives the right answer without a scratch matrix.
Ref<TMat4> TMat4::Times(TMat4* b, TMat4* result) { return WriteResult(result, Value().Times(Required(b).Value())); }
Ref<TVec3> TMat4::TimesPoint(TVec3* p) { return Vec3From(Value().TimesPoint(Required(p).Value())); }
Ref<TVec3> TMat4::TimesVector(TVec3* v) { return Vec3From(Value().TimesVector(Required(v).Value())); }
Ref<TVec3> TMat4::TimesNormal(TVec3* n) { return Vec3From(Value().TimesNormal(Required(n).Value())); }
Ref<TPlane> TMat4::TimesPlane(TPlane* p) { return New<TPlane>(Value().TimesPlane(Required(p).Value())); }
Ref<TLine> TMat4::TimesLine(TLine* l) { return New<TLine>(Value().TimesLine(Required(l).Value())); }
float TMat4::Determinant() { return Value().Determinant(); }

Ref<TVec4> TMat4::GetRow(int n) {
  // Indices outside 0..3 return Null before Row is read. For example, GetRow(3) on a matrix whose
  // t row is (5, 6, 7, 1) gives (5, 6, 7, 7), since Vec4 fills the omitted w from z.
  if (n < 0 || n > 3) return nullptr;
  Vec4f r = Value().Row(n);
  return Vec4(r.x, r.y, r.z);
}

Ref<TVec3> TMat4::I() { return Vec3(ix, iy, iz); }
Ref<TVec3> TMat4::J() { return Vec3(jx, jy, jz); }
Ref<TVec3> TMat4::K() { return Vec3(kx, ky, kz); }
Ref<TMat4> TMat4::Cofactor() { return New<TMat4>(Value().Cofactor()); }
Ref<TMat4> TMat4::Inverse(TMat4* result) { return WriteResult(result, Value().Inverse()); }
Ref<TMat4> TMat4::MyInverse() { return New<TMat4>(Value().MyInverse()); }
Ref<TMat4> TMat4::Transpose() { return New<TMat4>(Value().Transpose()); }

Ref<TMat4> TMat4::FromDirection(TVec3* dir, TVec3* up, TMat4* result) {
  Vec3f u;
  // u holds the up vector only when one is given. Passing its address, or null, lets the value
  // builder fall back to its default up for a Null argument.
  if (up) u = up->Value();
  // The result's current value (zeros when Null) is handed to the value builder along with dir.
  return WriteResult(result, Mat4f::FromDirection(Required(dir).Value(), up ? &u : nullptr, ValueOrZero(result)));
}

Ref<TMat4> TMat4::FromDir(TVec3* dir, int axis) { return New<TMat4>(Mat4f::FromDir(Required(dir).Value(), axis)); }
Ref<TMat4> TMat4::FromTranslation(TVec3* v) { return New<TMat4>(Mat4f::FromTranslation(Required(v).Value())); }

Ref<TMat4> TMat4::FromRotation(TQuat* q, TMat4* result) {
  Mat4f m = ValueOrZero(result);
  m.WriteRotation3x3(Required(q).Value());
  // tw is set here because a new result starts at zero. tx, ty and tz keep whatever the result
  // held, so a positioned matrix keeps its translation.
  m.tw = 1;
  return WriteResult(result, m);
}

Ref<TMat4> TMat4::FromScale(TVec3* s) { return New<TMat4>(Mat4f::FromScale(Required(s).Value())); }
Ref<TMat4> TMat4::FromUniformScale(float f) { return New<TMat4>(Mat4f::FromUniformScale(f)); }

// The in-place builders run on a value copy of this matrix and store it back.
int TMat4::MakeRotation(TQuat* q) {
  Mat4f m = Value();
  m.MakeRotation(Required(q).Value());
  Set(m);
  return 0;
}

int TMat4::MakeScale(TVec3* s) {
  Mat4f m = Value();
  m.MakeScale(Required(s).Value());
  Set(m);
  return 0;
}

int TMat4::MakeTranslation(TVec3* v) {
  Mat4f m = Value();
  m.MakeTranslation(Required(v).Value());
  Set(m);
  return 0;
}

Ref<TMat4> TMat4::FromTransRotScale(TVec3* p, TQuat* q, TVec3* s) {
  return New<TMat4>(Mat4f::FromTransRotScale(Required(p).Value(), Required(q).Value(), Required(s).Value()));
}

int TMat4::MakeTransRotScale(TVec3* p, TQuat* q, TVec3* s) {
  Mat4f m = Value();
  m.MakeTransRotScale(Required(p).Value(), Required(q).Value(), Required(s).Value());
  Set(m);
  return 0;
}

Ref<TMat4> TMat4::FromYaw(float a, TMat4* result) {
  Mat4f m = ValueOrZero(result);
  m.WriteYaw(a);
  return WriteResult(result, m);
}

Ref<TMat4> TMat4::FromPitch(float a, TMat4* result) {
  Mat4f m = ValueOrZero(result);
  m.WritePitch(a);
  return WriteResult(result, m);
}

Ref<TMat4> TMat4::FromRoll(float a, TMat4* result) {
  Mat4f m = ValueOrZero(result);
  m.WriteRoll(a);
  return WriteResult(result, m);
}

Ref<TMat4> TMat4::FromYawPitchRoll(float yaw, float pitch, float roll, TMat4*) {
  return New<TMat4>(Mat4f::FromYawPitchRoll(yaw, pitch, roll));
}

Ref<TMat4> TMat4::FromOrtho(float l, float r, float b, float t, float n, float f) {
  return New<TMat4>(Mat4f::FromOrtho(l, r, b, t, n, f));
}

Ref<TMat4> TMat4::FromFrustum(float l, float r, float b, float t, float n, float f) {
  return New<TMat4>(Mat4f::FromFrustum(l, r, b, t, n, f));
}

int TMat4::LoadIdentity() {
  // Overwrites all sixteen entries, unlike the all-zero state of a new TMat4.
  Set(Mat4f::Identity());
  return 0;
}

Ref<TMat4> TMat4::FromInfiniteFrustum(float l, float r, float b, float t, float n) {
  return New<TMat4>(Mat4f::FromInfiniteFrustum(l, r, b, t, n));
}

Ref<TMat4> TMat4::Identity() { return New<TMat4>(Mat4f::Identity()); }

int TMat4::SelfNormalize() {
  // Changes this matrix in place. Normalize below leaves this matrix alone and returns a new one.
  Mat4f m = Value();
  m.SelfNormalize();
  Set(m);
  return 0;
}

Ref<TMat4> TMat4::Normalize() { return New<TMat4>(Value().Normalized()); }

}  // namespace gh
