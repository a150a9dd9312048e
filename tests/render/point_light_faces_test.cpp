// The point light's face tables: each shadow pass, its culling volume, its flags, the
// volume the light pass draws for the face and the lookup frame the face is sampled
// with all describe the same 90-degree sector.
#include "render/point_light_faces.h"

#include <gtest/gtest.h>

#include <cmath>

namespace gh {
namespace {

// Where a world direction w (from the light) lands in the shadow map of pass p, as the
// pass's perspective view (90 degrees, Z flipped by the view) projects it.
Vec3f ShadowPassProjection(int p, const Vec3f& w) {
  const Mat4f m = PointLightPassMatrix(p, {0, 0, 0}, 0);
  const float x = w.Dot(m.I()), y = w.Dot(m.J()), z = w.Dot(m.K());
  return {0.5f + 0.5f * x / z, 0.5f + 0.5f * y / z, z};
}

// The light pass's lookup of the same direction through face f's frame M1: the texture
// coordinates the light shaders compute, and the depth along the view.
Vec3f FaceLookup(int f, const Vec3f& w) {
  const Vec3f q = PointLightFaceM1(f).TimesVector(w);
  return {0.5f - 0.5f * q.x / q.z, 0.5f - 0.5f * q.y / q.z, q.z};
}

TEST(PointLightFaces, ThePassesCoverTheSixAxesWithTheirOwnVolumeAndFlags) {
  int flags = 0, volumes = 0;
  for (int p = 0; p < 6; ++p) {
    const PointLightPass& pass = kPointLightPasses[p];
    EXPECT_EQ(pass.dynamicFlag, PointLightVolumeDynamicFlag(pass.volume)) << p;
    EXPECT_EQ(pass.staticFlag, PointLightVolumeStaticFlag(pass.volume)) << p;
    EXPECT_EQ(pass.staticFlag, pass.dynamicFlag * 64) << p;
    flags |= pass.dynamicFlag | pass.staticFlag;
    volumes |= 1 << pass.volume;
    // The pass looks along its direction: the view's third axis.
    const Mat4f m = PointLightPassMatrix(p, {1, 2, 3}, 0.5f);
    EXPECT_NEAR(m.K().Dot(pass.direction), 1, 1e-6f) << p;
    EXPECT_NEAR(std::fabs(m.Determinant()), 1, 1e-6f) << p;
    const Vec3f expected = Vec3f{1, 2, 3} - pass.direction * 0.5f;
    EXPECT_NEAR(m.tx, expected.x, 1e-6f);
    EXPECT_NEAR(m.ty, expected.y, 1e-6f);
    EXPECT_NEAR(m.tz, expected.z, 1e-6f);
  }
  EXPECT_EQ(flags, kPointLightAllFlags);
  EXPECT_EQ(volumes, 63);
  EXPECT_EQ(PromoteStaticFlags(128 | 2048), 128 | 2 | 2048 | 32);
  EXPECT_EQ(PromoteStaticFlags(kPointLightAllFlags), kPointLightAllFlags);
  EXPECT_EQ(PromoteStaticFlags(63), 63);
}

TEST(PointLightFaces, EachVolumeOpensAlongItsPassFromTheLightToTheRange) {
  const Vec3f light{3, -1, 2};
  const float range = 10;
  for (int p = 0; p < 6; ++p) {
    const PointLightPass& pass = kPointLightPasses[p];
    const ConvexSolid v = PointLightVolume(pass.volume, range, light);
    EXPECT_TRUE(v.IntersectsPoint(light + pass.direction * 5, 0)) << "pass " << p;
    EXPECT_TRUE(v.IntersectsPoint(light + pass.direction * 9.9f, 0)) << "pass " << p;
    EXPECT_FALSE(v.IntersectsPoint(light + pass.direction * 10.5f, 0)) << "beyond the range, pass " << p;
    EXPECT_FALSE(v.IntersectsPoint(light - pass.direction * 5, 0)) << "behind, pass " << p;
    // The base corner sits at 45 degrees: a point just inside the sector's edge.
    for (int q = 0; q < 6; ++q)
      if (kPointLightPasses[q].direction.Dot(pass.direction) == 0) {
        const Vec3f edge = light + pass.direction * 6 + kPointLightPasses[q].direction * 5.9f;
        EXPECT_TRUE(v.IntersectsPoint(edge, 0)) << "pass " << p << " towards " << q;
      }
  }
}

TEST(PointLightFaces, TheLightPassSamplesEachFaceWhereItsShadowPassDrewIt) {
  const Vec3f lateral[] = {{0, 0, 0}, {0.3f, -0.2f, 0.1f}, {-0.6f, 0.5f, 0.4f}, {0.9f, 0.9f, -0.9f}};
  for (int f = 0; f < 6; ++f) {
    const Vec3f d = kPointLightPasses[f].direction;
    for (const Vec3f& l : lateral) {
      // A direction inside the face's sector: along the view, with a sideways part.
      const Vec3f w = d * 2 + (l - d * l.Dot(d)) * 2;
      const Vec3f drawn = ShadowPassProjection(f, w), looked = FaceLookup(f, w);
      EXPECT_NEAR(looked.x, drawn.x, 1e-5f) << "face " << f;
      EXPECT_NEAR(looked.y, drawn.y, 1e-5f) << "face " << f;
      EXPECT_NEAR(looked.z, drawn.z, 1e-5f) << "face " << f;
    }
  }
}

TEST(PointLightFaces, TheFaceVolumeCoversTheFaceSectorOutToTheRange) {
  const Vec3f light{1, 2, 3};
  for (int f = 0; f < 6; ++f) {
    const Mat4f m = PointLightFaceVolumeMatrix(f, light, 4);
    const Vec3f apex = m.TimesPoint({0, 0, 0});
    const Vec3f base = m.TimesPoint({0, 0, -1});
    const Vec3f corner = m.TimesPoint({0.5f, 0.5f, -1});
    EXPECT_NEAR((apex - light).Length(), 0, 1e-5f) << f;
    const Vec3f along = (base - light) * 0.25f;
    EXPECT_NEAR(along.Dot(kPointLightPasses[f].direction), 1, 1e-5f) << "face " << f;
    // The base's corners lie at 45 degrees on both sideways axes.
    const Vec3f side = corner - base;
    EXPECT_NEAR(std::fabs(side.x) + std::fabs(side.y) + std::fabs(side.z), 8, 1e-4f) << f;
  }
}

}  // namespace
}  // namespace gh
