/*
 * Implements the script vectors TVec2, TVec3 and TVec4 over the value types Vec2f, Vec3f and
 * Vec4f. The factories Vec2, Vec3 and Vec4 fill omitted trailing components from the one before,
 * and most methods return fresh vectors built through them or through New. ToString and ToField
 * write comma-separated numbers. FromField parses text into this vector, while FromString builds a
 * new TVec4.
 */
#include "math/tvec.h"

#include "math/matrix.h"
#include "math/number_text.h"
#include "math/object_args.h"
#include "math/tmat.h"
#include "math/tquat.h"
#include "platform/text.h"

namespace gh {

Ref<TVec2> Vec2(float x, float y) {
  y = ResolveOmitted(y, x);
  return New<TVec2>(Vec2f{x, y});
}

Ref<TVec3> Vec3(float x, float y, float z) {
  y = ResolveOmitted(y, x);
  // z resolves against the already resolved y, so each omitted component copies the one before:
  // Vec3(5) is (5, 5, 5) and Vec4(1, 2) is (1, 2, 2, 2).
  z = ResolveOmitted(z, y);
  return New<TVec3>(Vec3f{x, y, z});
}

Ref<TVec4> Vec4(float x, float y, float z, float w) {
  y = ResolveOmitted(y, x);
  z = ResolveOmitted(z, y);
  w = ResolveOmitted(w, z);
  return New<TVec4>(Vec4f{x, y, z, w});
}

Ref<TVec3> Vec3From(const Vec3f& v) { return Vec3(v.x, v.y, v.z); }

// TVec2

std::string TVec2::ToString() { return FormatFloat(x) + "," + FormatFloat(y); }
Ref<TVec2> TVec2::copy() { return Vec2(x, y); }
float TVec2::Length() { return Value().Length(); }
Ref<TVec2> TVec2::Normalize() {
  Vec2f n = Value().Normalized();
  return Vec2(n.x, n.y);
}

// TVec3

std::string TVec3::ToString() { return FormatFloat(x) + "," + FormatFloat(y) + "," + FormatFloat(z); }

int TVec3::Compare(Object* other) {
  TVec3* v = DownCast<TVec3>(other);
  // Anything that is not a vector (Null included) compares unequal and never less, so
  // `v == entity`, `v < entity` and `v <= entity` are all false.
  if (!v) return 1;
  return Value().Compare(v->Value());
}

Ref<TVec3> TVec3::Copy() { return Vec3(x, y, z); }
Ref<TVec2> TVec3::xy() { return Vec2(x, y); }
Ref<TVec2> TVec3::xz() { return Vec2(x, z); }
// FromDir with axis 3 aims the k row along this vector.
Ref<TMat4> TVec3::ToMat4() { return New<TMat4>(Mat4f::FromDir(Value(), 3)); }
Ref<TVec2> TVec3::zy() { return Vec2(z, y); }
// w is passed as 1, so the result is a homogeneous point instead of w copying z.
Ref<TVec4> TVec3::ToVec4() { return Vec4(x, y, z, 1); }
std::string TVec3::ToField() { return ToString(); }

TVec3* TVec3::FromField(const std::string& text) {
  auto pieces = SplitText(text, ',');
  // Exactly three pieces are required, so "1,2" and "1,2,3,4" both raise. FromString below is
  // lenient instead.
  if (pieces.size() != 3) ScriptInputError("Format error");
  x = static_cast<float>(ParseNumber(pieces[0]));
  y = static_cast<float>(ParseNumber(pieces[1]));
  z = static_cast<float>(ParseNumber(pieces[2]));
  return this;
}

int TVec3::GetMainAxis() { return Value().MainAxis(); }
float* TVec3::Pointer() { return &x; }
float TVec3::Length() { return Value().Length(); }
float TVec3::Dot(TVec3* a) { return Value().Dot(Required(a).Value()); }
Ref<TVec3> TVec3::Inverse() { return Vec3From(-Value()); }
Ref<TVec3> TVec3::Reciprocal() { return Vec3From(Value().Reciprocal()); }

Ref<TVec3> TVec3::Normalize(TVec3* result) {
  Vec3f v = Value();
  // A vector that cannot be normalised gives a new zero vector, and result is not written in that
  // case.
  if (!v.CanNormalize()) return Vec3(0, 0, 0);
  return WriteResult(result, v.Normalized());
}

Ref<TVec3> TVec3::Scale(float f) { return Vec3From(Value() * f); }
float TVec3::DistanceTo(TVec3* a) { return Value().DistanceTo(Required(a).Value()); }
Ref<TVec3> TVec3::Plus(TVec3* a) { return New<TVec3>(Value() + Required(a).Value()); }
Ref<TVec3> TVec3::Minus(TVec3* a) { return New<TVec3>(Value() - Required(a).Value()); }
Ref<TVec3> TVec3::Times(TVec3* a) { return New<TVec3>(Value().Times(Required(a).Value())); }
Ref<TVec3> TVec3::DividedBy(TVec3* a) { return New<TVec3>(Value().DividedBy(Required(a).Value())); }
Ref<TVec3> TVec3::Cross(TVec3* a) { return Vec3From(Value().Cross(Required(a).Value())); }

Ref<TVec3> TVec3::Blend(TVec3* a, float t, TVec3* result) {
  return WriteResult(result, Value().Blend(Required(a).Value(), t));
}

Ref<TQuat> TVec3::ToQuat() {
  // Wraps this vector's own angles first, so the caller's vector changes before the quaternion is
  // built from it.
  Set(Value().WrappedAngles());
  return New<TQuat>(Quatf::FromEuler(Value()));
}

Ref<TVec3> TVec3::FromQuat(TQuat* q) { return Required(q).ToEuler(nullptr); }

// Returns 1 when all three components equal value, so IsNull(0) is a zero test.
int TVec3::IsNull(float value) { return Value().AllEqual(value) ? 1 : 0; }

// TVec4

std::string TVec4::ToString() {
  return FormatFloat(x) + "," + FormatFloat(y) + "," + FormatFloat(z) + "," + FormatFloat(w);
}

Ref<TVec4> TVec4::Cross(TVec4* a) {
  Vec4f c = Value().Cross(Required(a).Value());
  return Vec4(c.x, c.y, c.z, c.w);
}

Ref<TVec4> TVec4::Copy() { return Vec4(x, y, z, w); }
float TVec4::Dot(TVec4* a) { return Value().Dot(Required(a).Value()); }

Ref<TVec4> TVec4::FromString(const std::string& text) {
  auto pieces = SplitText(text, ',');
  float c[4];
  for (size_t i = 0; i < 4; ++i) {
    // Missing or blank pieces become 1, and pieces past the fourth are ignored. For example, "2,
    // 3" gives (2, 3, 1, 1).
    std::string piece = i < pieces.size() ? Trim(pieces[i]) : std::string();
    c[i] = piece.empty() ? 1.0f : static_cast<float>(ParseNumber(piece));
  }
  return New<TVec4>(Vec4f{c[0], c[1], c[2], c[3]});
}

Ref<TVec3> TVec4::ToVec3() { return Vec3(x, y, z); }
Ref<TVec3> TVec4::xyz() { return Vec3(x, y, z); }
Ref<TVec4> TVec4::Plus(TVec4* a) { return New<TVec4>(Value() + Required(a).Value()); }
Ref<TVec4> TVec4::Times(TVec4* a) { return New<TVec4>(Value().Times(Required(a).Value())); }
// Returns the address of x. The fields x, y, z and w are read from here in declaration order.
float* TVec4::Pointer() { return &x; }

}  // namespace gh
