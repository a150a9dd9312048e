// Value vectors and lines.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "math/line.h"
#include "math/vector.h"
#include "math_test_util.h"

namespace gh {
namespace {

// Used to check that a non-finite length normalizes to zero.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Normalized returns the zero vector when the length is zero or NaN, instead of dividing by it.
// (3, 0, 4) has length 5.
TEST(Vec3f, NormalizeAnswersZeroForDegenerateLengths) {
  EXPECT_TRUE(test::Near(Vec3f{3, 0, 4}.Normalized(), {0.6f, 0, 0.8f}));
  EXPECT_EQ(Vec3f{}.Normalized(), Vec3f{});
  EXPECT_EQ((Vec3f{kNaN, 1, 1}.Normalized()), Vec3f{});
  EXPECT_EQ((Vec2f{0, 0}.Normalized()), Vec2f{});
  EXPECT_TRUE(test::Near({Vec2f{0, 2}.Normalized().x, Vec2f{0, 2}.Normalized().y}, {0, 1}));
}

TEST(Vec3f, MainAxisFavoursY) {
  for (const auto& c : test::kMainAxisCases)
    EXPECT_EQ(c.v.MainAxis(), c.want) << c.v.x << "," << c.v.y << "," << c.v.z;
}

TEST(Vec3f, CompareIsNotATotalOrder) {
  // This table also drives the script object's Compare, so the value form and the object form stay
  // in step.
  for (const auto& c : test::kVec3CompareCases) EXPECT_EQ(c.a.Compare(c.b), c.want) << &c - test::kVec3CompareCases;
}

TEST(Vec3f, ArithmeticFormulas) {
  Vec3f a{1, -2, 3}, b{4, 5, 6};
  EXPECT_EQ(-a, (Vec3f{-1, 2, -3}));
  // The cross product is (y·bz − z·by, z·bx − x·bz, x·by − y·bx), which here gives (-27, 6, 13).
  EXPECT_EQ(a.Cross(b), (Vec3f{-2 * 6 - 3 * 5, 3 * 4 - 1 * 6, 1 * 5 - (-2) * 4}));
  EXPECT_EQ(a.Dot(b), 4 - 10 + 18);
  EXPECT_EQ(a.Blend(b, 0.5f), (Vec3f{2.5f, 1.5f, 4.5f}));
  EXPECT_EQ((Vec3f{2, 4, 8}.Reciprocal()), (Vec3f{0.5f, 0.25f, 0.125f}));
  // Each angle wraps separately: 370 becomes 10, -370 becomes -10 and 720 becomes 0.
  EXPECT_EQ((Vec3f{370, -370, 720}.WrappedAngles()), (Vec3f{10, -10, 0}));
  EXPECT_TRUE(Vec3f{}.AllEqual(0));
}

// Cross keeps a's w (7). Dot includes w, so here it is only 7·9 = 63.
TEST(Vec4f, CrossKeepsThisW) {
  Vec4f a{1, 0, 0, 7}, b{0, 1, 0, 9};
  EXPECT_EQ(a.Cross(b), (Vec4f{0, 0, 1, 7}));
  EXPECT_EQ(a.Dot(b), 63);
}

TEST(Linef, DistanceAndClosestPoint) {
  // Skew lines: the x axis and a line parallel to z through (1, 2, 0).
  Linef a{{0, 0, 0}, {1, 0, 0}}, b{{1, 2, 0}, {0, 0, 1}};
  EXPECT_FLOAT_EQ(a.DistanceTo(b), 2);
  Vec3f hit{9, 9, 9};
  // The lines are 2 apart. Tolerance -1 accepts that distance and 2.01 accepts it, while 0 and 2
  // refuse it. The hit is the point on a closest to b.
  EXPECT_TRUE(a.Intersects(b, -1, hit));
  EXPECT_TRUE(test::Near(hit, {1, 0, 0}));
  EXPECT_FALSE(a.Intersects(b, 0, hit));  // 0 never accepts
  EXPECT_FALSE(a.Intersects(b, 2, hit));  // distance² must be below tolerance²
  EXPECT_TRUE(a.Intersects(b, 2.01f, hit));
  EXPECT_EQ(a.Evaluate(0.5f), (Vec3f{0.5f, 0, 0}));
  EXPECT_EQ(Linef::FromEndPoints({1, 1, 1}, {2, 3, 4}).delta, (Vec3f{1, 2, 3}));
}

// For parallel lines, the distance is the perpendicular gap of 3, and Intersects still gives a
// finite point. With zero deltas, the distance is simply the gap between the two origins: (0, 4,
// 3) is 5 from the origin.
TEST(Linef, ParallelLinesKeepTheirTrueDistance) {
  Linef a{{0, 0, 0}, {1, 0, 0}}, b{{5, 3, 0}, {2, 0, 0}};
  EXPECT_FLOAT_EQ(a.DistanceTo(b), 3);
  Vec3f hit;
  EXPECT_TRUE(a.Intersects(b, -1, hit));
  EXPECT_TRUE(std::isfinite(hit.x));
  // Two points (zero deltas): the distance between them.
  EXPECT_FLOAT_EQ((Linef{{0, 0, 0}, {}}.DistanceTo(Linef{{0, 4, 3}, {}})), 5);
}

}  // namespace
}  // namespace gh
