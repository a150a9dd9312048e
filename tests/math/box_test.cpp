// Value boxes and the space transforms.
#include "math/box.h"

#include <gtest/gtest.h>

#include <vector>

#include "math/space_transform.h"
#include "math_test_util.h"

namespace gh {
namespace {

using test::Box;

// The radius goes through fast_sqrt, so it is not exact: 1.7276 is just under √3 ≈ 1.7321, the
// half-diagonal of this 2-unit cube, and an all-zero box still gets a tiny positive radius instead
// of 0.
TEST(AABBf, RadiusIsTheBitPatternApproximation) {
  AABBf zero;
  zero.Update();
  EXPECT_NEAR(zero.radius, 8.0e-20f, 1e-21f);
  AABBf b = Box(0, 0, 0, 2, 2, 2);
  EXPECT_NEAR(b.radius, 1.7276f, 1e-4);
  // Center and w are also filled in by Update, and w is the full x extent (2 for 0 to 2), not a
  // half-width.
  EXPECT_EQ(b.Center(), (Vec3f{1, 1, 1}));
  EXPECT_EQ(b.w, 2);
}

TEST(AABBf, ResetAndAddLeaveDerivedFieldsAlone) {
  AABBf b = Box(0, 0, 0, 1, 1, 1);
  b.radius = 5;
  b.Reset();
  EXPECT_EQ(b.radius, 5);
  EXPECT_EQ(b.x1 + b.cx + b.w, 0);

  AABBf a = Box(0, 0, 0, 1, 1, 1);
  float oldRadius = a.radius;
  // The union runs from -1 to 1 on x, so an Update would give cx 0 and w 2. The expected 0.5 and 1
  // are the unit box's old values: after Add, callers must call Update themselves before reading
  // derived fields.
  a.Add(Box(-1, 0, 0, 0, 1, 1));
  EXPECT_EQ(a.MinExtent(), (Vec3f{-1, 0, 0}));
  EXPECT_EQ(a.MaxExtent(), (Vec3f{1, 1, 1}));
  EXPECT_EQ(a.cx, 0.5f);
  EXPECT_EQ(a.w, 1);
  EXPECT_EQ(a.radius, oldRadius);
}

TEST(AABBf, PointAndBoxTests) {
  AABBf unit = Box(0, 0, 0, 1, 1, 1);
  // A point on a face counts as inside. The margin widens the box: x = 1.1 is 0.1 outside, which
  // is within a margin of 0.2.
  EXPECT_TRUE(unit.IntersectsPoint({1, 0.5f, 0.5f}, 0));
  EXPECT_TRUE(unit.IntersectsPoint({1.1f, 0.5f, 0.5f}, 0.2f));
  EXPECT_FALSE(unit.IntersectsPoint({1.1f, 0.5f, 0.5f}, 0));
  AABBf touching = Box(1, 0, 0, 2, 1, 1);
  // IntersectsAABB grows the box by the margin and Intersects shrinks it. The boxes share only the
  // face x = 1, so shrinking by 0.1 is enough to separate them.
  EXPECT_TRUE(unit.IntersectsAABB(touching, 0));
  EXPECT_TRUE(unit.Intersects(touching, 0));
  EXPECT_TRUE(unit.IntersectsAABB(touching, 0.1f));
  EXPECT_FALSE(unit.Intersects(touching, 0.1f));  // grows versus shrinks
  EXPECT_TRUE(unit.Contains(Box(0.2f, 0.2f, 0.2f, 1, 1, 1)));
  EXPECT_FALSE(unit.Contains(Box(0.2f, 0.2f, 0.2f, 1.1f, 1, 1)));
  // The inner box reaches x = 1, one of the unit box's faces. The second inner box stops at 0.9
  // and touches no face.
  EXPECT_TRUE(unit.IsOnEdge(Box(0.5f, 0.5f, 0.5f, 1, 0.7f, 0.7f)));
  EXPECT_FALSE(unit.IsOnEdge(Box(0.5f, 0.5f, 0.5f, 0.9f, 0.7f, 0.7f)));
  // The margin is subtracted and the result is clamped at 0. The point is 2 from the face x = 1,
  // so margin 0.5 gives 1.5 and margin 3 gives 0 rather than -1. The last point is 3 off on x and
  // 4 off on y, so the distance is 5.
  EXPECT_EQ(unit.DistanceToPoint({3, 0.5f, 0.5f}, 0), 2);
  EXPECT_EQ(unit.DistanceToPoint({3, 0.5f, 0.5f}, 0.5f), 1.5f);
  EXPECT_EQ(unit.DistanceToPoint({3, 0.5f, 0.5f}, 3), 0);
  EXPECT_EQ(unit.DistanceToPoint({4, 5, 0.5f}, 0), 5);
}

TEST(AABBf, PlaneSides) {
  Planef g = Planef::Ground();
  // The answer is 1 when the whole box is on the positive side, -1 when it is all on the negative
  // side, and 0 when it straddles the plane.
  EXPECT_EQ(Box(0, 1, 0, 1, 2, 1).IntersectsPlane(g), 1);
  EXPECT_EQ(Box(0, -2, 0, 1, -1, 1).IntersectsPlane(g), -1);
  EXPECT_EQ(Box(0, -1, 0, 1, 1, 1).IntersectsPlane(g), 0);
  EXPECT_EQ(Box(0, 0, 0, 1, 1, 1).IntersectsPlane(g), 1);  // touching from the positive side
  EXPECT_EQ(Box(0, 0, 0, 1, 0, 1).IntersectsPlane(g), 0);  // flat on the plane
}

TEST(AABBf, SegmentTests) {
  // IntersectsRay takes p0 and p1 as the ends of a finite segment. The second case lies on a line
  // through the box but ends before reaching it.
  AABBf unit = Box(0, 0, 0, 1, 1, 1);
  struct {
    Vec3f p0, p1;
    bool want;
  } cases[] = {
      {{-1, 0.5f, 0.5f}, {2, 0.5f, 0.5f}, true},
      {{2, 0.5f, 0.5f}, {3, 0.5f, 0.5f}, false},
      {{1.5f, 2, 0.5f}, {2, 1.5f, 0.5f}, false},
      {{0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, true},     // a point inside
      {{-1, -1, -1}, {2, 2, 2}, true},                    // the diagonal
      {{-1, 0.5f, 2}, {2, 0.5f, 2}, false},               // parallel, outside the z slab
      {{-1, 0, 0.5f}, {2, 0, 0.5f}, true},                // lying on the y0 face
      {{-1, 1, 1}, {2, 1, 1}, true},                      // along an edge
      {{0.5f, 3, 0.5f}, {0.5f, 1, 0.5f}, true},           // ending on a face
      {{-0.5f, 2, 0.5f}, {2, -0.5f, 0.5f}, true},         // clipping a corner region
      {{-0.5f, 0.4f, 0.5f}, {0.4f, -0.5f, 0.5f}, false},  // passing by a corner
  };
  // The endpoints are streamed into the message because the anonymous case struct has no printer.
  for (auto& c : cases)
    EXPECT_EQ(unit.IntersectsRay(c.p0, c.p1), c.want)
        << c.p0.x << "," << c.p0.y << "," << c.p0.z << " -> " << c.p1.x << "," << c.p1.y << "," << c.p1.z;
}

TEST(AABBf, TransformAndCloud) {
  AABBf unit = Box(0, 0, 0, 1, 1, 1);
  Mat4f yaw = Mat4f::FromYaw(90), move = Mat4f::FromTranslation({10, 0, 0});
  // Transformed maps through the first matrix and then through the inverse of the second; nullptr
  // skips either step. Yaw 90 sends x 0..1 to z 0..1 and z 0..1 to x -1..0, which gives min (-1,
  // 0, 0) and max (0, 1, 1).
  AABBf r = unit.Transformed(&yaw, nullptr);
  EXPECT_TRUE(test::Near(r.MinExtent(), {-1, 0, 0}));
  EXPECT_TRUE(test::Near(r.MaxExtent(), {0, 1, 1}));
  AABBf back = unit.Transformed(nullptr, &move);  // into the space of `move`
  EXPECT_EQ(back.x0, -10);
  // Unlike Add, Transformed recomputes the derived fields: cx is -10 + 0.5.
  EXPECT_EQ(back.cx, -9.5f);
  AABBf same = unit.Transformed(&move, &move);
  EXPECT_TRUE(test::Near(same.MinExtent(), unit.MinExtent()));

  std::vector<float> pts = {1, 2, 3, -1, 5, 0, 0, 0, 9};
  // FromCloud reads count triples: (1,2,3), (-1,5,0) and (0,0,9). Mins are (-1,0,0), maxes are
  // (1,5,9), and cz is (0 + 9) / 2 = 4.5.
  AABBf c = AABBf::FromCloud(3, pts.data());
  EXPECT_EQ(c.MinExtent(), (Vec3f{-1, 0, 0}));
  EXPECT_EQ(c.MaxExtent(), (Vec3f{1, 5, 9}));
  EXPECT_EQ(c.cz, 4.5f);
  // A count below 1 with a null pointer gives a box whose max is the origin.
  EXPECT_EQ(AABBf::FromCloud(-2, nullptr).MaxExtent(), Vec3f{});
  // A first point away from the origin: the origin is not included.
  float one[3] = {5, 5, 5};
  EXPECT_EQ(AABBf::FromCloud(1, one).MinExtent(), (Vec3f{5, 5, 5}));
}

TEST(SpaceTransform, PointsVectorsNormalsAndRotations) {
  Mat4f up5 = Mat4f::FromTranslation({0, 5, 0});
  EXPECT_EQ(TransformPoint({1, 0, 0}, nullptr, nullptr), (Vec3f{1, 0, 0}));
  EXPECT_EQ(TransformPoint({1, 0, 0}, &up5, nullptr), (Vec3f{1, 5, 0}));
  // Points follow the same from/to convention as boxes: up5 as `to` is inverted, so y becomes -5.
  // TransformVector drops the translation.
  EXPECT_EQ(TransformPoint({1, 0, 0}, nullptr, &up5), (Vec3f{1, -5, 0}));
  EXPECT_EQ(TransformVector({1, 0, 0}, &up5, nullptr), (Vec3f{1, 0, 0}));
  Mat4f stretch = Mat4f::FromScale({3, 1, 1});
  // Normals are rescaled to unit length: (2,0,0) comes back as (1,0,0). A zero normal stays zero
  // instead of becoming NaN.
  EXPECT_TRUE(test::Near(TransformNormal({2, 0, 0}, &stretch, nullptr), {1, 0, 0}));
  EXPECT_EQ(TransformNormal({0, 0, 0}, &stretch, nullptr), Vec3f{});

  Quatf q = Quatf::FromAngleAxis(30, {0, 1, 0});
  Mat4f yaw60 = Mat4f::FromTranslation({1, 2, 3}).Times(Mat4f::FromYaw(60));
  EXPECT_EQ(TransformQuat(q, nullptr, nullptr), q);
  // Rotations add up. The yaw60 matrix as `from` takes 30° to 90°, and as `to` it takes 30° to
  // -30°; the translation has no effect.
  EXPECT_TRUE(test::SameRotation(TransformQuat(q, &yaw60, nullptr), Quatf::FromAngleAxis(90, {0, 1, 0})));
  EXPECT_TRUE(test::SameRotation(TransformQuat(q, nullptr, &yaw60), Quatf::FromAngleAxis(-30, {0, 1, 0})));
  EXPECT_TRUE(test::SameRotation(TransformQuat(q, &yaw60, &yaw60), q));
}

TEST(SpaceTransform, PointInsidePlanes) {
  // With no planes at all, every point counts as inside.
  EXPECT_TRUE(PointInsidePlanes({}, {1, 2, 3}));
  Planef planes[] = {{0, 1, 0, -1}, {1, 0, 0, -1}};   // y <= 1 and x <= 1
  EXPECT_TRUE(PointInsidePlanes(planes, {1, 1, 0}));  // on a plane counts as inside
  EXPECT_FALSE(PointInsidePlanes(planes, {1, 1.5f, 0}));
}

}  // namespace
}  // namespace gh
