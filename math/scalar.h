#pragma once
// Scalar helpers of the math library: rounding, clamping, the engine's base-2 logarithm
// and power-of-two sizes, easing towards a target, packed ARGB colours and float
// comparison in units in the last place.
#include <cstdint>

namespace gh {

// Converts to int by truncation, saturating at the int range; NaN gives 0. Every
// float-to-int conversion of the math library goes through here, so no input is
// undefined behaviour.
int TruncToInt(double x);

// A counter that scripts may set (tick counts): past the int range it wraps to the
// lowest int instead of overflowing.
inline int WrappingIncrement(int v) { return static_cast<int>(static_cast<unsigned>(v) + 1u); }

// Max(a, b) is b when b >= a; Min(a, b) is b unless b > a. With NaN these pick a
// definite operand, which the box and clamp formulas rely on.
inline float Max(float a, float b) { return b >= a ? b : a; }
inline float Min(float a, float b) { return b > a ? a : b; }

float ToFloat(double x);
float Mix(float a, float b, float t);
// ln(x) divided by the single-precision constant 0.693147, so powers of two come out
// slightly high (Log2(8) = 3.00000077): depth computations truncate it and rely on that.
double Log2(double x);
// Nearest integer, halves rounded up (also for negative x: -2.5 gives -2).
int RoundFloat(double x);
// mode 0: nearest power of two, 1: next, -1: previous (by the engine's Log2), else 0.
int Pow2Size(int n, int mode);
float Clamp(float x, float lo, float hi);
double DegToRad(double x);
double RadToDeg(double x);
// Eases current towards target by 1/divisions of the gap; lands on target when the
// step would reach or cross it.
float Curve(float target, float current, float divisions);
// Moves current towards target by |step|, snapping within snap and never overshooting.
float StepToward(float target, float current, float step, float snap);

int ColorBlue(int argb);
int ColorGreen(int argb);
int ColorRed(int argb);
int ColorAlpha(int argb);
// The parts are added, not masked (out-of-range parts spill into neighbours).
int PackRGB(int r, int g, int b);
int PackARGB(int r, int g, int b, int a);

// Distance of two floats in units in the last place; -0 and 0 are equal. Saturates at
// the int range for floats of opposite signs far apart.
int FloatUlpDistance(float a, float b);
int FloatsEqualUlps(float a, float b, int maxUlps);

}  // namespace gh
