/*
 * Lets callers that hold raw float arrays use the Mat4f formulas by copying sixteen floats into a
 * Mat4f and back out. It also computes approximate square roots straight from a float's bit
 * pattern, without calling sqrt.
 */
#include "math/fast_math.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "math/matrix.h"

namespace gh {

float vec3_normalize(const float* src, float* dst) {
  float l = std::sqrt(src[0] * src[0] + src[1] * src[1] + src[2] * src[2]);
  float k = 1 / l;
  dst[0] = src[0] * k;
  dst[1] = src[1] * k;
  dst[2] = src[2] * k;
  return l;
}

// The matrix routines copy through Mat4f so that the formulas live in one place.
namespace {
Mat4f Load(const float* p) {
  Mat4f m;
  // The copy is byte-for-byte because the array order is the same as Mat4f's field order, ix
  // through tw.
  std::memcpy(static_cast<void*>(&m), p, sizeof m);
  return m;
}
}  // namespace

void mat4_interpolate(const float* a, const float* b, float* out, float t) {
  Mat4f r = Mat4f::Interpolate(Load(a), Load(b), t);
  std::memcpy(out, &r, sizeof r);
}

void mat4_multiply(const float* a, const float* b, float* out) {
  // Starting from out's current contents keeps its iw, jw and kw, because MultiplyAffine never
  // writes those three entries.
  Mat4f r = Load(out);
  MultiplyAffine(Load(a), Load(b), r);
  std::memcpy(out, &r, sizeof r);
}

float fast_inverse_sqrt(float x) {
  std::int32_t i = std::bit_cast<std::int32_t>(x);
  // Shifting the integer view right roughly halves the exponent, and subtracting it from the
  // constant gives the first estimate. The return line then refines that estimate with one Newton
  // step.
  std::uint32_t bits = 0x5f3759dfu - static_cast<std::uint32_t>(i >> 1);
  float y = std::bit_cast<float>(bits);
  return y * (1.5f - 0.5f * x * y * y);
}

float fast_sqrt(float x) {
  std::int32_t i = std::bit_cast<std::int32_t>(x);
  return std::bit_cast<float>((i >> 1) + 0x1FBD22FE);
}

}  // namespace gh
