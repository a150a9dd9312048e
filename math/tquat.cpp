/*
 * Exposes the value quaternion Quatf to scripts. Each method reads the four fields with Value(),
 * calls Quatf, and returns a new object or a number, or writes into a result argument. This
 * quaternion is never modified here, but FromEuler rewrites the euler vector it is given.
 */
#include "math/tquat.h"

#include "math/number_text.h"
#include "math/object_args.h"
#include "math/tvec.h"

namespace gh {

Ref<TQuat> Quat(float x, float y, float z, float w) { return New<TQuat>(Quatf{x, y, z, w}); }

std::string TQuat::ToString() {
  return "Quat(" + FormatFloat(x) + "," + FormatFloat(y) + "," + FormatFloat(z) + "," + FormatFloat(w) + ")";
}

Ref<TQuat> TQuat::Cross(TQuat* a) { return New<TQuat>(Value().Cross(Required(a).Value())); }
int TQuat::IsNull() { return Value().IsIdentity() ? 1 : 0; }
float TQuat::Dot(TQuat* a) { return Value().Dot(Required(a).Value()); }
Ref<TQuat> TQuat::Copy() { return New<TQuat>(Value()); }
// The conjugate undoes the rotation only for a unit quaternion. For any other length, its product
// with this quaternion is not the identity.
Ref<TQuat> TQuat::Inverse() { return New<TQuat>(Value().Conjugate()); }

Ref<TVec3> TQuat::CalcAverageOmega(TQuat* a, double dt) {
  Vec3f w = Value().CalcAverageOmega(Required(a).Value(), dt);
  return Vec3(w.x, w.y, w.z);
}

int TQuat::ToAngleAxis(float& angle, Ref<TVec3>& axis) {
  Vec3f v;
  Value().ToAngleAxis(angle, v);
  // axis is replaced by a new vector on every call, so a vector the caller passed in is not
  // written. The return value is 0 in every case.
  axis = New<TVec3>(v);
  return 0;
}

float TQuat::Yaw() { return Value().Yaw(); }
float TQuat::Pitch() { return Value().Pitch(); }
float TQuat::Roll() { return Value().Roll(); }

Ref<TVec3> TQuat::ToEuler(TVec3* result) { return WriteResult(result, Value().ToEuler()); }

Ref<TQuat> TQuat::Times(TQuat* a) { return New<TQuat>(Value().Times(Required(a).Value())); }

Ref<TQuat> TQuat::Slerp(TQuat* a, float t, TQuat* result) {
  // Both a and this are read into values before the write, so result may be either of them.
  return WriteResult(result, Value().Slerp(Required(a).Value(), t));
}

Ref<TQuat> TQuat::Normalize() { return New<TQuat>(Value().Normalized()); }

Ref<TQuat> TQuat::FromAngleAxis(float angle, TVec3* axis) {
  return New<TQuat>(Quatf::FromAngleAxis(angle, Required(axis).Value()));
}

Ref<TQuat> TQuat::FromEuler(TVec3* euler) { return Required(euler).ToQuat(); }

}  // namespace gh
