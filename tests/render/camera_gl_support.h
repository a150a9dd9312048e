#pragma once
// Shared by the camera GL tests: a 1360 x 768 window with the engine started through
// the first world (renderer start-up, query shader and box), cameras and cubes in it,
// and pixels of the back buffer read back top-down after RenderWorld.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "assets/mesh.h"
#include "assets/primitives.h"
#include "foundation/abstract_file_system.h"
#include "foundation/engine_globals.h"
#include "physics/world_creation.h"
#include "render/camera.h"
#include "render/camera_commands.h"
#include "scene/world.h"
#include "scene/world_commands.h"
#include "tests/render/render_gl_support.h"

namespace gh::test {

inline constexpr int kWindowWidth = 1360, kWindowHeight = 768;

class CameraGL : public ::testing::Test {
protected:
  void SetUp() override {
    OpenRenderWindow(kWindowWidth, kWindowHeight);
    RegisterAbstractPath(GH_SOURCE_DIR "/data/app/Shaders");
    world = CreateWorld();
    ASSERT_TRUE(world);
    ASSERT_TRUE(QueryShader) << "the renderer start-up ran with the first world";
    camera = CreateCamera(nullptr);
    occlusioncullingenabled = 1;
  }
  void TearDown() override {
    debugphysics = debugentities = debuglights = debugscenegraph = 0;
    OcclusionCulling(1);
    camera = nullptr;
    if (world) world->Free();
    world = nullptr;
    currentworld = nullptr;
    GCCollect();
  }

  // A unit cube at a world position in a colour.
  static Ref<TMesh> Cube(const Vec3f& at, const Vec4f& colour) {
    Ref<TMesh> cube = CreateCube(nullptr);
    cube->SetPositionf(at.x, at.y, at.z, 1);
    cube->SetColorf(colour.x, colour.y, colour.z, colour.w, 0);
    return cube;
  }

  // The back buffer's pixel x, y counted from the top, as screen points count.
  static Rgba Pixel(int x, int y) {
    unsigned char p[4] = {};
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(x, kWindowHeight - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2], p[3]};
  }
  static bool Near(const Rgba& got, const Rgba& want, int tolerance = 2) {
    for (int c = 0; c < 3; ++c)
      if (std::abs(got[size_t(c)] - want[size_t(c)]) > tolerance) return false;
    return true;
  }
  // The pixel under a world point, by the camera's FromWorld.
  Rgba PixelAt(const Vec3f& p) {
    const Vec3f s = camera->FromWorld(p);
    return Pixel(int(std::lround(s.x)), int(std::lround(s.y)));
  }

  Ref<TWorld> world;
  Ref<TCamera> camera;
};

}  // namespace gh::test
