// The spot light's cone tests and the directional light's stage fitting, texel snapping
// and atlas quadrants, as pure functions.
#include <gtest/gtest.h>

#include <cmath>

#include "math/degrees.h"
#include "render/cascade.h"
#include "render/spot_cone.h"

namespace gh {
namespace {

TEST(SpotCone, TheLocalBoxSpansTheConesBaseAndDepth) {
  const AABBf box = SpotLocalBox(10, 45);
  EXPECT_NEAR(box.x0, -10, 1e-4f);
  EXPECT_NEAR(box.x1, 10, 1e-4f);
  EXPECT_NEAR(box.y0, -10, 1e-4f);
  EXPECT_NEAR(box.y1, 10, 1e-4f);
  EXPECT_EQ(box.z0, 0);
  EXPECT_EQ(box.z1, 10);
}

TEST(SpotCone, ContainmentOfSpheres) {
  struct {
    Vec3f p;
    float radius;
    float volume;
    int query;
  } cases[] = {
      {{7, 0, 8}, 0, 1.0f, 1},                                      // 7² < 8² for both tests
      {{0, 0, 0}, 0, 0.0f, 0},                                      // the apex: k is 0 and the tests are strict
      {{0, 0, 11.01f}, 1, 0.0f, 0},                                 // beyond range + radius
      {{0, 0, 10.99f}, 1, 1.0f, 1},  {{0, 0, -1.01f}, 1, 0.0f, 0},  // behind the light by more than the radius
      {{0, 0, -0.5f}, 1, 1.0f, 1},                                  // a sphere round the light reaches in
      {{5.5f, 0, 5}, 0.5f, 0.0f, 1},                                // through the side: only the looser query test
      {{9, 0, 5}, 0.5f, 0.0f, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SpotVolumeContainsPoint(c.p, c.radius, 10, 45), c.volume) << c.p.x << "," << c.p.z << " r " << c.radius;
    EXPECT_EQ(SpotQueryVolumeContainsPoint(c.p, c.radius, 10, 45), c.query)
        << c.p.x << "," << c.p.z << " r " << c.radius;
  }
}

TEST(SpotCone, TheProjectionFrameScalesTheFirstTwoAxesByMinusTheTangent) {
  Mat4f light = Mat4f::FromYawPitchRoll(30, 10, 0);
  light.tx = 1, light.ty = 2, light.tz = 3;
  const Mat4f p = SpotProjectionMatrix(light, 30);
  const float t = -float(Tan(30));
  EXPECT_NEAR(p.ix, light.ix * t, 1e-6f);
  EXPECT_NEAR(p.jz, light.jz * t, 1e-6f);
  EXPECT_EQ(p.kx, light.kx);
  EXPECT_EQ(p.tz, 3);
  // The cone's rim at the range lands on the unit circle of the frame.
  const Vec3f rim = light.TimesPoint({10 * float(Tan(30)), 0, 10});
  const Vec3f q = p.Inverse().TimesPoint(rim);
  EXPECT_NEAR(q.x / q.z, -1, 1e-5f);
  EXPECT_NEAR(q.z, 10, 1e-4f);
}

TEST(SpotCone, TheCullingVolumeHoldsTheConeTurnedWithTheLight) {
  Mat4f light = Mat4f::FromYawPitchRoll(90, 0, 0);  // +Z turned onto +X
  light.tx = 5;
  const ConvexSolid v = SpotVolume(10, 30, light);
  const Vec3f axis = light.K();
  EXPECT_TRUE(v.IntersectsPoint(Vec3f{5, 0, 0} + axis * 9.5f, 0));
  EXPECT_TRUE(v.IntersectsPoint(Vec3f{5, 0, 0} + axis * 8 + light.J() * 4, 0));
  EXPECT_FALSE(v.IntersectsPoint(Vec3f{5, 0, 0} - axis * 1, 0));
  EXPECT_FALSE(v.IntersectsPoint(Vec3f{5, 0, 0} + axis * 10.5f, 0));
  EXPECT_FALSE(v.IntersectsPoint(Vec3f{5, 0, 0} + axis * 2 + light.J() * 4, 0));
}

TEST(SpotCone, TheConeFactorIsFullInsideTheInnerAngleAndNoneOutsideTheOuter) {
  struct {
    float angle, inner, outer, factor;
  } cases[] = {
      {0, 35, 45, 1},  {35, 35, 45, 1}, {45, 35, 45, 0},
      {60, 35, 45, 0}, {30, 40, 40, 1}, {41, 40, 40, 0},  // no band: a sharp edge
      {30, 50, 40, 1},                                    // inner beyond outer counts as a sharp edge too
  };
  for (const auto& c : cases)
    EXPECT_NEAR(SpotConeFactor(float(Cos(c.angle)), c.inner, c.outer), c.factor, 1e-5f) << c.angle;
  const float half = SpotConeFactor(float(Cos(40)), 35, 45);
  EXPECT_GT(half, 0.3f);
  EXPECT_LT(half, 0.7f);
  EXPECT_TRUE(ConeAnglesUsable(35, 45));
  for (auto [inner, outer] : {std::pair{35.f, 0.f}, {35.f, 90.f}, {35.f, -10.f}, {NAN, 45.f}, {35.f, INFINITY}})
    EXPECT_FALSE(ConeAnglesUsable(inner, outer)) << inner << " " << outer;
}

TEST(Cascade, StageCentresLieHalfwayAlongTheirSlices) {
  float viewrange[4] = {6, 20, 100, 120}, center[4];
  CascadeCenters(viewrange, center);
  EXPECT_EQ(center[0], 3);
  EXPECT_EQ(center[1], 13);
  EXPECT_EQ(center[2], 60);
  EXPECT_EQ(center[3], 110);
  viewrange[1] = 50;
  CascadeCenters(viewrange, center);
  EXPECT_EQ(center[1], 28);
  EXPECT_EQ(CascadeArea({3, 4, 3}, 3), 5);
}

TEST(Cascade, TheSnapPutsTheWorldOriginOnTheStepGrid) {
  EXPECT_FLOAT_EQ(CascadeSnapStep(10, 1024), 20.0f / 512);
  EXPECT_FLOAT_EQ(CascadeSnapStep(10, 3), 20.0f);  // 3 / 2 = 1
  EXPECT_EQ(CascadeSnapStep(10, 1), 0);
  const float step = CascadeSnapStep(37.25f, 1024);
  for (const Vec3f o : {Vec3f{0.013f, -5.7f, 3}, Vec3f{123.456f, 0.5f * step, 0}, Vec3f{-0.5f * step, -9999.3f, 1}}) {
    const Vec3f move = CascadeSnapMove(o, step);
    EXPECT_EQ(move.z, 0);
    for (const float left : {o.x - move.x, o.y - move.y}) {
      const float n = left / step;
      EXPECT_NEAR(n, std::round(n), 1e-2f) << left;
    }
    EXPECT_LE(std::fabs(move.x), step * 0.5f + 1e-3f);
    EXPECT_LE(std::fabs(move.y), step * 0.5f + 1e-3f);
  }
  EXPECT_EQ(CascadeSnapMove({1, 2, 3}, 0).x, 0);
}

TEST(Cascade, StagesFillTheQuadrantsOfTheDoubleSizedBuffer) {
  const int expected[4][4] = {{0, 0, 64, 64}, {64, 0, 64, 64}, {0, 64, 64, 64}, {64, 64, 64, 64}};
  for (int s = 0; s < 4; ++s) {
    int v[4];
    CascadeQuadrant(s, 64, v);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(v[i], expected[s][i]) << "stage " << s;
  }
}

}  // namespace
}  // namespace gh
