#pragma once
// Small routines over plain float arrays, for code that holds vectors and matrices as
// raw floats (a vector is three floats, a matrix sixteen in TMat4 field order), and the
// bit-pattern square roots. They test nothing: no zero lengths, no aliasing.

namespace gh {

// dst = src / |src|; returns |src|.
float vec3_normalize(const float* src, float* dst);
// out = A(1 - t) + Bt over the 3x3 part and the translation; out's w column becomes
// (0, 0, 0, 1).
void mat4_interpolate(const float* a, const float* b, float* out, float t);
// Affine product A·B (B applied first). Writes neither A, B nor out's iw, jw, kw.
void mat4_multiply(const float* a, const float* b, float* out);
// Approximate 1/sqrt(x): the 0x5f3759df estimate and one Newton step.
float fast_inverse_sqrt(float x);
// Approximate sqrt(x) from the bit pattern alone (relative error about -2.2%..+4.5%);
// used for box radii, so it must stay bit-exact.
float fast_sqrt(float x);

}  // namespace gh
