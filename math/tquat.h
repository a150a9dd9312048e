#pragma once
// TQuat: script-visible quaternion (x, y, z, w), new = identity (0, 0, 0, 1). The value
// form and the conventions are Quatf of math/quat.h.
#include <string>

#include "math/quat.h"
#include "platform/object.h"

namespace gh {

class TVec3;

class TQuat : public Object {
  GH_OBJECT(TQuat, Object)
public:
  float x = 0, y = 0, z = 0, w = 1;

  TQuat() = default;
  explicit TQuat(const Quatf& q) : x(q.x), y(q.y), z(q.z), w(q.w) {}
  Quatf Value() const { return {x, y, z, w}; }
  void Set(const Quatf& q) { x = q.x, y = q.y, z = q.z, w = q.w; }

  // "Quat(x,y,z,w)".
  std::string ToString() override;
  virtual Ref<TQuat> Cross(TQuat* a);
  // 1 for exactly (0, 0, 0, 1): an identity test.
  virtual int IsNull();
  virtual float Dot(TQuat* a);
  virtual Ref<TQuat> Copy();
  // The conjugate.
  virtual Ref<TQuat> Inverse();
  virtual Ref<TVec3> CalcAverageOmega(TQuat* a, double dt);
  // Writes the angle (degrees) and a new axis vector into the two references.
  virtual int ToAngleAxis(float& angle, Ref<TVec3>& axis);
  virtual float Yaw();
  virtual float Pitch();
  virtual float Roll();
  // (pitch, yaw, roll) into result (new when Null).
  virtual Ref<TVec3> ToEuler(TVec3* result = nullptr);
  // This rotation, then a.
  virtual Ref<TQuat> Times(TQuat* a);
  virtual Ref<TQuat> Slerp(TQuat* a, float t, TQuat* result = nullptr);
  virtual Ref<TQuat> Normalize();
  static Ref<TQuat> FromAngleAxis(float angle, TVec3* axis);
  // euler.ToQuat(): also wraps the euler vector's own components modulo 360.
  static Ref<TQuat> FromEuler(TVec3* euler);
};

Ref<TQuat> Quat(float x, float y, float z, float w);

}  // namespace gh
