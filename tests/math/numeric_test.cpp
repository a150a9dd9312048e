// Scalar helpers, the float-array routines and the text forms of numbers.
#include <gtest/gtest.h>

#include <bit>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <limits>

#include "math/fast_math.h"
#include "math/matrix.h"
#include "math/number_text.h"
#include "math/scalar.h"
#include "math_test_util.h"

namespace gh {
namespace {

TEST(Numeric, BitPatternSquareRootsAreExact) {
  // These results are pinned exactly, so any change to fast_sqrt also changes every box radius.
  // fast_sqrt(4) lands about 1.1% under 2, and 0 gives a tiny positive value instead of 0.
  EXPECT_EQ(fast_sqrt(4.0f), 1.9776304f);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(fast_sqrt(0.0f)), 0x1FBD22FEu);
  EXPECT_NEAR(fast_sqrt(0.0f), 8.0e-20f, 1e-21f);
  EXPECT_EQ(fast_inverse_sqrt(1.0f), 0.99830717f);
  // The relative error band that box radii depend on.
  for (float x : {0.001f, 0.5f, 2.0f, 3.0f, 10.0f, 12345.0f}) {
    float rel = fast_sqrt(x) / std::sqrt(x) - 1;
    EXPECT_GT(rel, -0.023f) << x;
    EXPECT_LT(rel, 0.046f) << x;
  }
}

TEST(Numeric, Log2UsesTheSinglePrecisionDivisor) {
  // Log2(8) comes out just above 3, so truncating Log2(1024) to an int still gives 10.
  EXPECT_NEAR(Log2(8), 3.00000077, 1e-8);
  EXPECT_GT(Log2(8), 3.0);
  EXPECT_EQ(static_cast<int>(Log2(1024)), 10);
}

TEST(Numeric, RoundingAndPowerOfTwoSizes) {
  struct {
    double x;
    int want;
  } rounds[] = {{2.5, 3}, {-2.5, -2}, {-2.6, -3},        {2.49, 2},
                {0, 0},   {-0.5, 0},  {1e20, INT32_MAX}, {-1e20, INT32_MIN}};
  // Halves round toward +∞: 2.5 goes to 3, while -2.5 and -0.5 go to -2 and 0. Values out of int
  // range saturate, and NaN gives 0.
  for (auto& c : rounds) EXPECT_EQ(RoundFloat(c.x), c.want) << c.x;
  EXPECT_EQ(RoundFloat(std::numeric_limits<double>::quiet_NaN()), 0);

  struct {
    int n, mode, want;
  } sizes[] = {{100, 0, 128}, {90, 0, 64}, {100, 1, 128}, {100, -1, 64}, {8, 1, 16},
               {8, 0, 8},     {8, -1, 8},  {8, 2, 0},     {0, 1, 0}};
  // Mode 0 picks the nearer power of two (100 to 128, 90 to 64). Mode 1 picks the next power
  // strictly above (8 to 16), and mode -1 the power at or below. Any other mode, and n = 0, give
  // 0.
  for (auto& c : sizes) EXPECT_EQ(Pow2Size(c.n, c.mode), c.want) << c.n << "," << c.mode;
  // Degenerate sizes give a defined answer, never undefined behaviour.
  EXPECT_EQ(Pow2Size(-5, 0), 1);
  EXPECT_EQ(Pow2Size(INT32_MAX, 1), INT32_MAX);
}

TEST(Numeric, ClampMixAndDegrees) {
  EXPECT_EQ(Clamp(5, 0, 1), 1);
  EXPECT_EQ(Clamp(5, 10, 0), 0);  // lo > hi gives hi
  EXPECT_EQ(Clamp(-1, 0, 1), 0);
  // Mix(2, 4, 0.25) is 2 + 0.25·(4 - 2) = 2.5.
  EXPECT_EQ(Mix(2, 4, 0.25f), 2.5f);
  EXPECT_DOUBLE_EQ(DegToRad(180), M_PI);
  EXPECT_DOUBLE_EQ(RadToDeg(M_PI / 2), 90);
  EXPECT_EQ(ToFloat(0.1), 0.1f);
}

TEST(Numeric, CurveAndStepToward) {
  // Curve moves current toward target by (target - current)/divisor: (10 - 0)/2 gives 5, and 10 +
  // (0 - 10)/4 gives 7.5. A divisor of zero or below jumps straight to the target.
  EXPECT_EQ(Curve(10, 0, 2), 5);
  EXPECT_EQ(Curve(10, 9.9f, 0.5f), 10);  // the step passes the target
  EXPECT_EQ(Curve(10, 0, 0), 10);
  EXPECT_EQ(Curve(10, 0, -3), 10);
  EXPECT_EQ(Curve(0, 10, 4), 7.5f);

  struct {
    float target, current, step, snap, want;
  } steps[] = {{10, 0, 3, 0.5f, 3}, {10, 9, 3, 0.5f, 10}, {10, 9.8f, 3, 0.5f, 10}, {0, 5, -2, 0, 3}, {0, 1, 5, 0, 0}};
  // StepToward moves by the step's size toward the target and stops there instead of passing it: 9
  // + 3 becomes 10. A negative step still moves toward the target, as 5 to 3 shows.
  for (auto& c : steps) EXPECT_EQ(StepToward(c.target, c.current, c.step, c.snap), c.want);
}

TEST(Numeric, PackedColours) {
  // PackRGB puts 255 in the top byte. PackARGB puts its fourth argument in the top byte and the
  // first three in the bytes below it.
  EXPECT_EQ(static_cast<std::uint32_t>(PackRGB(255, 128, 0)), 0xFFFF8000u);
  EXPECT_EQ(static_cast<std::uint32_t>(PackARGB(1, 2, 3, 4)), 0x04010203u);
  int c = static_cast<int>(0x80FF4020u);
  // For 0x80FF4020, alpha is the top byte (128), then red, green (0x40 = 64) and blue (0x20 = 32).
  EXPECT_EQ(ColorRed(c), 255);
  EXPECT_EQ(ColorAlpha(c), 128);
  EXPECT_EQ(ColorGreen(c), 64);
  EXPECT_EQ(ColorBlue(c), 32);
  // Parts are added, not masked: an oversized blue spills into green.
  EXPECT_EQ(static_cast<std::uint32_t>(PackARGB(0, 0, 256, 0)), 0x00000100u);
}

TEST(Numeric, UlpDistance) {
  // The distance counts representable floats between the two values, so -0 and +0 are the same,
  // and the smallest subnormals of either sign are 2 apart.
  EXPECT_EQ(FloatUlpDistance(1.0f, 1.0000001f), 1);
  EXPECT_EQ(FloatUlpDistance(-0.0f, 0.0f), 0);
  EXPECT_EQ(FloatUlpDistance(-1.0e-45f, 1.0e-45f), 2);
  EXPECT_EQ(FloatUlpDistance(-1.0f, 1.0f), 2 * 0x3F800000);
  float inf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(FloatUlpDistance(-inf, inf), INT32_MAX);  // saturates instead of wrapping
  // FloatsEqualUlps answers 1 when the two values are at most the given number of steps apart.
  EXPECT_EQ(FloatsEqualUlps(1.0f, 1.0000001f, 1), 1);
  EXPECT_EQ(FloatsEqualUlps(1.0f, 1.0000002f, 1), 0);
}

TEST(Numeric, FloatArrayRoutines) {
  float v[3] = {3, 0, 4}, n[3];
  // vec3_normalize returns the original length and writes the unit vector to its second argument.
  EXPECT_EQ(vec3_normalize(v, n), 5);
  EXPECT_TRUE(test::Near({n[0], n[1], n[2]}, {0.6f, 0, 0.8f}));

  // A translation (1, 2, 3) times a 90° yaw maps (1, 0, 0) to (1, 2, 4).
  Mat4f t = Mat4f::FromTranslation({1, 2, 3}), yaw = Mat4f::FromYaw(90);
  Mat4f out;
  out.iw = out.jw = out.kw = 7;  // not written
  // mat4_multiply writes the affine part, sets tw to 1 and leaves iw, jw and kw untouched.
  mat4_multiply(t.data(), yaw.data(), out.data());
  EXPECT_TRUE(test::Near(out.TimesPoint({1, 0, 0}), {1, 2, 4}));
  EXPECT_EQ(out.iw, 7);
  EXPECT_EQ(out.tw, 1);

  Mat4f a = Mat4f::FromTranslation({0, 0, 0}), b = Mat4f::FromTranslation({10, 20, 30}), mid;
  b.iw = 5;
  // The translation is blended linearly to (5, 10, 15). iw is written as 0 rather than halfway to
  // b's 5.
  mat4_interpolate(a.data(), b.data(), mid.data(), 0.5f);
  EXPECT_TRUE(test::Near(mid.Translation(), {5, 10, 15}));
  EXPECT_EQ(mid.iw, 0);
  EXPECT_EQ(mid.tw, 1);
}

TEST(NumberText, FormatIsFixedAndLocaleIndependent) {
  struct {
    double x;
    const char* want;
  } cases[] = {{1, "1.00000000"},      {0.5, "0.500000000"},     {100, "100.000000"},
               {-2.25, "-2.25000000"}, {1e20, "1.00000000e+20"}, {0, "0.00000000"}};
  // Numbers print with nine significant digits and trailing zeros kept, the way printf's %#.9g
  // does. 1e20 switches to exponent form.
  for (auto& c : cases) EXPECT_EQ(FormatFloat(c.x), c.want);
  // A process locale with a decimal comma must not leak into the text forms.
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
    EXPECT_EQ(FormatFloat(0.5), "0.500000000");
    EXPECT_EQ(ParseNumber("0.5"), 0.5);
    std::setlocale(LC_NUMERIC, "C");
  }
}

TEST(NumberText, ParseIsLenient) {
  struct {
    const char* text;
    double want;
  } cases[] = {{"2", 2},   {"  -1.5", -1.5}, {"3abc", 3}, {"x", 0},   {"", 0},   {".5", 0.5},
               {"5.", 5},  {"1e3", 1000},    {"1e", 1},   {"1e+", 1}, {"-", 0},  {"+4", 4},
               {"inf", 0}, {"nan", 0},       {"0x10", 0}, {"\t7", 7}, {"1,5", 1}};
  // Leading whitespace is skipped, the longest leading decimal number is taken and the rest is
  // ignored. An incomplete exponent is dropped ("1e" gives 1), a comma stops the number, and text
  // with no number, including inf, nan and hex, gives 0.
  for (auto& c : cases) EXPECT_EQ(ParseNumber(c.text), c.want) << '"' << c.text << '"';
}

TEST(NumberText, SplitKeepsEmptyPieces) {
  // There is always one more piece than there are separators, so empty text gives one empty piece.
  EXPECT_EQ(SplitText("", ',').size(), 1u);
  auto p = SplitText("a,,b,", ',');
  ASSERT_EQ(p.size(), 4u);
  EXPECT_EQ(p[0], "a");
  EXPECT_EQ(p[1], "");
  EXPECT_EQ(p[3], "");
}

}  // namespace
}  // namespace gh
