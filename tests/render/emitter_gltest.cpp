// Particle emitters drawn on a real GL context: pixels where the particles are and none
// for unborn ones, the shader's uniforms, vertex data rebuilt once per world update,
// the sorted pass of sorted materials, when the index list is sorted or dropped, and the
// targets a material's own shader draws into.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include "assets/material.h"
#include "assets/material_commands.h"
#include "assets/shader.h"
#include "assets/shader_commands.h"
#include "assets/surface.h"
#include "math/tvec.h"
#include "render/buffer_commands.h"
#include "render/directional_light.h"
#include "render/emitter.h"
#include "render/emitter_commands.h"
#include "render/light_commands.h"
#include "scene/world_commands.h"
#include "support/temp_dir.h"
#include "tests/render/render_scene_support.h"

namespace gh {
namespace {

class EmitterGL : public test::RenderSceneGL {
protected:
  // A red emitter 10 units ahead of the camera; particles do not jitter.
  Ref<TEmitter> Make(int count, Vec3f velocity, float radius = 2.0f) {
    Ref<TEmitter> e = CreateEmitter(count, 1000, New<TVec3>(velocity).get(), 0, nullptr);
    e->SetPositionf(0, 0, 10, 1);
    e->SetWaver(0);
    e->SetRadius(radius, radius);
    e->SetColorf(1, 0, 0, 1, 0);
    return e;
  }
  static int Red(const test::Image& image, int x, int y) { return image.at(x, y)[0]; }
  static float Uniform(TShader* shader, const char* name, int component = 0) {
    const GLuint program = GLuint(shader->reference->program);
    float v[4] = {};
    glGetUniformfv(program, glGetUniformLocation(program, name), v);
    return v[component];
  }
};

TEST_F(EmitterGL, AParticleLightsPixelsWhereItIsAndUnbornOnesNone) {
  // Particle 1 is born after half a lifetime, particle 0 after a whole one: at update 40
  // only particle 1 lives, about 5 units to the right of where particle 0 waits.
  Ref<TEmitter> e = Make(2, {30, 0, 0});
  for (int i = 0; i < 40; ++i) UpdateWorld(1);
  ASSERT_EQ(e->particleActive[1], kParticleAlive);
  ASSERT_NE(e->particleActive[0], kParticleAlive);
  BeginView();
  e->Draw(camera.get(), 1);
  const test::Image image = Read();
  int x, y;
  Project({e->particleNextPosition[3], 0, 10}, x, y);
  EXPECT_GT(e->particleNextPosition[3], 4.5f);
  EXPECT_GT(Red(image, x, y), 200) << "the living particle, at " << x << "," << y;
  EXPECT_EQ(image.at(x, y)[1], 0);
  EXPECT_EQ(Red(image, 32, 32), 0) << "where the unborn particle waits";
  int lit = 0;
  for (const test::Rgba& p : image.pixels) lit += p[0] > 0 ? 1 : 0;
  // A round spot of radius 2 at distance 10: about pi * 6.4^2 pixels.
  EXPECT_GT(lit, 60);
  EXPECT_LT(lit, 160);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(EmitterGL, TheShaderGetsTheParticleUniformsAndVertexDataIsRebuiltOncePerUpdate) {
  Ref<TEmitter> e = Make(4, {0, 1, 0});
  e->SetRadius(0.25f, 0.75f);
  e->SetRotationSpeed(3);
  for (int i = 0; i < 20; ++i) UpdateWorld(1);
  BeginView();
  e->Draw(camera.get(), 1);
  TShader* shader = DefaultParticleShader();
  EXPECT_FLOAT_EQ(Uniform(shader, "particlecount"), 4);
  EXPECT_FLOAT_EQ(Uniform(shader, "particleradius", 0), 0.25f);
  EXPECT_FLOAT_EQ(Uniform(shader, "particleradius", 1), 0.75f);
  EXPECT_FLOAT_EQ(Uniform(shader, "rotationspeed"), 3);
  EXPECT_FLOAT_EQ(Uniform(shader, "rotationoffset"), e->rotationoffset);
  EXPECT_NEAR(Uniform(shader, "particlecycle"), (e->particleLife[0] + world->accumulatedPhysicsSteps) / 1000.0f,
              1e-6f);
  EXPECT_EQ(GetShader(), nullptr) << "unbound after drawing";

  const int tweens = e->TweenCount();
  e->Draw(camera.get(), 1);
  camera->classCode = kClassPointLight;
  e->Draw(camera.get(), 1);
  EXPECT_EQ(e->TweenCount(), tweens) << "the same world update";
  UpdateWorld(1);
  e->Draw(camera.get(), 1);
  EXPECT_EQ(e->TweenCount(), tweens + 1);
  UpdateWorld(0);
  e->Draw(camera.get(), 1);
  EXPECT_EQ(e->TweenCount(), tweens + 2) << "an update without a physics step counts too";
}

TEST_F(EmitterGL, ASortedMaterialDrawsInTheSortedPassOnly) {
  Ref<TEmitter> e = Make(1, {0, 0, 0});
  Ref<TMaterial> m = CreateMaterial();
  m->reference->zsort = 1;
  e->Paint(m.get(), 0);
  UpdateWorld(2);  // a particle shows from its second step: its first ends with alpha 0
  BeginView();
  e->Draw(camera.get(), 1);
  EXPECT_EQ(Red(Read(), 32, 32), 0);
  camera->zsortpass = 1;
  e->Draw(camera.get(), 1);
  EXPECT_GT(Red(Read(), 32, 32), 200);
}

// A material's own shader decides what each target gets: an additive emitter drawn
// with one into a buffer of four targets draws once, into all of them as they are
// (none of the glow passes of the particle shader).
TEST_F(EmitterGL, AnAdditiveEmitterWithItsOwnShaderDrawsOnceIntoTheCurrentTargets) {
  test::TempDir dir{"emitter"};
  const std::string frag = dir.Write("own.frag", R"(
varying vec2 corner;
void main() {
  if (dot(corner, corner) >= 1.0) discard;
  gl_FragData[0] = vec4(0.25, 0.0, 0.0, 1.0);
  gl_FragData[1] = vec4(0.0, 0.25, 0.0, 1.0);
  gl_FragData[2] = vec4(0.0, 0.0, 0.25, 1.0);
  gl_FragData[3] = vec4(0.25, 0.25, 0.0, 1.0);
}
)");
  Ref<TShader> own = LoadShader("abstract::particles.vert", frag, "", 120);
  ASSERT_TRUE(own);
  Ref<TMaterial> m = CreateMaterial();
  m->reference->blendmode = 2;  // additive
  m->SetShader(own.get(), 0);
  Ref<TEmitter> e = Make(1, {0, 0, 0});
  e->Paint(m.get(), 0);
  UpdateWorld(2);  // a particle shows from its second step
  Ref<TBuffer> targets = CreateBuffer(kSize, kSize, 1 | 2 | 4 | 8 | 16);
  ASSERT_TRUE(targets);
  SetBuffer(targets.get());
  BeginView();
  e->Draw(camera.get(), 1);
  const test::Rgba want[4] = {{64, 0, 0, 255}, {0, 64, 0, 255}, {0, 0, 64, 255}, {64, 64, 0, 255}};
  for (int t = 0; t < 4; ++t) {
    glReadBuffer(GLenum(GL_COLOR_ATTACHMENT0_EXT + t));
    const test::Rgba got = Read().at(32, 32);
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(got[size_t(c)], want[t][size_t(c)], 1) << "target " << t << ": " << test::Text(got);
  }
  SetBuffer(BackBuffer());
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(EmitterGL, LightsSortTheParticlesAndPlainCamerasDrawInVertexOrder) {
  Ref<TEmitter> e = Make(3, {0, 0, 0}, 0.5f);
  for (int i = 0; i < 60; ++i) UpdateWorld(1);
  BeginView();
  struct {
    int classCode, cascade;
    bool sorted, kept;
  } cases[] = {
      {kClassPointLight, 0, true, true},         {kClassSpotLight, 0, true, true},
      {kClassDirectionalLight, 2, true, true},   {kClassDirectionalLight, 1, false, true},
      {kClassDirectionalLight, 0, false, false}, {kClassCamera, 0, false, false},
  };
  // A directional light tells the stage of its shadow pass it is drawing.
  Ref<TDirectionalLight> sun = CreateDirectionalLight(nullptr);
  for (const auto& c : cases) {
    e->surface->indicearray = nullptr;
    CullCamera* eye = camera.get();
    if (c.classCode == kClassDirectionalLight) {
      sun->currentCascadeLevel = c.cascade;
      eye = sun.get();
    } else {
      camera->classCode = c.classCode;
    }
    e->Draw(eye, 1);
    const bool listed = e->surface->indicearray != nullptr;
    EXPECT_EQ(listed, c.sorted && c.kept) << c.classCode << " level " << c.cascade;
    if (listed) {
      EXPECT_EQ(e->surface->indicearray->Count(), 12);
    }
  }
  sun->Free();
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(EmitterGL, AnEmitterWithoutParticlesOrFreedDrawsNothing) {
  Ref<TEmitter> none = Make(0, {0, 1, 0});
  Ref<TEmitter> freed = Make(2, {0, 1, 0});
  UpdateWorld(1);
  freed->Free();
  BeginView();
  none->Draw(camera.get(), 1);
  freed->Draw(camera.get(), 1);
  int lit = 0;
  for (const test::Rgba& p : Read().pixels) lit += p[0] > 0 ? 1 : 0;
  EXPECT_EQ(lit, 0);
}

}  // namespace
}  // namespace gh
