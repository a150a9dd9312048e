/*
 * Implements the scalar helpers: rounding and conversions that end in TruncToInt, power-of-two
 * sizes built on the engine's Log2 and RoundFloat, easing towards a target, ARGB packing and
 * unpacking, and float comparison by units in the last place, where FloatsEqualUlps compares the
 * distance that FloatUlpDistance derives from an ordering of the floats' bit patterns.
 */
#include "math/scalar.h"

#include <bit>
#include <climits>
#include <cmath>
#include <numbers>

namespace gh {

int TruncToInt(double x) {
  if (std::isnan(x)) return 0;
  // The range is tested before the cast because converting an out-of-range double to int is
  // undefined; 2147483647.0 is exactly INT_MAX.
  if (x >= 2147483647.0) return INT_MAX;
  if (x <= -2147483648.0) return INT_MIN;
  return static_cast<int>(x);
}

float ToFloat(double x) { return static_cast<float>(x); }

float Mix(float a, float b, float t) { return a * (1 - t) + b * t; }

double Log2(double x) {
  constexpr double kLn2Single = static_cast<double>(0.693147f);
  return std::log(x) / kLn2Single;
}

int RoundFloat(double x) {
  // f is the fractional part in [0, 1) for either sign: −2.5 gives f = 0.5, so ceil gives −2.
  double f = x - std::floor(x);
  return TruncToInt(f >= 0.5 ? std::ceil(x) : std::floor(x));
}

int Pow2Size(int n, int mode) {
  // Example, n = 6: Log2 ≈ 2.585; mode 0 rounds to 3 and gives 8, mode 1 gives 8, mode −1 floors
  // to 2 and gives 4.
  double l = Log2(n);
  double e;
  switch (mode) {
    case 0: e = RoundFloat(l); break;
    case 1: e = std::ceil(l); break;
    case -1: e = std::floor(l); break;
    default: return 0;
  }
  return RoundFloat(std::pow(2.0, e));
}

float Clamp(float x, float lo, float hi) { return Min(Max(x, lo), hi); }

double DegToRad(double x) { return x * std::numbers::pi / 180.0; }
double RadToDeg(double x) { return x / std::numbers::pi * 180.0; }

namespace {
int Sign(float x) { return x > 0 ? 1 : (x < 0 ? -1 : 0); }
}  // namespace

float Curve(float target, float current, float divisions) {
  // Written as !(> 0) so NaN divisions also return target; target 10, current 0, divisions 4 give
  // 2.5.
  if (!(divisions > 0)) return target;
  int s = Sign(current - target);
  float next = current - (current - target) / divisions;
  // A changed or zero sign of the gap means the step reached or crossed target.
  return Sign(next - target) == s ? next : target;
}

float StepToward(float target, float current, float step, float snap) {
  // Example: target 10, current 9.95, snap 0.1 returns 10 without stepping.
  if (std::fabs(current - target) < snap) return target;
  float s = std::fabs(step);
  if (current >= target) {
    float r = current - s;
    return r < target ? target : r;
  }
  float r = current + s;
  return r > target ? target : r;
}

int ColorBlue(int argb) { return argb & 255; }
int ColorGreen(int argb) { return (argb >> 8) & 255; }
int ColorRed(int argb) { return (argb >> 16) & 255; }
// The unsigned shift brings in zeros, so alpha is 0 to 255 even when bit 31 makes argb negative.
int ColorAlpha(int argb) { return static_cast<int>(static_cast<std::uint32_t>(argb) >> 24); }

// Unsigned arithmetic: the sums wrap like the 32-bit pixel they build, without
// signed overflow.
int PackRGB(int r, int g, int b) {
  // Alpha is always 255: (255, 0, 128) builds 0xFFFF0080, which is a negative int.
  std::uint32_t v = (std::uint32_t(r) << 16) + (std::uint32_t(g) << 8) + std::uint32_t(b) +
                    (std::uint32_t(255) << 24);
  return static_cast<int>(v);
}

int PackARGB(int r, int g, int b, int a) {
  std::uint32_t v = (std::uint32_t(a) << 24) + (std::uint32_t(r) << 16) + (std::uint32_t(g) << 8) + std::uint32_t(b);
  return static_cast<int>(v);
}

namespace {
// Negative patterns are mirrored below zero, so -0 maps to 0 and the integers order
// the floats.
std::int32_t UlpOrdered(float f) {
  std::int32_t i = std::bit_cast<std::int32_t>(f);
  // Example: −0.0f (bits 0x80000000) maps to 0, and the smallest negative denormal (0x80000001)
  // maps to −1.
  if (i < 0) i = static_cast<std::int32_t>(0x80000000u - static_cast<std::uint32_t>(i));
  return i;
}
}  // namespace

int FloatUlpDistance(float a, float b) {
  // Done in 64 bits because two ordered values can differ by nearly 2^32; 1.0f and the next float
  // up give 1.
  std::int64_t d = std::int64_t(UlpOrdered(a)) - std::int64_t(UlpOrdered(b));
  if (d < 0) d = -d;
  return d > INT_MAX ? INT_MAX : static_cast<int>(d);
}

int FloatsEqualUlps(float a, float b, int maxUlps) { return FloatUlpDistance(a, b) <= maxUlps ? 1 : 0; }

}  // namespace gh
