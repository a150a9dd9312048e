#pragma once
// Value vectors for the engine's hot paths: the formulas of the script-visible TVec2,
// TVec3 and TVec4 classes, without allocation. The classes call these, so both give the
// same bits. Components are float; angles are degrees.
#include <cmath>

namespace gh {

struct Vec2f {
  float x = 0, y = 0;

  float Length() const { return std::sqrt(x * x + y * y); }
  // (0, 0) when the length is 0 or not a number.
  Vec2f Normalized() const {
    float l = Length();
    if (l == 0 || std::isnan(l)) return {};
    return {x / l, y / l};
  }
  friend bool operator==(const Vec2f&, const Vec2f&) = default;
};

struct Vec3f {
  float x = 0, y = 0, z = 0;

  Vec3f operator+(const Vec3f& a) const { return {x + a.x, y + a.y, z + a.z}; }
  Vec3f operator-(const Vec3f& a) const { return {x - a.x, y - a.y, z - a.z}; }
  Vec3f operator-() const { return {-x, -y, -z}; }
  // Scaled by f: (f·x, f·y, f·z).
  Vec3f operator*(float f) const { return {f * x, f * y, f * z}; }
  friend Vec3f operator*(float f, const Vec3f& v) { return v * f; }
  friend bool operator==(const Vec3f&, const Vec3f&) = default;

  // Component-wise product and quotient (no check for zero divisors).
  Vec3f Times(const Vec3f& a) const { return {x * a.x, y * a.y, z * a.z}; }
  Vec3f DividedBy(const Vec3f& a) const { return {x / a.x, y / a.y, z / a.z}; }
  Vec3f Reciprocal() const { return {1 / x, 1 / y, 1 / z}; }

  float Dot(const Vec3f& a) const { return x * a.x + y * a.y + z * a.z; }
  Vec3f Cross(const Vec3f& a) const { return {y * a.z - z * a.y, z * a.x - x * a.z, x * a.y - y * a.x}; }
  float LengthSquared() const { return x * x + y * y + z * z; }
  float Length() const { return std::sqrt(x * x + y * y + z * z); }
  float DistanceTo(const Vec3f& a) const { return (*this - a).Length(); }

  // The unit vector, or (0, 0, 0) when the length is 0 or not a number.
  bool CanNormalize() const {
    float l = Length();
    return !(l == 0 || std::isnan(l));
  }
  Vec3f Normalized() const {
    float l = Length();
    if (l == 0 || std::isnan(l)) return {};
    return {x / l, y / l, z / l};
  }
  // v·(1 − t) + a·t, component by component.
  Vec3f Blend(const Vec3f& a, float t) const {
    return {x * (1 - t) + a.x * t, y * (1 - t) + a.y * t, z * (1 - t) + a.z * t};
  }
  // 1, 2 or 3 for the axis of largest magnitude: x only when strictly largest, y wins
  // its ties.
  int MainAxis() const {
    float ax = std::fabs(x), ay = std::fabs(y), az = std::fabs(z);
    if (ax > ay) return ax > az ? 1 : 3;
    return az <= ay ? 2 : 3;
  }
  bool AllEqual(float value) const { return x == value && y == value && z == value; }
  // -1 as soon as a component is smaller (x, y, z in turn), else 1 as soon as one is
  // larger, else 0. Not a total order: two vectors can both be "smaller".
  int Compare(const Vec3f& a) const {
    if (x < a.x || y < a.y || z < a.z) return -1;
    if (x > a.x || y > a.y || z > a.z) return 1;
    return 0;
  }
  // Each component wrapped by the C remainder modulo 360 (sign of the dividend), as
  // Euler angles are before they become a quaternion.
  Vec3f WrappedAngles() const { return {std::fmod(x, 360.0f), std::fmod(y, 360.0f), std::fmod(z, 360.0f)}; }

  const float* data() const { return &x; }
};

struct Vec4f {
  float x = 0, y = 0, z = 0, w = 0;

  float Dot(const Vec4f& a) const { return x * a.x + y * a.y + z * a.z + w * a.w; }
  // The 3D cross product of the xyz parts; w is this vector's w.
  Vec4f Cross(const Vec4f& a) const { return {y * a.z - z * a.y, z * a.x - x * a.z, x * a.y - y * a.x, w}; }
  Vec4f operator+(const Vec4f& a) const { return {x + a.x, y + a.y, z + a.z, w + a.w}; }
  Vec4f Times(const Vec4f& a) const { return {x * a.x, y * a.y, z * a.z, w * a.w}; }
  Vec3f xyz() const { return {x, y, z}; }
  friend bool operator==(const Vec4f&, const Vec4f&) = default;
};

// The construction rule of Vec2/Vec3/Vec4: a NaN component (an omitted argument) takes
// the value of the component before it, as already resolved; x is never replaced.
inline float ResolveOmitted(float value, float previous) { return std::isnan(value) ? previous : value; }

}  // namespace gh
