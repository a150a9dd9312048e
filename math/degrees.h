#pragma once
// Trigonometry in degrees, the unit of every angle at the engine's interfaces.
// Computed in double precision; callers store the results as float where their
// fields are float. Sin and Cos reduce the angle exactly first, so quarter turns give
// exact 0 and ±1 (a 90° yaw maps +x exactly onto +z).
#include <cmath>
#include <numbers>

namespace gh {

inline constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;

namespace detail {
// Sine of an angle already reduced to (-360, 360) by fmod.
inline double SinReduced(double r) {
  if (r == 0.0) return r;  // keeps the sign of zero
  if (r == 90.0 || r == -270.0) return 1.0;
  if (r == -90.0 || r == 270.0) return -1.0;
  if (r == 180.0 || r == -180.0) return 0.0;
  return std::sin(r * kRadiansPerDegree);
}
}  // namespace detail

inline double Sin(double degrees) { return detail::SinReduced(std::fmod(degrees, 360.0)); }
inline double Cos(double degrees) {
  double r = std::fmod(degrees, 360.0);
  if (r == 0.0) return 1.0;
  if (r == 90.0 || r == -90.0 || r == 270.0 || r == -270.0) return 0.0;
  if (r == 180.0 || r == -180.0) return -1.0;
  return std::cos(r * kRadiansPerDegree);
}
inline double Tan(double degrees) { return std::tan(std::fmod(degrees, 360.0) * kRadiansPerDegree); }
inline double ASin(double x) { return std::asin(x) / kRadiansPerDegree; }
inline double ACos(double x) { return std::acos(x) / kRadiansPerDegree; }
// The angle of the vector (x, y) over the full circle.
inline double ATan2(double y, double x) { return std::atan2(y, x) / kRadiansPerDegree; }

}  // namespace gh
