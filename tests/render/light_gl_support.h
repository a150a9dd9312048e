#pragma once
// Shared by the light GL tests: a world with a camera looking straight down at a white
// floor, rendered the way a script composes its own frame (RenderWorld into a G-buffer,
// then RenderLights into a light buffer), and the light buffer's pixels under world
// points. The expected colours follow the lighting model of the light shaders.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "assets/mesh.h"
#include "assets/primitives.h"
#include "foundation/abstract_file_system.h"
#include "foundation/engine_globals.h"
#include "physics/world_creation.h"
#include "platform/pixmap.h"
#include "render/buffer_commands.h"
#include "render/camera.h"
#include "render/camera_commands.h"
#include "render/directional_light.h"
#include "render/light_commands.h"
#include "render/point_light.h"
#include "render/spot_light.h"
#include "scene/world.h"
#include "scene/world_commands.h"
#include "tests/render/render_gl_support.h"

namespace gh::test {

class LightGL : public ::testing::Test {
protected:
  static constexpr int kSize = 64;
  static constexpr float kCameraHeight = 10;

  void SetUp() override {
    OpenRenderWindow(1360, 768);
    RegisterAbstractPath(GH_SOURCE_DIR "/data/app/Shaders");
    world = CreateWorld();
    ASSERT_TRUE(world);
    SetShadowQuality(2);
    camera = CreateCamera(nullptr);
    camera->SetPositionf(0, kCameraHeight, 0, 1);
    camera->SetRotationf(90, 0, 0, 1);  // looking down: screen right is +x, screen up +z
    CameraClearColor(camera.get(), Vec4(0.2f, 0.4f, 0.6f, 1).get());
    SetAmbient(0, 0, 0);
    gbuffer = CreateBuffer(kSize, kSize, 1 | 2 | 4 | 8 | 16);
    lightbuffer = CreateBuffer(kSize, kSize, 1 | 2);
    ASSERT_TRUE(gbuffer);
    ASSERT_TRUE(lightbuffer);
  }
  void TearDown() override {
    SetShadowQuality(2);
    SetBuffer(BackBuffer());
    camera = nullptr;
    gbuffer = lightbuffer = nullptr;
    if (world) world->Free();
    world = nullptr;
    currentworld = nullptr;
    GCCollect();
  }

  void SetAmbient(float r, float g, float b) { AmbientLight(Vec3(r, g, b).get()); }

  // A white floor of 2 x size on each side at height 0.
  Ref<TMesh> Floor(float size = 20) {
    Ref<TMesh> floor = CreatePlane(nullptr);
    floor->SetScalef(size, 1, size);
    return floor;
  }

  static Ref<TMesh> Box(const Vec3f& at, float size = 1) {
    Ref<TMesh> box = CreateCube(nullptr);
    box->SetScalef(size, size, size);
    box->SetPositionf(at.x, at.y, at.z, 1);
    return box;
  }

  // The script's own frame: the world into the G-buffer, its lights into the light
  // buffer; then the light buffer's pixels, top-down.
  void Frame() {
    SetBuffer(gbuffer.get());
    RenderWorld(0);
    SetBuffer(lightbuffer.get());
    RenderLights(gbuffer.get());
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    Ref<TPixmap> p = lightbuffer->GetPixels();
    ASSERT_TRUE(p);
    image = FromPixmap(*p, true);
  }

  // The pixel of the last frame under a world point.
  Rgba At(const Vec3f& p) {
    const Vec3f s = camera->FromWorld(p);
    const int x = std::clamp(int(std::floor(s.x)), 0, kSize - 1), y = std::clamp(int(std::floor(s.y)), 0, kSize - 1);
    return image.at(x, y);
  }
  float Grey(const Vec3f& p) { return float(At(p)[0]); }

  static int Byte(float v) { return int(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); }

  Ref<TWorld> world;
  Ref<TCamera> camera;
  Ref<TBuffer> gbuffer, lightbuffer;
  Image image;
};

}  // namespace gh::test
