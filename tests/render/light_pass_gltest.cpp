// The deferred light pass, read back from a light buffer that a script-style frame lit
// from its G-buffer: a white floor seen from above, lit by the ambient light, point,
// spot and directional lights, with and without shadows; glowing sprites added over it.
#include <functional>
#include <vector>

#include "assets/material.h"
#include "assets/material_commands.h"
#include "assets/texture.h"
#include "assets/texture_commands.h"
#include "render/corona.h"
#include "render/draw2d.h"
#include "render/emitter.h"
#include "render/emitter_commands.h"
#include "tests/render/light_gl_support.h"

namespace gh::test {
namespace {

TEST_F(LightGL, AnUnlitFloorShowsTheAmbientColourAndTheBackgroundItsGBufferColour) {
  SetAmbient(0.25f, 0.5f, 0.75f);
  Ref<TMesh> floor = Floor(5);
  Frame();
  const Rgba lit = At({0, 0, 0});
  EXPECT_NEAR(lit[0], 64, 2);
  EXPECT_NEAR(lit[1], 128, 2);
  EXPECT_NEAR(lit[2], 191, 2);
  // Beyond the floor nothing was drawn: the camera's clear colour stays.
  const Rgba background = image.at(0, 0);
  EXPECT_NEAR(background[0], 51, 2);
  EXPECT_NEAR(background[1], 102, 2);
  EXPECT_NEAR(background[2], 153, 2);
}

TEST_F(LightGL, APointLightIsBrightestBelowItFallsOffAlikeAcrossItsFacesAndEndsAtItsRange) {
  Ref<TMesh> floor = Floor();
  Ref<TPointLight> light = CreatePointLight(8, nullptr);
  light->SetPositionf(0, 2, 0, 1);
  light->SetColorf(0.5f, 0.5f, 0.5f, 0, 0);
  Frame();
  // Lambert and linear falloff: 0.5 x (2 / d) x (1 - d / 8), d the distance to the light.
  auto expected = [](float r) {
    const float d = std::sqrt(r * r + 4);
    return float(Byte(0.5f * (2 / d) * std::max(0.0f, 1 - d / 8)));
  };
  EXPECT_NEAR(Grey({0, 0, 0}), expected(0), 3);
  float last = Grey({0, 0, 0});
  for (float r : {1.0f, 2.0f, 3.0f, 5.0f}) {
    // The same distance along the axes (one face each) and on the diagonals, where the
    // faces meet: the same light.
    const float s = r / std::sqrt(2.0f);
    for (const Vec3f& p : {Vec3f{r, 0, 0}, Vec3f{-r, 0, 0}, Vec3f{0, 0, r}, Vec3f{0, 0, -r}, Vec3f{s, 0, s},
                           Vec3f{-s, 0, s}, Vec3f{s, 0, -s}, Vec3f{-s, 0, -s}})
      EXPECT_NEAR(Grey(p), expected(r), 4) << "at " << p.x << ", " << p.z;
    EXPECT_LT(Grey({r, 0, 0}), last) << r;
    last = Grey({r, 0, 0});
  }
  for (const Vec3f& p : {Vec3f{8, 0, 0}, Vec3f{0, 0, -8.5f}, Vec3f{-6, 0, 6}})
    EXPECT_EQ(Grey(p), 0) << p.x << ", " << p.z;
}

TEST_F(LightGL, APointLightLightsTheSameWithTheCameraInsideItsVolume) {
  Ref<TMesh> floor = Floor();
  Ref<TPointLight> light = CreatePointLight(12, nullptr);
  light->SetPositionf(0, 2, 0, 1);
  light->SetColorf(0.5f, 0.5f, 0.5f, 0, 0);
  camera->SetPositionf(0, 5, 0, 1);  // 3 units from the light, inside its range
  Frame();
  auto expected = [](float r) {
    const float d = std::sqrt(r * r + 4);
    return float(Byte(0.5f * (2 / d) * std::max(0.0f, 1 - d / 12)));
  };
  for (float r : {0.0f, 1.5f, 3.0f}) {
    EXPECT_NEAR(Grey({r, 0, 0}), expected(r), 4) << r;
    EXPECT_NEAR(Grey({0, 0, -r}), expected(r), 4) << r;
  }
}

TEST_F(LightGL, ASpotLightLightsItsConeOnlyWithItsEdgeBetweenTheInnerAndOuterAngles) {
  Ref<TMesh> floor = Floor();
  Ref<TSpotLight> light = CreateSpotLight(10, nullptr);
  light->SetPositionf(0, 5, 0, 1);
  light->SetRotationf(90, 0, 0, 1);  // pointing down
  light->SetColorf(0.5f, 0.5f, 0.5f, 0, 0);
  LightConeAngles(light.get(), 20, 30);
  Frame();
  // Inside the inner angle (r < 5 tan 20 = 1.82): Lambert and falloff only.
  auto full = [](float r) {
    const float d = std::sqrt(r * r + 25);
    return float(Byte(0.5f * (5 / d) * (1 - d / 10)));
  };
  EXPECT_NEAR(Grey({0, 0, 0}), full(0), 3);
  EXPECT_NEAR(Grey({1.2f, 0, 0}), full(1.2f), 3);
  EXPECT_NEAR(Grey({0, 0, -1.2f}), full(1.2f), 3);
  // Between the angles (1.82 < r < 2.89): a part of it.
  const float edge = Grey({2.35f, 0, 0});
  EXPECT_GT(edge, 4);
  EXPECT_LT(edge, full(2.35f) - 4);
  // Outside the outer angle, although well within the range: dark.
  for (const Vec3f& p : {Vec3f{3.3f, 0, 0}, Vec3f{0, 0, 3.3f}, Vec3f{-2.5f, 0, -2.5f}, Vec3f{6, 0, 0}})
    EXPECT_EQ(Grey(p), 0) << p.x << ", " << p.z;
}

TEST_F(LightGL, TwoDirectionalLightsAddUpWithTheAmbientLightCountedOnce) {
  SetAmbient(0.1f, 0.1f, 0.1f);
  Ref<TMesh> floor = Floor();
  Ref<TDirectionalLight> a = CreateDirectionalLight(nullptr);
  a->SetRotationf(90, 0, 0, 1);
  a->SetColorf(0.3f, 0.3f, 0.3f, 0, 0);
  Frame();
  EXPECT_NEAR(Grey({0, 0, 0}), Byte(0.4f), 2);
  Ref<TDirectionalLight> b = CreateDirectionalLight(nullptr);
  b->SetRotationf(90, 0, 0, 1);
  b->SetColorf(0.2f, 0.2f, 0.2f, 0, 0);
  Frame();
  EXPECT_NEAR(Grey({0, 0, 0}), Byte(0.6f), 2);
  EXPECT_NEAR(Grey({3, 0, -2}), Byte(0.6f), 2);
  // Whatever 2D blend mode and colour a script left, the lights add up alike.
  for (int mode : {1, 2, 3, 4, 5}) {
    SetBlend(mode);
    SetColorf(0.5f, 0.25f, 0, 0.5f);
    Frame();
    EXPECT_NEAR(Grey({0, 0, 0}), Byte(0.6f), 2) << "blend mode " << mode;
  }
  SetBlend(0);
  SetColorf(1, 1, 1, 1);
  // A light at 60 degrees lights the floor by the cosine.
  b->SetRotationf(30, 0, 0, 1);
  Frame();
  EXPECT_NEAR(Grey({1, 0, 1}), Byte(0.1f + 0.3f + 0.2f * 0.5f), 3);
}

TEST_F(LightGL, ABoxShadowsTheFloorBelowADirectionalLightUnlessShadowsAreOff) {
  SetAmbient(0.1f, 0.1f, 0.1f);
  Ref<TMesh> floor = Floor();
  Ref<TMesh> box = Box({3, 5, 0});
  Ref<TDirectionalLight> sun = CreateDirectionalLight(nullptr);
  sun->SetRotationf(90, 0, 0, 1);
  sun->SetColorf(0.5f, 0.5f, 0.5f, 0, 0);
  const float lit = float(Byte(0.6f)), shadowed = float(Byte(0.1f));
  // The box floats halfway between the camera and the floor, so that the camera sees
  // the floor under it.
  const Vec3f under{3.2f, 0, -0.3f}, beside{3.2f, 0, -1.5f}, opposite{-3.2f, 0, -0.3f};
  for (int quality : {1, 2, 3}) {
    SetShadowQuality(quality);
    Frame();
    EXPECT_NEAR(Grey(under), shadowed, 3) << "quality " << quality;
    EXPECT_NEAR(Grey(beside), lit, 3) << "quality " << quality;
    EXPECT_NEAR(Grey(opposite), lit, 3) << "quality " << quality;
  }
  SetShadowQuality(0);
  Frame();
  EXPECT_NEAR(Grey(under), lit, 3) << "no shadows at quality 0";
  SetShadowQuality(2);
  box->SetShadowMode(0, 0);
  Frame();
  EXPECT_NEAR(Grey(under), lit, 3) << "a caster of shadow mode 0";
}

// AFilter is for surface textures. The pass reads the G-buffer texel by texel and the
// shadow maps by comparison; anisotropic there, a pixel whose neighbours lie far off in
// depth (a thin debug line over a shadowed floor) sampled a footprint as wide as the
// whole shadow map, and such a frame took minutes on a software renderer.
TEST_F(LightGL, TheBuffersTheLightPassReadsAreNotFilteredAnisotropically) {
  if (MaxAFilter() < 4) GTEST_SKIP() << "no anisotropy of 4 here";
  struct Restore {
    ~Restore() { AFilter(1); }
  } restore;
  AFilter(4);
  Ref<TMesh> floor = Floor();
  Ref<TMesh> box = Box({0, 2, 0});
  Ref<TSpotLight> spot = CreateSpotLight(10, nullptr);
  spot->SetPositionf(0, 5, 0, 1);
  spot->SetRotationf(90, 0, 0, 1);
  Ref<TPointLight> point = CreatePointLight(8, nullptr);
  point->SetPositionf(3, 3, 0, 1);
  Ref<TDirectionalLight> sun = CreateDirectionalLight(nullptr);
  sun->SetRotationf(90, 0, 0, 1);
  SetBuffer(gbuffer.get());
  RenderWorld(0);
  SetBuffer(lightbuffer.get());
  RenderLights(gbuffer.get());
  // Read without Bind, which would set the anisotropy again.
  auto anisotropy = [](TTexture* t) {
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GLenum(t->reference->_target), GLuint(t->reference->_index));
    GLfloat a = 0;
    glGetTexParameterfv(GLenum(t->reference->_target), GL_TEXTURE_MAX_ANISOTROPY_EXT, &a);
    return a;
  };
  auto face = [&](int f) {
    TBuffer* b = point->FaceBuffer(f);
    return b ? b->depthbuffer.get() : nullptr;
  };
  const std::pair<const char*, TTexture*> read[] = {{"albedo", gbuffer->colorbuffer[0].get()},
                                                    {"normal", gbuffer->colorbuffer[1].get()},
                                                    {"specular", gbuffer->colorbuffer[2].get()},
                                                    {"glow", gbuffer->colorbuffer[3].get()},
                                                    {"depth", gbuffer->depthbuffer.get()},
                                                    {"spot shadow map", spot->shadowmap.get()},
                                                    {"sun shadow map", sun->shadowmap.get()},
                                                    {"point face 0", face(0)},
                                                    {"point face 5", face(5)}};
  for (const auto& [name, texture] : read) {
    ASSERT_TRUE(texture && texture->reference) << name;
    EXPECT_EQ(anisotropy(texture), 1) << name;
  }
  // A surface texture still gets the anisotropy from its Bind.
  Ref<TTexture> surface = CreateTexture(4, 4, 4);
  ASSERT_TRUE(surface);
  surface->Bind(0);
  EXPECT_EQ(anisotropy(surface.get()), 4);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(LightGL, ABoxShadowsTheFloorWhereAPointLightProjectsIt) {
  Ref<TMesh> floor = Floor();
  Ref<TMesh> box = Box({2, 2, 0});
  Ref<TPointLight> light = CreatePointLight(12, nullptr);
  light->SetPositionf(0, 4, 0, 1);
  light->SetColorf(1, 1, 1, 0, 0);
  Frame();
  // From the light at height 4 the box (1.5 to 2.5 high, 1.5 to 2.5 along x) shadows
  // the floor from x = 2.4 to 6.7 near z = 0; the mirror image across the light is lit.
  // (Nearer the box, the box itself hides the floor from the camera.)
  for (float x : {4.0f, 5.0f, 6.0f}) {
    EXPECT_LT(Grey({x, 0, 0.2f}), 3) << x;
    EXPECT_GT(Grey({-x, 0, 0.2f}), 20) << x;
  }
  EXPECT_GT(Grey({1.8f, 0, 0.2f}), 20) << "between the light's foot and the shadow";
  box->SetShadowMode(0, 0);
  Frame();
  EXPECT_GT(Grey({4.5f, 0, 0.2f}), 20) << "a caster of shadow mode 0";
}

// A corona and a particle in an additive material add their light over what lies
// behind them, the lit floor or the background, as the framework's frame shows them:
// they darken nothing and leave the floor's lighting and its own colour alone (a
// mid-grey floor, so that light added to its colour would show).
TEST_F(LightGL, GlowingSpritesAddTheirColourOverTheLitFloorAndTheBackground) {
  SetShadowQuality(0);
  SetAmbient(0.25f, 0.25f, 0.25f);
  Ref<TMesh> floor = Floor(5);
  floor->SetColorf(0.5f, 0.5f, 0.5f, 1, 0);
  // The G-buffer's colour 0 (the surfaces' own colour) as the last frame left it; the
  // light buffer stays current, whose size places world points on the pixels.
  auto surfaceColour = [&] {
    SetBuffer(gbuffer.get());
    glReadBuffer(GL_COLOR_ATTACHMENT0_EXT);
    Image colour = ReadBound(kSize, kSize);
    SetBuffer(lightbuffer.get());
    return colour;
  };
  Ref<TDirectionalLight> sun = CreateDirectionalLight(nullptr);
  sun->SetRotationf(90, 0, 0, 1);
  sun->SetColorf(0.25f, 0.25f, 0.25f, 0, 0);
  Ref<TMaterial> glowing = CreateMaterial();
  glowing->reference->blendmode = 2;
  glowing->reference->depthmask = 0;
  glowing->reference->zsort = 1;  // after the solid geometry
  const Vec4f colour{0.4f, 0.2f, 0, 1};

  auto corona = [&](const Vec3f& at) -> Ref<TEntity> {
    Ref<TCorona> c = CreateCorona(nullptr);
    SetCoronaRadius(c.get(), 2.5f, -1);  // wide enough that a pixel near its centre is at full glow
    c->SetPositionf(at.x, at.y, at.z, 1);
    return c;
  };
  auto particle = [&](const Vec3f& at) -> Ref<TEntity> {
    Ref<TEmitter> e = CreateEmitter(1, 1000000, Vec3(0, 0, 0).get(), 0, nullptr);
    e->SetWaver(0);
    e->SetRadius(1, 1);
    e->SetPositionf(at.x, at.y, at.z, 1);
    return e;
  };
  struct Sprite {
    const char* name;
    std::function<Ref<TEntity>(const Vec3f&)> make;
  };
  for (const Sprite& sprite : {Sprite{"corona", corona}, Sprite{"particle", particle}}) {
    Frame();
    const Image unlit = image, unlitColour = surfaceColour();
    ASSERT_NEAR(Grey({0, 0, 0}), 64, 2) << "the grey floor, lit by half";
    // Halfway up over the floor's middle, and over the background near a corner.
    const Vec3f overFloor{0, 5, 0}, overBackground{-4, 5, 4};
    const Vec3f backgroundPixel = camera->FromWorld(overBackground);
    ASSERT_EQ(unlit.at(int(backgroundPixel.x), int(backgroundPixel.y))[0], 51) << "the background's colour";
    std::vector<Ref<TEntity>> sprites;
    for (const Vec3f& at : {overFloor, overBackground}) {
      Ref<TEntity> e = sprite.make(at);
      e->SetColorf(colour.x, colour.y, colour.z, colour.w, 0);
      e->Paint(glowing.get(), 0);
      sprites.push_back(e);
    }
    for (int i = 0; i < 10; ++i) UpdateWorld(1);  // the particle is born
    for (int i = 0; i < 8; ++i) Frame();          // the corona has faded in
    for (const Vec3f& at : {overFloor, overBackground}) {
      // The brightest added light near the sprite's centre (which lies between pixels).
      const Vec3f s = camera->FromWorld(at);
      Rgba added{};
      for (int y = int(s.y) - 2; y <= int(s.y) + 2; ++y)
        for (int x = int(s.x) - 2; x <= int(s.x) + 2; ++x)
          if (image.at(x, y)[0] - unlit.at(x, y)[0] > added[0])
            for (size_t c = 0; c < 3; ++c) added[c] = image.at(x, y)[c] - unlit.at(x, y)[c];
      const std::string where = std::string(sprite.name) + (at.y == overFloor.y && at.x == overFloor.x
                                                                ? " over the floor"
                                                                : " over the background");
      EXPECT_GE(added[0], Byte(0.85f * colour.x)) << where << ": " << Text(added);
      EXPECT_LE(added[0], Byte(colour.x) + 2) << where << ": " << Text(added);
      EXPECT_NEAR(added[1], added[0] / 2, 3) << where << ": " << Text(added);
      EXPECT_NEAR(added[2], 0, 1) << where << ": " << Text(added);
    }
    // Under the sprite over the floor, the floor's own colour is as it was.
    const Image colour = surfaceColour();
    const Vec3f s = camera->FromWorld(overFloor);
    int changed = 0;
    for (int y = int(s.y) - 3; y <= int(s.y) + 3; ++y)
      for (int x = int(s.x) - 3; x <= int(s.x) + 3; ++x) changed += colour.at(x, y) != unlitColour.at(x, y);
    EXPECT_EQ(changed, 0) << sprite.name << ": at the centre " << Text(colour.at(int(s.x), int(s.y)));
    int darker = 0;
    for (size_t i = 0; i < image.pixels.size(); ++i)
      for (int c = 0; c < 3; ++c)
        if (image.pixels[i][size_t(c)] < unlit.pixels[i][size_t(c)] - 1) ++darker;
    EXPECT_EQ(darker, 0) << sprite.name;
    for (Ref<TEntity>& e : sprites) e->Free();
  }
}

}  // namespace
}  // namespace gh::test
