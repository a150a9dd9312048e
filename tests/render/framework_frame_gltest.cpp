// Framework frames on llvmpipe, read back from the 1360 x 768 back buffer after
// RenderFramework: the layers over the background, the post filter's switches and each
// effect, and the settings a frame overrides. The scene: the camera at the origin looks
// along +z at a red cube 5 units ahead (the middle of the screen).
#include <cstdlib>
#include <vector>

#include "assets/material_file.h"
#include "assets/shader_commands.h"
#include "render/draw2d.h"
#include "scene/space_transforms.h"
#include "scene/terrain_boundary.h"
#include "tests/render/framework_gl_support.h"
#include "tests/support/boundaries.h"

namespace gh {
namespace {

using test::Image;
using test::Rgba;
using test::Text;

constexpr Vec4f kRed{1, 0, 0, 1};

class FrameworkFrame : public test::FrameworkGLTest<1360, 768> {
protected:
  void SetUp() override {
    FrameworkGLTest::SetUp();
    SetStats(0);
    black = New<TVec4>(Vec4f{0, 0, 0, 1});
    SetBackgroundColor(black.get());
    red = Cube({0, 0, 5}, kRed);
  }
  // A pixel of the red cube and one of the background, left of it.
  const Rgba& Red(const Image& i) { return i.at(680, 384); }
  const Rgba& Background(const Image& i) { return i.at(100, 384); }
  static bool Same(const Rgba& a, const Rgba& b, int tolerance = 2) {
    for (size_t c = 0; c < 3; ++c)
      if (std::abs(a[c] - b[c]) > tolerance) return false;
    return true;
  }

  Ref<TVec4> black;
  Ref<TMesh> red;
};

TEST_F(FrameworkFrame, TheLayersOverTheBackgroundColour) {
  // The transparency layer's cube in front of the main one, in its own colour.
  CubeIn(framework->transparency.get(), {0.5f, 0, 3}, {1, 1, 0, 1}, 0.4f);
  // And a larger one behind it, hidden where the main cube stands: the transparency
  // layer is drawn against the scene's depth.
  CubeIn(framework->transparency.get(), {0, 0, 9}, {1, 0, 1, 1}, 4);
  // The background layer is seen only through the sky box pass.
  CubeIn(framework->background.get(), {-6, 0, 20}, {0, 1, 0, 1}, 4);
  Image first = Frame();
  EXPECT_TRUE(Same(At(first, camera.get(), {-1.5f, 0, 7}), {255, 0, 255, 0}))
      << Text(At(first, camera.get(), {-1.5f, 0, 7}));
  EXPECT_GT(Red(first)[0], 100) << Text(Red(first));
  EXPECT_LT(Red(first)[1] + Red(first)[2], 20) << Text(Red(first));
  const Rgba& yellow = At(first, camera.get(), {0.5f, 0, 2.8f});
  EXPECT_TRUE(Same(yellow, {255, 255, 0, 0})) << Text(yellow);
  EXPECT_TRUE(Same(At(first, camera.get(), {-6, 0, 18}), {0, 0, 0, 0}));
  // The background follows the caller's vector.
  black->Set(Vec4f{0, 0, 1, 1});
  Image blue = Frame();
  EXPECT_TRUE(Same(Background(blue), {0, 0, 255, 0})) << Text(Background(blue));
  // With a sky box the background world is drawn behind the main one.
  Ref<TMaterial> sky = LoadMaterial("abstract::sky.mat");
  ASSERT_TRUE(sky);
  SetSkybox(sky.get());
  black->Set(Vec4f{1, 1, 1, 1});
  Image skied = Frame();
  const Rgba& green = At(skied, camera.get(), {-6, 0, 18});
  EXPECT_GT(green[1], 150) << Text(green);
  EXPECT_LT(green[0] + green[2], 60) << Text(green);
  EXPECT_GT(Background(skied)[2], 150) << "the sky's own colour: " << Text(Background(skied));
  EXPECT_TRUE(Same(Red(skied), Red(first)));
  SetBackgroundMode(0);
  SetSkybox(nullptr);
  Frame();
}

TEST_F(FrameworkFrame, DistanceFogCoversTheFarCubeOnly) {
  Cube({-8, 0, 40}, {0, 1, 0, 1}, 6);
  Image clear = Frame();
  const Rgba far = At(clear, camera.get(), {-7, 0, 37});
  ASSERT_GT(far[1], 200) << Text(far);
  Ref<TVec4> fog = New<TVec4>(Vec4f{0, 0, 1, 1});
  SetDistanceFog(1);
  SetDistanceFogColor(fog.get());
  SetDistanceFogRange(10, 30);
  Image fogged = Frame();
  EXPECT_TRUE(Same(Red(fogged), Red(clear))) << Text(Red(fogged));
  EXPECT_TRUE(Same(At(fogged, camera.get(), {-7, 0, 37}), {0, 0, 255, 0}));
  EXPECT_TRUE(Same(Background(fogged), Background(clear))) << "the sky takes its own fog";
  // Half the fog colour's alpha mixes in half of it.
  fog->w = 0.5f;
  SetDistanceFogColor(fog.get());
  const Rgba half = At(Frame(), camera.get(), {-7, 0, 37});
  EXPECT_NEAR(half[1], 128, 3);
  EXPECT_NEAR(half[2], 128, 3);
  // A range whose end is not beyond its start is a step at the start.
  SetDistanceFogRange(20, 20);
  Image step = Frame();
  EXPECT_TRUE(Same(Red(step), Red(clear)));
  EXPECT_NEAR(At(step, camera.get(), {-7, 0, 37})[2], 128, 3);
}

TEST_F(FrameworkFrame, SaturationContrastAndBrightness) {
  SetSaturation(0);
  const Rgba grey = Red(Frame());
  EXPECT_NEAR(grey[0], grey[1], 1);
  EXPECT_NEAR(grey[1], grey[2], 1);
  EXPECT_NEAR(grey[0], 76, 3);  // the red channel's weight in the luminance
  SetSaturation(1);
  SetBrightness(0.5f);
  EXPECT_NEAR(Red(Frame())[0], 128, 3);
  SetBrightness(1);
  SetContrast(0);
  EXPECT_NEAR(Red(Frame())[1], 128, 3);
}

TEST_F(FrameworkFrame, BloomSpreadsABrightCubesLight) {
  red->Free();
  Cube({0, 0, 5}, {1, 1, 1, 1});
  // Just right of the cube's edge (75 pixels from the middle).
  Image plain = Frame();
  ASSERT_EQ(plain.at(680, 384)[0], 255);
  EXPECT_TRUE(Same(plain.at(760, 384), {0, 0, 0, 0}));
  SetBloom(1);
  Image bloomed = Frame();
  EXPECT_GT(bloomed.at(760, 384)[0], 20) << Text(bloomed.at(760, 384));
  EXPECT_TRUE(Same(Background(bloomed), {0, 0, 0, 0}));
}

TEST_F(FrameworkFrame, StatisticsTextForModesOneAndTwoOnly) {
  // Text pixels in the first line and in the second.
  auto Lit = [](const Image& i, int top) {
    int n = 0;
    for (int y = top; y < top + 14; ++y)
      for (int x = 0; x < 200; ++x) n += i.at(x, y)[0] > 128 ? 1 : 0;
    return n;
  };
  Image none = Frame();
  EXPECT_EQ(Lit(none, 1) + Lit(none, 17), 0);
  SetStats(1);
  Image one = Frame();
  EXPECT_GT(Lit(one, 1), 20);
  EXPECT_EQ(Lit(one, 17), 0);
  SetStats(2);
  Image two = Frame();
  EXPECT_GT(Lit(two, 1), 20);
  EXPECT_GT(Lit(two, 17), 20);
  EXPECT_GT(Lit(two, 225), 20);
}

TEST_F(FrameworkFrame, AntialiasingAndDepthOfFieldKeepFlatAreas) {
  Cube({-8, 0, 40}, {0, 1, 0, 1}, 6);
  Image sharp = Frame();
  SetAntialias(1);
  Image smoothed = Frame();
  EXPECT_TRUE(Same(Red(smoothed), Red(sharp)));
  EXPECT_TRUE(Same(Background(smoothed), Background(sharp)));
  SetAntialias(0);
  SetNearDOF(1);
  SetNearDOFRange(2, 6);
  SetFarDOF(1);
  SetFarDOFRange(10, 30);
  Image blurred = Frame();
  EXPECT_TRUE(Same(Red(blurred), Red(sharp), 4)) << Text(Red(blurred));
  EXPECT_TRUE(Same(Background(blurred), Background(sharp)));
  EXPECT_TRUE(Same(At(blurred, camera.get(), {-8, 0, 37}), {0, 255, 0, 0}, 4));
  // Just outside the far cube's edge the far blur mixes it with the background.
  const int right = int(camera->FromWorld(Vec3f{-5, 0, 37}).x);
  const Rgba& edge = blurred.at(right + 12, 384);
  EXPECT_GT(edge[1], 10);
  EXPECT_LT(edge[1], 245);
  // A far range whose end is not beyond its start blurs fully from its start on.
  SetNearDOF(0);
  SetFarDOFRange(20, 20);
  Image stepped = Frame();
  EXPECT_TRUE(Same(Red(stepped), Red(sharp), 4)) << Text(Red(stepped));
  EXPECT_TRUE(Same(At(stepped, camera.get(), {-8, 0, 37}), {0, 255, 0, 0}, 4));
  EXPECT_GT(stepped.at(right + 12, 384)[1], 10);
  EXPECT_LT(stepped.at(right + 12, 384)[1], 245);
  // The drawing colour keeps the last blur's strength, as text drawn next shows.
  SetFarDOFStrength(0.5f);
  Frame();
  EXPECT_FLOAT_EQ(drawcolor->w, 0.5f);
}

TEST_F(FrameworkFrame, AmbientOcclusionHdrAndGodRaysEachChangeTheFrame) {
  // The red cube stands on a grey block: a crease runs along its foot.
  Cube({0, -2, 5}, {0.3f, 0.3f, 0.3f, 1}, 3);
  const Image plain = Frame();
  const Vec3f crease{0, -0.45f, 4.5f}, block{0, -1.2f, 3.5f};
  ASSERT_GT(At(plain, camera.get(), crease)[0], 200) << "the red face just above the block";
  ASSERT_TRUE(Same(At(plain, camera.get(), block), {77, 77, 77, 0})) << Text(At(plain, camera.get(), block));

  // Ambient occlusion darkens the crease and leaves the open middle of the face and the
  // background as they were.
  for (int mode : {1, 2, -7}) {
    SetSSAO(mode);
    Image occluded = Frame();
    EXPECT_LT(At(occluded, camera.get(), crease)[0], At(plain, camera.get(), crease)[0] * 9 / 10) << mode;
    EXPECT_TRUE(Same(Red(occluded), Red(plain), 3)) << mode << ": " << Text(Red(occluded));
    EXPECT_TRUE(Same(Background(occluded), Background(plain))) << mode;
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << mode;
  }
  EXPECT_TRUE(renderer->filter_ssao[0] && renderer->filter_ssao[1]);
  // The shipped noise asset, not the embedded file of the light pass.
  ASSERT_TRUE(renderer->texture_noise);
  EXPECT_NE(renderer->texture_noise->Name().find("effects/noise.dds"), std::string::npos)
      << renderer->texture_noise->Name();
  SetSSAO(0);

  // HDR: the exposure adapts to the dark frame and brings the grey block up.
  SetHDR(1);
  for (int i = 0; i < 3; ++i) Frame();
  ASSERT_EQ(renderer->hdrbuffer.size(), 4u);
  const Image exposed = Frame();
  EXPECT_GT(At(exposed, camera.get(), block)[0], At(plain, camera.get(), block)[0] + 40)
      << Text(At(exposed, camera.get(), block));
  EXPECT_TRUE(Same(Background(exposed), Background(plain))) << "black stays black";
  SetHDR(0);

  // God rays from a sun ahead (its point below the red cube) light the open sky, except
  // where the cube stands between a pixel and that point; without them the sky is black.
  test::AddSun(framework->main->world.get(), -170, 0);
  const Image unlit = Frame();
  SetGodRays(1);
  const Image rays = Frame();
  const Rgba& open = rays.at(100, 300);
  const Rgba& shaded = rays.at(680, 300);  // just above the cube
  EXPECT_TRUE(Same(unlit.at(100, 300), {0, 0, 0, 0}));
  EXPECT_TRUE(Same(unlit.at(680, 300), {0, 0, 0, 0}));
  EXPECT_GT(open[0], 30) << Text(open);
  EXPECT_LT(shaded[0], open[0] / 2) << Text(shaded);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  EXPECT_EQ(renderer->godraysenabled, 1);
}

TEST_F(FrameworkFrame, WaterAboveAndBelowTheSurface) {
  Ref<TEntity> sun = test::AddSun(framework->main->world.get(), 60, 30);
  Cube({0, -21, 20}, {0.5f, 0.5f, 0.5f, 1}, 40);  // a floor below the water
  const Rgba dry = Frame().at(100, 700);
  ASSERT_TRUE(Same(dry, {128, 128, 128, 0})) << Text(dry);
  Ref<TVec4> tint = New<TVec4>(Vec4f{0, 0.5f, 1, 1});
  SetWaterColor(tint.get(), nullptr);
  SetWater(1);
  SetWaterHeight(-0.4f);
  renderer->SetCaustics(0);
  SetReflectionElements(0xB313);
  SetAppTime(3050);  // caustics at t 30.5
  // The terrains' detail: lowered while the reflection renders, back afterwards.
  struct Details : TerrainBoundary {
    std::vector<int> levels;
    void TerrainDetail(int level) override { levels.push_back(level); }
  } details;
  Image above;
  {
    test::UseAnswers<TerrainBoundary> use(details);
    above = Frame();
  }
  EXPECT_EQ(details.levels, (std::vector<int>{1, 0}));
  EXPECT_EQ(renderer->causticsenabled, 1) << "water and a sun";
  ASSERT_TRUE(renderer->waterpatch);
  EXPECT_TRUE(renderer->reflectionbuffer && renderer->reflectionlightbuffer && renderer->watermaterial[0]);
  EXPECT_TRUE(renderer->waterreflectioncamera->Hidden() && !camera->Hidden());
  EXPECT_GT(Red(above)[0], 100);
  const Rgba& wet = above.at(100, 700);
  EXPECT_LT(wet[0], wet[2]) << "the floor seen through the tinted water: " << Text(wet);
  // At t 31.5 the caustics use frame 31 on unit 7, frame 30 on unit 5.
  SetAppTime(3150);
  Frame();
  ASSERT_TRUE(renderer->causticstexture[31] && renderer->causticstexture[30]);
  auto Bound = [](int unit) {
    glActiveTexture(GL_TEXTURE0 + GLenum(unit));
    GLint name = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
    glActiveTexture(GL_TEXTURE0);
    return name;
  };
  // (Unit 5 is the water material's afterwards.)
  EXPECT_EQ(Bound(7), renderer->causticstexture[31]->Index());

  // Below the surface: the underwater material, the backdrop, the view's own
  // overrides, and the script's settings back afterwards.
  SetBloom(1);
  SetGodRays(1);
  camera->SetPositionf(0, -2, 0, 1);
  Image below = Frame();
  EXPECT_TRUE(renderer->watermaterial[1]);
  ASSERT_TRUE(renderer->waterbackdrop);
  EXPECT_FALSE(renderer->waterbackdrop->Hidden());
  EXPECT_FLOAT_EQ(renderer->waterbackdrop->mat->ty, -0.4f);
  EXPECT_EQ(renderer->bloomEnabled, 1);
  EXPECT_EQ(renderer->godraysenabled, 1);
  EXPECT_EQ(renderer->fardofenabled, 0);
  EXPECT_EQ(renderer->doffarrange->Value(), (Vec2f{300, 500}));
  EXPECT_NEAR(renderer->source_underwater_volume, 0.1f * AppSpeed(), 1e-5);
  EXPECT_GT(Red(below)[0], 30) << Text(Red(below));
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  camera->SetPositionf(0, 0, 0, 1);
  Frame();
  EXPECT_TRUE(renderer->waterbackdrop->Hidden());
  // Without a sun there are no caustics, whatever the script set.
  sun->Free();
  renderer->SetCaustics(1);
  Frame();
  EXPECT_EQ(renderer->causticsenabled, 0);
  EXPECT_EQ(renderer->godraysenabled, 1) << "off for the frame only";
  SetWater(0);
  Frame();
  EXPECT_FALSE(renderer->source_underwater);
}

TEST_F(FrameworkFrame, BuffersFollowTheOutputsSize) {
  SetHDR(1);
  Frame();
  for (TBuffer* b : {renderer->gbuffer.get(), renderer->lightbuffer.get(), renderer->postbuffer[0].get(),
                     renderer->postbuffer[1].get(), renderer->transparencybuffer.get()}) {
    ASSERT_TRUE(b);
    EXPECT_EQ(b->Width(), 1360);
    EXPECT_EQ(b->Height(), 768);
  }
  const int chain[4][2] = {{680, 384}, {340, 192}, {170, 96}, {64, 64}};
  ASSERT_EQ(renderer->hdrbuffer.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(renderer->hdrbuffer[i]->Width(), chain[i][0]);
    EXPECT_EQ(renderer->hdrbuffer[i]->Height(), chain[i][1]);
  }
  EXPECT_EQ(renderer->gbuffer->GetColorBuffer(1)->Format(), GL_RGBA16F_ARB);
  EXPECT_EQ(renderer->transparencybuffer->GetColorBuffer(0), renderer->gbuffer->GetColorBuffer(0));
  EXPECT_EQ(renderer->transparencybuffer->GetDepthBuffer(), renderer->gbuffer->GetDepthBuffer());

  // Another output size rebuilds everything on the next frame.
  Ref<TBuffer> other = CreateBuffer(1024, 768, 3);
  SetBuffer(other.get());
  const int frees = renderer->freebuffercount;
  RenderFramework();
  EXPECT_EQ(renderer->gbuffer->Width(), 1024);
  EXPECT_GT(renderer->freebuffercount, frees);
  const int chain1024[4][2] = {{512, 384}, {256, 192}, {128, 96}, {64, 64}};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(renderer->hdrbuffer[i]->Width(), chain1024[i][0]);
  // A buffer above MINBUFFERSIZE gets buffers, one at it none; that frame draws nothing
  // and keeps the settings.
  Ref<TBuffer> nine = CreateBuffer(9, 9, 3), eight = CreateBuffer(8, 8, 3);
  SetBuffer(nine.get());
  RenderFramework();
  ASSERT_TRUE(renderer->gbuffer);
  EXPECT_EQ(renderer->hdrbuffer.size(), 1u);
  SetGodRays(1);
  SetBuffer(eight.get());
  RenderFramework();
  EXPECT_FALSE(renderer->gbuffer);
  EXPECT_EQ(renderer->godraysenabled, 1);
  SetBuffer(BackBuffer());
}

TEST_F(FrameworkFrame, EveryPostFilterVariantCompiles) {
  const int sm4 = ShaderModel4Supported;
  for (int mask = 0; mask < 32; ++mask) {
    renderer->distanceFogEnabled = mask & 16;
    renderer->bloomEnabled = mask & 8;
    renderer->ssaoenabled = mask & 4 ? 2 : 0;
    renderer->causticsenabled = mask & 2;
    renderer->hdrenabled = mask & 1;
    Ref<TShader> post = renderer->ChoosePostFilter();
    ASSERT_TRUE(post) << mask;
    SetShader(post.get());
    EXPECT_EQ(currentshader, post) << mask;
    EXPECT_EQ(renderer->ChoosePostFilter(), post) << "cached";
  }
  SetShader(nullptr);
  ShaderModel4Supported = sm4;
}

}  // namespace
}  // namespace gh
