// Coronas and particles in the camera pass on the software driver, seen in the back
// buffer after RenderWorld: coronas fading in over about seven renders, fading out
// while a small occluder covers only their centre and back when it goes (with
// occlusion culling on or off), dimmer at 90 units and gone past 100, starting again
// after hide and show; particles where they are; what a draw callback frees is skipped.
#include <functional>
#include <vector>

#include "math/tvec.h"
#include "render/corona.h"
#include "render/emitter.h"
#include "render/emitter_commands.h"
#include "scene/world_commands.h"
#include "tests/render/camera_gl_support.h"

namespace gh {
namespace {

using test::Rgba;

class ParticlesPassGL : public test::CameraGL {
protected:
  void SetUp() override {
    test::CameraGL::SetUp();
    camera->clscolor = New<TVec4>(Vec4f{0, 0, 0, 1});
  }
  // A white corona straight ahead.
  Ref<TCorona> Corona(float z, float radius) {
    Ref<TCorona> c = CreateCorona(nullptr);
    c->SetPositionf(0, 0, z, 1);
    SetCoronaRadius(c.get(), radius, -1);
    return c;
  }
  // The red channel at a world point after each of `frames` renders.
  std::vector<int> Renders(int frames, const Vec3f& at) {
    std::vector<int> reds;
    for (int frame = 0; frame < frames; ++frame) {
      RenderWorld(0);
      glFinish();
      reds.push_back(PixelAt(at)[0]);
    }
    return reds;
  }
  static std::string Text(const std::vector<int>& v) {
    std::string s;
    for (int x : v) s += std::to_string(x) + " ";
    return s;
  }
  // Rises render by render until it stays at its top, reached within `within` renders.
  static ::testing::AssertionResult FadesIn(const std::vector<int>& reds, int within) {
    const int top = reds.back();
    if (top < 150) return ::testing::AssertionFailure() << "never bright: " << Text(reds);
    for (size_t i = 1; i < reds.size(); ++i)
      if (reds[i] + 2 < reds[i - 1]) return ::testing::AssertionFailure() << "falls: " << Text(reds);
    for (size_t i = size_t(within); i < reds.size(); ++i)
      if (std::abs(reds[i] - top) > 2) return ::testing::AssertionFailure() << "late: " << Text(reds);
    if (std::abs(reds[size_t(within) - 6] - top) <= 2)
      return ::testing::AssertionFailure() << "early: " << Text(reds);
    return ::testing::AssertionSuccess();
  }
  static ::testing::AssertionResult FadesOut(const std::vector<int>& reds, int within) {
    for (size_t i = 1; i < reds.size(); ++i)
      if (reds[i] > reds[i - 1] + 2) return ::testing::AssertionFailure() << "rises: " << Text(reds);
    for (size_t i = size_t(within); i < reds.size(); ++i)
      if (reds[i] != 0) return ::testing::AssertionFailure() << "still there: " << Text(reds);
    if (reds[0] < 100) return ::testing::AssertionFailure() << "not gradual: " << Text(reds);
    return ::testing::AssertionSuccess();
  }
};

TEST_F(ParticlesPassGL, ACoronaFadesInOverAboutSevenRenders) {
  Ref<TCorona> c = Corona(10, 1);
  const std::vector<int> reds = Renders(12, {0, 0, 10});
  EXPECT_EQ(reds[0], 0) << "the first render only asks";
  EXPECT_TRUE(FadesIn(reds, 10));
  EXPECT_NEAR(reds[2], 0.3 * reds.back(), 12) << Text(reds);
}

TEST_F(ParticlesPassGL, ASmallOccluderOverTheCentreFadesItOutAndBackWithOrWithoutOcclusionCulling) {
  for (int culling : {1, 0}) {
    SCOPED_TRACE(culling ? "occlusion culling on" : "occlusion culling off");
    OcclusionCulling(culling);
    Ref<TCorona> c = Corona(10, 2);
    const Vec3f ring{0.2f, 0, 10};  // beside the occluder, inside the glow
    ASSERT_TRUE(FadesIn(Renders(12, ring), 10));
    Ref<TMesh> occluder = Cube({0, 0, 8}, {0, 0, 1, 1});
    occluder->SetScalef(0.1f, 0.1f, 0.1f);
    EXPECT_TRUE(FadesOut(Renders(12, ring), 9));
    EXPECT_EQ(occlusioncullingenabled, culling);
    occluder->Free();
    EXPECT_TRUE(FadesIn(Renders(12, ring), 10));
    EXPECT_EQ(occlusioncullingenabled, culling);
    c->Free();
  }
}

TEST_F(ParticlesPassGL, DimmerAtNinetyUnitsAndNotDrawnPastAHundred) {
  Ref<TCorona> near = Corona(10, 1);
  near->SetPositionf(-3, 0, 10, 1);
  Ref<TCorona> ninety = Corona(90, 9);
  Ref<TCorona> far = Corona(110, 11);
  far->SetPositionf(25, 0, 110, 1);
  Renders(10, {0, 0, 10});
  const int full = PixelAt({-3, 0, 10})[0];
  EXPECT_GT(full, 200);
  EXPECT_NEAR(PixelAt({0, 0, 90})[0], 0.4 * full, 10);
  EXPECT_EQ(PixelAt({25, 0, 110})[0], 0);
  EXPECT_EQ(PixelAt({25.5f, 0, 110})[0], 0);
}

TEST_F(ParticlesPassGL, HidingAndShowingStartsTheFadeAgain) {
  Ref<TCorona> c = Corona(10, 1);
  ASSERT_TRUE(FadesIn(Renders(12, {0, 0, 10}), 10));
  c->Hide();
  EXPECT_EQ(Renders(1, {0, 0, 10})[0], 0);
  c->Show();
  const std::vector<int> reds = Renders(12, {0, 0, 10});
  EXPECT_EQ(reds[0], 0);
  EXPECT_TRUE(FadesIn(reds, 10));
}

TEST_F(ParticlesPassGL, ParticlesShowWhereTheyAreAndUnbornOnesNowhere) {
  // Particle 1 is born after half a lifetime, particle 0 after a whole one.
  Ref<TEmitter> e = CreateEmitter(2, 1000, New<TVec3>(Vec3f{12, 0, 0}).get(), 0, nullptr);
  e->SetPositionf(-3, 0, 10, 1);
  e->SetWaver(0);
  e->SetRadius(0.4f, 0.4f);
  e->SetColorf(1, 1, 0, 1, 0);
  for (int i = 0; i < 45; ++i) UpdateWorld(1);
  ASSERT_EQ(e->particleActive[1], kParticleAlive);
  ASSERT_NE(e->particleActive[0], kParticleAlive);
  RenderWorld(0);
  const Vec3f p{e->particleNextPosition[3], e->particleNextPosition[4], e->particleNextPosition[5]};
  EXPECT_GT(p.x, 0.0f);
  const Rgba lit = PixelAt(p);
  // Its fade after a quarter of its life: 0.75.
  EXPECT_GT(lit[0], 150) << test::Text(lit);
  EXPECT_GT(lit[1], 150);
  EXPECT_EQ(lit[2], 0);
  EXPECT_EQ(PixelAt({-3, 0, 10})[0], 0) << "the unborn particle waits here, hidden";
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ParticlesPassGL, WhatADrawCallbackFreesIsSkipped) {
  Ref<TCorona> c = Corona(10, 1);
  Ref<TEmitter> e = CreateEmitter(3, 1000, nullptr, 0, nullptr);
  e->SetPositionf(2, 0, 10, 1);
  for (int i = 0; i < 60; ++i) UpdateWorld(1);
  auto freeIt = [](TEntity* entity, CullCamera*) { return entity->Free(); };
  c->DrawEachCallback = freeIt;
  e->DrawEachCallback = freeIt;
  RenderWorld(0);
  EXPECT_TRUE(c->IsFreed());
  EXPECT_TRUE(e->IsFreed());
  RenderWorld(0);
  EXPECT_EQ(PixelAt({0, 0, 10})[0], 0);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
}  // namespace gh
