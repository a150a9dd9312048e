#pragma once
// Shared by the framework GL tests: a window of a given size with the engine started
// through the framework's first world, the application's shaders, materials and
// effect data found by their abstract names, a framework made current, cubes in its
// layers, and the back buffer read back top-down after RenderFramework.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "assets/mesh.h"
#include "assets/primitives.h"
#include "foundation/abstract_file_system.h"
#include "foundation/app_time.h"
#include "foundation/engine_globals.h"
#include "render/buffer_commands.h"
#include "render/camera.h"
#include "render/framework.h"
#include "render/framework_commands.h"
#include "render/renderer.h"
#include "scene/pivot.h"
#include "scene/world.h"
#include "scene/world_commands.h"
#include "tests/render/render_gl_support.h"

namespace gh::test {

// Stands in for a directional light until lights are there: an entity of the
// directional light's class in the world's lights, pointing along its z axis.
class StandInSun : public TPivot {
public:
  int GetClass() override { return kClassDirectionalLight; }
};

inline Ref<TEntity> AddSun(TWorld* world, float pitch, float yaw) {
  Ref<StandInSun> sun = New<StandInSun>();
  sun->SetRotationf(pitch, yaw, 0, 1);
  world->lights->AddLast(sun.get());
  return sun;
}

template <int Width, int Height>
class FrameworkGLTest : public ::testing::Test {
protected:
  static constexpr int kWidth = Width, kHeight = Height;

  void SetUp() override {
    OpenRenderWindow(kWidth, kHeight);
    for (const char* folder : {"/Shaders", "/Effects", "/Materials"})
      RegisterAbstractPath(std::string(GH_APP_DIR) + folder);
    framework = CreateFramework();
    ASSERT_TRUE(framework);
    renderer = framework->renderer;
    camera = framework->main->camera;
    // The light pass lights the G-buffer with each world's ambient light: at full
    // strength the frames show the colours the scenes were given.
    for (TLayer* layer : {framework->background.get(), framework->main.get(), framework->transparency.get()})
      if (layer && layer->world) layer->world->AmbientLight->Set(Vec3f{1, 1, 1});
  }
  void TearDown() override {
    if (framework) FreeFramework(framework.get());
    framework = nullptr;
    renderer = nullptr;
    camera = nullptr;
    CurrentFramework = nullptr;
    currentworld = nullptr;
    SetBuffer(BackBuffer());
    GCCollect();
  }

  // A unit cube (scaled) at a world position in a colour, in the current world.
  static Ref<TMesh> Cube(const Vec3f& at, const Vec4f& colour, float size = 1) {
    Ref<TMesh> cube = CreateCube(nullptr);
    cube->SetScalef(size, size, size);
    cube->SetPositionf(at.x, at.y, at.z, 1);
    cube->SetColorf(colour.x, colour.y, colour.z, colour.w, 0);
    return cube;
  }
  // A cube in a layer's world; the main world stays current.
  Ref<TMesh> CubeIn(TLayer* layer, const Vec3f& at, const Vec4f& colour, float size = 1) {
    layer->SetWorld();
    Ref<TMesh> cube = Cube(at, colour, size);
    framework->main->SetWorld();
    return cube;
  }

  Image Frame() {
    SetBuffer(BackBuffer());
    RenderFramework();
    return ReadBound(kWidth, kHeight);
  }
  // The pixel under a world point of the main world.
  static const Rgba& At(const Image& image, TCamera* c, const Vec3f& p) {
    const Vec3f s = c->FromWorld(p);
    return image.at(int(std::lround(s.x)), int(std::lround(s.y)));
  }

  Ref<TFramework> framework;
  Ref<TRenderer> renderer;
  Ref<TCamera> camera;
};

}  // namespace gh::test
