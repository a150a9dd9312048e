// Shadow maps under GL: when each kind draws them and into what, the light's pose kept,
// the buffers' sizes and limits, and every light shader variant the pass can ask for.
#include <set>

#include "assets/shader.h"
#include "assets/surface.h"
#include "math/tvec.h"
#include "platform/gl_caps.h"
#include "render/corona.h"
#include "render/emitter.h"
#include "render/emitter_commands.h"
#include "render/light_shaders.h"
#include "tests/render/light_gl_support.h"

namespace gh::test {
namespace {

class LightShadowGL : public LightGL {
protected:
  // One world render into the G-buffer, which draws the shadow maps.
  void RenderShadows() {
    SetBuffer(gbuffer.get());
    RenderWorld(0);
  }
  // A depth texture's values, row 0 at the bottom.
  static std::vector<float> Depths(TTexture* t) {
    const int w = t->Width(), h = t->Height();
    std::vector<float> d(size_t(w) * size_t(h));
    t->Bind(0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, d.data());
    return d;
  }
  // The index count drawn into shadow maps since the last call.
  static int ShadowIndicesDrawn() {
    const int n = shadowtrisrendered;
    shadowtrisrendered = 0;
    return n;
  }
};

TEST_F(LightShadowGL, APointLightDrawsAllSixFacesAtFirstThenOnlyWhatChanges) {
  Ref<TMesh> floor = Floor();
  Ref<TMesh> box = Box({0, 2, -3});  // in the view of pass 3 only (looking along -Z)
  Ref<TPointLight> light = CreatePointLight(10, nullptr);
  light->SetPositionf(0, 2, 0, 1);
  RenderShadows();
  EXPECT_EQ(world->ShadowsDrawn, 6);
  EXPECT_EQ(light->drawShadowNeeded, 0);
  for (int f = 0; f < 6; ++f) EXPECT_TRUE(light->FaceBuffer(f)) << f;
  RenderShadows();
  EXPECT_EQ(world->ShadowsDrawn, 0) << "nothing changed";
  box->SetPositionf(0.5f, 2, -3, 1);
  RenderShadows();
  EXPECT_EQ(world->ShadowsDrawn, 1) << "the moved box touches one face";
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(LightShadowGL, AMovedPointLightGathersItsMeshesAgainOnlyBeyondAHundredthOfAUnit) {
  Ref<TMesh> floor = Floor();
  Ref<TPointLight> light = CreatePointLight(10, nullptr);
  light->SetPositionf(0, 2, 0, 1);
  RenderShadows();
  ASSERT_TRUE(light->affectedMeshes->Contains(floor.get()));
  light->affectedMeshes->Clear();
  light->SetPositionf(0.005f, 2, 0, 1);
  RenderShadows();
  EXPECT_FALSE(light->affectedMeshes->Contains(floor.get()));
  light->SetPositionf(0.025f, 2, 0, 1);
  RenderShadows();
  EXPECT_TRUE(light->affectedMeshes->Contains(floor.get()));
  // The shadow pass poses the light per face and sets it back.
  EXPECT_NEAR(light->WorldPosition().x, 0.025f, 1e-6f);
  EXPECT_EQ(light->Matrix().K().z, 1);
}

TEST_F(LightShadowGL, APointFaceViewEndsAtItsFarFactorOfTheRange) {
  Ref<TMesh> floor = Floor();
  Ref<TPointLight> light = CreatePointLight(10, nullptr);
  auto far = [&] {
    // glFrustum's matrix: kz = -(f + n) / (f - n), tz = -2fn / (f - n).
    const Mat4f p = light->projectionmatrix->Value();
    return p.tz / (p.kz + 1);
  };
  RenderShadows();
  EXPECT_NEAR(far(), 9.6f, 1e-3f);
  SetShadowOffset(light.get(), 0, 1, 0);
  RenderShadows();
  EXPECT_NEAR(far(), 10, 1e-3f);
}

TEST_F(LightShadowGL, ASpotLightWithTheStaticCacheRedrawsOnlyWhatChanged) {
  Ref<TMesh> floor = Floor();
  floor->SetShadowMode(2, 0);  // a static caster
  Ref<TMesh> box = Box({0, 2, 0});
  Ref<TSpotLight> spot = CreateSpotLight(10, nullptr);
  spot->SetShadowMode(7, 0);
  spot->SetPositionf(0, 5, 0, 1);
  spot->SetRotationf(90, 0, 0, 1);
  RenderShadows();
  ASSERT_TRUE(spot->staticshadowbuffer);
  ShadowIndicesDrawn();
  // A dynamic caster moved: the dynamic pass alone, over the cached static depth.
  box->SetPositionf(0.2f, 2, 0, 1);
  RenderShadows();
  EXPECT_EQ(ShadowIndicesDrawn(), 36);
  // A static caster changed: both.
  floor->SetPositionf(0, 0.01f, 0, 1);
  RenderShadows();
  EXPECT_EQ(ShadowIndicesDrawn(), 36 + 6);
  // Turning the light about its own axis keeps its meshes (only a move or a turn of
  // its first two axes gathers them again).
  spot->affectedMeshes->Clear();
  spot->drawShadowNeeded = 3;
  Mat4f m = spot->Matrix();
  m.kx = -m.kx, m.ky = -m.ky, m.kz = -m.kz;
  spot->lastRenderMatrix->Set(m);
  RenderShadows();
  EXPECT_TRUE(spot->affectedMeshes->IsEmpty());
}

TEST_F(LightShadowGL, ADirectionalLightFitsSnapsAndKeepsItsPose) {
  Ref<TMesh> floor = Floor();
  Ref<TDirectionalLight> sun = CreateDirectionalLight(nullptr);
  sun->SetRotationf(60, 30, 0, 1);
  sun->SetPositionf(1, 2, 3, 1);
  SetShadowmapSize(sun.get(), 64);
  const Mat4f before = sun->Matrix();
  camera->SetPositionf(3.3f, kCameraHeight, -1.7f, 1);
  RenderShadows();
  EXPECT_EQ(world->ShadowsDrawn, 1);
  EXPECT_EQ(sun->Matrix(), before) << "scripts see the light unmoved";
  ASSERT_TRUE(sun->shadowbuffer);
  EXPECT_EQ(sun->shadowbuffer->Width(), 128);
  for (int s = 0; s < 3; ++s) {
    // The world origin lies on the stage's grid of two texels.
    const Mat4f p = sun->projectionMatrix[size_t(s)]->Value();
    const Mat4f frame = Mat4f::FromTranslation(p.Translation()).Times(Mat4f::FromRotation(before.Rotation()));
    const Vec3f origin = frame.Inverse().TimesPoint({0, 0, 0});
    const float step = CascadeSnapStep(sun->Area(s), 64);
    for (float v : {origin.x / step, origin.y / step}) EXPECT_NEAR(v, std::round(v), 2e-3f) << "stage " << s;
  }
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(LightShadowGL, ACasterBesideAStageAxisLandsInThatStagesQuadrant) {
  Ref<TDirectionalLight> sun = CreateDirectionalLight(nullptr);
  sun->SetRotationf(90, 0, 0, 1);
  constexpr int r = 128;  // a unit box must cover texels of stage 1's 58-unit view
  SetShadowmapSize(sun.get(), r);
  camera->SetRotationf(0, 0, 0, 1);  // looking along +Z at height 10
  RenderShadows();
  sun->Update(camera.get());
  // A small box 0.8 x area(1) to the side of stage 1's centre point.
  const float a = sun->Area(1);
  Ref<TMesh> box = Box({0.8f * a, kCameraHeight, sun->Center(1)}, 1);
  RenderShadows();
  ASSERT_TRUE(sun->shadowmap);
  const std::vector<float> depth = Depths(sun->shadowmap.get());
  // Stage 1 is the top right quadrant (rows from the bottom: r to 2r); the box lies
  // 0.8 x half the quadrant's width right of its centre, light space X being world X.
  int inStage1 = 0, inStage3 = 0;
  float columnSum = 0;
  for (int y = 0; y < 2 * r; ++y)
    for (int x = 0; x < 2 * r; ++x) {
      if (depth[size_t(y) * 2 * r + size_t(x)] >= 1) continue;
      if (x >= r && y >= r) {
        ++inStage1;
        columnSum += float(x - r) + 0.5f;
      }
      if (x >= r && y < r) ++inStage3;
    }
  ASSERT_GT(inStage1, 0);
  EXPECT_NEAR(columnSum / float(inStage1), r / 2 * 1.8f, 2);
  EXPECT_EQ(inStage3, 0) << "stage 3 is never drawn";
}

// The drawn texels of stage s's quadrant of a directional light's map of resolution r,
// and their mean column and row within it (rows from the bottom).
struct QuadrantTexels {
  int count = 0;
  float x = 0, y = 0;
};

QuadrantTexels DrawnIn(const std::vector<float>& depth, int r, int stage) {
  int quadrant[4];
  CascadeQuadrant(stage, r, quadrant);
  const int bottom = r - quadrant[1];  // the quadrant's y is counted from the top
  QuadrantTexels t;
  for (int y = bottom; y < bottom + r; ++y)
    for (int x = quadrant[0]; x < quadrant[0] + r; ++x) {
      if (depth[size_t(y) * 2 * r + size_t(x)] >= 1) continue;
      ++t.count;
      t.x += float(x - quadrant[0]) + 0.5f;
      t.y += float(y - bottom) + 0.5f;
    }
  if (t.count > 0) t.x /= float(t.count), t.y /= float(t.count);
  return t;
}

TEST_F(LightShadowGL, AnEmitterCastsIntoEachStageWithThatStagesViewAndIsSortedOnlyAtTheFirst) {
  Ref<TDirectionalLight> sun = CreateDirectionalLight(nullptr);
  sun->SetRotationf(90, 0, 0, 1);  // looking down: light space X is world X
  constexpr int r = 128;
  SetShadowmapSize(sun.get(), r);
  camera->SetRotationf(0, 0, 0, 1);  // looking along +Z at height 10
  RenderShadows();
  // Still particles, the only casters, between the centres of stages 0 and 1; a corona
  // beside them.
  constexpr float z = 5;
  Ref<TEmitter> emitter = CreateEmitter(3, 1000, Vec3(0, 0, 0).get(), 0, nullptr);
  emitter->SetPositionf(0, kCameraHeight - 2, z, 1);
  emitter->SetWaver(0);
  emitter->SetRadius(2, 2);
  Ref<TCorona> corona = CreateCorona(nullptr);
  corona->SetPositionf(2, kCameraHeight - 2, z, 1);
  for (int i = 0; i < 60; ++i) UpdateWorld(1);
  RenderShadows();
  const std::vector<float> depth = Depths(sun->shadowmap.get());
  // Each stage draws them where its own view puts them: on the quadrant's middle column
  // (both stage axes pass x = 0, up to the texel snap of two texels) and as far from its
  // middle row as they are from the stage's centre point, at the stage's scale.
  for (int s : {0, 1, 2}) {
    const QuadrantTexels t = DrawnIn(depth, r, s);
    const float texel = 2 * sun->Area(s) / r;
    ASSERT_GT(t.count, 0) << "stage " << s;
    EXPECT_NEAR(t.x, r / 2.0f, 2.5f) << "stage " << s;
    EXPECT_NEAR(std::abs(t.y - r / 2.0f), std::abs(z - sun->Center(s)) / texel, 2.5f) << "stage " << s;
    // The particles face the light: a round spot of their radius.
    if (s == 0) {
      const float spot = 3.1416f * 4 / (texel * texel);
      EXPECT_NEAR(float(t.count), spot, 0.2f * spot);
    }
  }
  EXPECT_EQ(DrawnIn(depth, r, 3).count, 0);
  EXPECT_FALSE(corona->FindCameraLink(sun.get())) << "a light keeps no corona fade";
  EXPECT_TRUE(corona->FindCameraLink(camera.get()));

  // The particles are sorted for the first stage drawn (2), the list kept for stage 1
  // and dropped after stage 0, so that the camera draws them in vertex order.
  static std::vector<std::pair<int, bool>> sortedAt;
  static TEmitter* watched = nullptr;
  sortedAt.clear();
  watched = emitter.get();
  sun->DrawCameraHook = [](TCamera*, int level) {
    sortedAt.emplace_back(level, watched->surface->indicearray != nullptr);
    return 0;
  };
  RenderShadows();
  sun->DrawCameraHook = nullptr;
  const std::vector<std::pair<int, bool>> expected{{2, true}, {1, true}, {0, false}};
  EXPECT_EQ(sortedAt, expected);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(LightShadowGL, SizesBeyondTheLimitsAndNewShadowModesDropTheBuffers) {
  Ref<TPointLight> point = CreatePointLight(10, nullptr);
  Ref<TDirectionalLight> sun = CreateDirectionalLight(nullptr);
  const int limit = std::min(GLMaxTextureSize(), GLMaxRenderbufferSize());
  EXPECT_EQ(SetShadowmapSize(point.get(), 64), 1);
  EXPECT_TRUE(point->FaceBuffer(5));
  EXPECT_EQ(SetShadowmapSize(point.get(), limit * 2), 0);
  EXPECT_EQ(point->GetShadowmapSize(), 0);
  // Twice the size must fit for a directional light's atlas.
  EXPECT_EQ(SetShadowmapSize(sun.get(), limit), 0);
  EXPECT_EQ(sun->GetShadowmapSize(), 0);
  // Without buffers they cast nothing, and draw nothing anywhere else either.
  Ref<TMesh> floor = Floor();
  Ref<TMesh> box = Box({0, 2, 0});
  RenderShadows();
  EXPECT_EQ(world->ShadowsDrawn, 0);
  EXPECT_FALSE(point->FaceBuffer(0));
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  EXPECT_EQ(SetShadowmapSize(sun.get(), 16), 1);
  ASSERT_TRUE(sun->shadowmap);
  sun->SetShadowMode(1, 0);
  EXPECT_FALSE(sun->shadowmap);
  EXPECT_FALSE(sun->shadowbuffer);
  SetShadowmapSize(point.get(), 32);
  point->SetShadowMode(11, 0);
  EXPECT_FALSE(point->FaceBuffer(0));
  EXPECT_EQ(point->drawShadowNeeded, kPointLightAllFlags);
  ASSERT_EQ(point->CreateShadowmap(), 1);
  EXPECT_TRUE(point->FaceColourBuffer(3)) << "shadow mode bit 8 keeps coloured shadows";
  EXPECT_FALSE(point->FaceCacheBuffer(3));
}

TEST_F(LightShadowGL, EveryLightShaderVariantThePassAsksForCompiles) {
  int loaded = 0;
  for (int q = 0; q <= 3; ++q)
    for (int bits = 0; bits < 32; ++bits) {
      const int spec = bits & 1, tex = (bits >> 1) & 1, a = (bits >> 2) & 1, b = (bits >> 3) & 1, c = (bits >> 4) & 1;
      // Directional: write depth, write background and glow.
      ASSERT_TRUE(GetLightShader(2, q, spec, tex, a, 0, 0, b, c)) << q << " " << bits;
      ++loaded;
      if (bits >= 16) continue;
      // Point and spot: inverse-square falloff and glow (in the write-background slot).
      ASSERT_TRUE(GetLightShader(1, q, spec, tex, 0, 0, a, b, 0)) << q << " " << bits;
      ASSERT_TRUE(GetLightShader(3, q, spec, tex, 0, 0, a, b, 0)) << q << " " << bits;
      loaded += 2;
    }
  ASSERT_TRUE(GetAmbientShader(0));
  ASSERT_TRUE(GetAmbientShader(1));
  EXPECT_EQ(loaded, 4 * 32 + 4 * 16 * 2);
}

}  // namespace
}  // namespace gh::test
