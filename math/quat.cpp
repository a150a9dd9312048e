/*
 * Implements the quaternion formulas that are not inline: normalising, spherical interpolation,
 * conversion to and from Euler angles and angle-axis form, and the average angular velocity
 * between two orientations. The trigonometry uses the helpers of math/degrees.h, so the angles
 * read and written here are in degrees, as the header states.
 */
#include "math/quat.h"

#include <cmath>

#include "math/degrees.h"

namespace gh {

Quatf Quatf::Normalized() const {
  float l = std::sqrt(x * x + y * y + z * z + w * w);
  return {x / l, y / l, z / l, w / l};
}

Quatf Quatf::Slerp(const Quatf& a, float t) const {
  float k0 = 1 - t, k1 = t;
  float c = Dot(a);
  bool negate = false;
  // q and −q are the same rotation, so negating a's weight when the dot product is negative takes
  // the shorter arc.
  if (c < 0) {
    c = -c;
    negate = true;
  }
  // At c = 1, sin θ would be 0, so the linear weights 1 − t and t stay; for c = 0 and t = 0.5, θ =
  // 90 and both weights are sin 45 ≈ 0.7071.
  if (c < 1) {
    double theta = ACos(c);
    double s = Sin(theta);
    k1 = static_cast<float>(Sin(t * theta) / s);
    k0 = static_cast<float>(Sin((1 - t) * theta) / s);
  }
  if (negate) k1 = -k1;
  return {x * k0 + a.x * k1, y * k0 + a.y * k1, z * k0 + a.z * k1, w * k0 + a.w * k1};
}

float Quatf::Yaw() const { return static_cast<float>(ATan2(2 * (y * w - z * x), 1 - 2 * y * y - 2 * x * x)); }

float Quatf::Pitch() const { return static_cast<float>(-ASin(2 * (z * y + x * w))); }

float Quatf::Roll() const { return static_cast<float>(-ATan2(2 * (z * w - y * x), 1 - 2 * z * z - 2 * x * x)); }

Vec3f Quatf::ToEuler() const {
  // Clamping keeps ASin defined when rounding pushes s just past ±1.
  float s = 2 * (z * y + x * w);
  if (s > 1) s = 1;
  if (s < -1) s = -1;
  return {static_cast<float>(-ASin(s)), Yaw(), Roll()};
}

void Quatf::ToAngleAxis(float& angle, Vec3f& axis) const {
  // ACos(w) is half the rotation angle: w = cos 45 gives h = 45, angle 90, axis (x, y, z) / sin
  // 45; w = 1 gives angle 0 and the zero axis, never dividing by Sin(0).
  double h = ACos(w);
  angle = static_cast<float>(2 * h);
  if (angle > 0) {
    axis = Vec3f{x, y, z} * static_cast<float>(1 / Sin(h));
  } else {
    axis = Vec3f{};
  }
}

Vec3f Quatf::CalcAverageOmega(const Quatf& a, double dt) const {
  // The world-space turn r with this.Times(r) = a, taken along the shorter arc; the
  // result is its axis scaled by its angle per unit of dt.
  Quatf r = Conjugate().Times(a);
  // r and −r are the same turn; a non-negative w keeps 2·atan2(s, w) at most 180, the shorter arc.
  if (r.w < 0) r = {-r.x, -r.y, -r.z, -r.w};
  double s2 = static_cast<double>(r.x) * r.x + static_cast<double>(r.y) * r.y + static_cast<double>(r.z) * r.z;
  // Below this squared length the turn counts as none, which also keeps the division by s below
  // away from zero.
  if (s2 < 1e-10) return {};
  double s = std::sqrt(s2);
  // Example: a 90° turn has s ≈ 0.7071 and w ≈ 0.7071, so 2·atan2 = 90; with dt = 2 the result has
  // length 45.
  double k = (2 * ATan2(s, r.w) / dt) / s;
  return {static_cast<float>(r.x * k), static_cast<float>(r.y * k), static_cast<float>(r.z * k)};
}

Quatf Quatf::FromAngleAxis(float angle, const Vec3f& axis) {
  float s = static_cast<float>(Sin(angle / 2)), c = static_cast<float>(Cos(angle / 2));
  return {s * axis.x, s * axis.y, s * axis.z, c};
}

Quatf Quatf::FromEuler(const Vec3f& e) {
  // Half angles; pitch and roll turn the opposite way to the quaternion's axes.
  float hx = -e.x / 2, hy = e.y / 2, hz = -e.z / 2;
  float cX = static_cast<float>(Cos(hx)), sX = static_cast<float>(Sin(hx));
  float cY = static_cast<float>(Cos(hy)), sY = static_cast<float>(Sin(hy));
  float cZ = static_cast<float>(Cos(hz)), sZ = static_cast<float>(Sin(hz));
  return {cZ * sX * cY - sZ * cX * sY, cZ * cX * sY + sZ * sX * cY, sZ * cX * cY + cZ * sX * sY,
          cZ * cX * cY - sZ * sX * sY};
}

}  // namespace gh
