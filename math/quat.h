#pragma once
// Value quaternion (x, y, z vector part, w scalar part), the formulas of TQuat.
// Convention: a.Times(b) is the Hamilton product and means "rotation a, then b";
// FromAngleAxis(θ, +y) is a yaw of θ that turns +x into +z. Euler angles are the vector
// (pitch, yaw, roll) in degrees, applied roll first, then pitch, then yaw.
#include "math/vector.h"

namespace gh {

struct Quatf {
  float x = 0, y = 0, z = 0, w = 1;

  friend bool operator==(const Quatf&, const Quatf&) = default;

  bool IsIdentity() const { return x == 0 && y == 0 && z == 0 && w == 1; }
  float Dot(const Quatf& a) const { return x * a.x + y * a.y + z * a.z + w * a.w; }
  // Cross product of the vector parts; w is this quaternion's w.
  Quatf Cross(const Quatf& a) const { return {y * a.z - z * a.y, z * a.x - x * a.z, x * a.y - y * a.x, w}; }
  // The conjugate: the inverse of a unit quaternion.
  Quatf Conjugate() const { return {-x, -y, -z, w}; }
  Quatf Times(const Quatf& a) const {
    return {w * a.x + x * a.w + y * a.z - z * a.y, w * a.y + y * a.w + z * a.x - x * a.z,
            w * a.z + z * a.w + x * a.y - y * a.x, w * a.w - x * a.x - y * a.y - z * a.z};
  }
  // Divides by the length without a zero test (a zero quaternion gives NaN).
  Quatf Normalized() const;
  // Spherical interpolation from this (t = 0) to a (t = 1) along the shorter arc; linear
  // weights only once the dot product reaches 1. Not normalised.
  Quatf Slerp(const Quatf& a, float t) const;

  float Yaw() const;
  // Not clamped: float error beyond ±1 gives NaN (ToEuler clamps).
  float Pitch() const;
  float Roll() const;
  // (pitch, yaw, roll) in degrees; pitch within ±90.
  Vec3f ToEuler() const;
  // Angle in degrees and the axis; the zero axis for angle 0.
  void ToAngleAxis(float& angle, Vec3f& axis) const;
  // The angular velocity that turns this into a in dt along the shorter arc: the turn's
  // axis scaled by its angle in degrees per unit of dt; (0, 0, 0) for no turn.
  Vec3f CalcAverageOmega(const Quatf& a, double dt) const;

  // The axis is used as given (not normalised).
  static Quatf FromAngleAxis(float angle, const Vec3f& axis);
  // Euler angles (pitch, yaw, roll) to a quaternion; the angles are used as given
  // (TVec3.ToQuat wraps them modulo 360 first, which changes no rotation).
  static Quatf FromEuler(const Vec3f& euler);
};

}  // namespace gh
