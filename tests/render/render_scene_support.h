#pragma once
// Shared by the render GL tests that draw entities: a small window with the engine
// started and the shaders of data/app found by their abstract names, a current world,
// and a camera seen through GL as the camera pass sets it up (a perspective of 90
// degrees, camera space looking along +z, clockwise front faces, back faces culled).
#include <GL/glew.h>
#include <gtest/gtest.h>

#include "foundation/abstract_file_system.h"
#include "physics/world_creation.h"
#include "scene/world.h"
#include "tests/render/render_gl_support.h"
#include "tests/scene/scene_test_objects.h"

namespace gh::test {

// A camera of the given class code, in or out of its sorted pass.
class ViewCamera : public BoxCamera {
public:
  int GetClass() override { return classCode; }
  int ZSortPass() override { return zsortpass; }
  int classCode = kClassCamera;
  int zsortpass = 0;
};

class RenderSceneGL : public ::testing::Test {
protected:
  static constexpr int kSize = 64;

  void SetUp() override {
    OpenRenderWindow(kSize, kSize);
    RegisterAbstractPath(GH_SOURCE_DIR "/data/app/Shaders");
    world = CreateWorld();
    ASSERT_TRUE(world);
    camera = New<ViewCamera>();
  }
  void TearDown() override {
    camera = nullptr;
    if (world) world->Clear();
    world = nullptr;
    currentworld = nullptr;
    GCCollect();
  }

  // Clears to black and sets the camera's view: one unit at distance 10 is 3.2 pixels.
  void BeginView() {
    while (glGetError() != GL_NO_ERROR) {
    }
    glUseProgram(0);
    glViewport(0, 0, kSize, kSize);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-0.1, 0.1, -0.1, 0.1, 0.1, 200);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glScalef(1, 1, -1);
    glMultMatrixf(camera->Matrix().Inverse().data());
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_SCISSOR_TEST);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CW);
    glClearColor(0, 0, 0, 0);
    glClearDepth(1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glColor4f(1, 1, 1, 1);
  }
  // The pixel where a world point in front of the camera lands (from the top).
  static void Project(const Vec3f& p, int& x, int& y) {
    x = int(32.0f + 32.0f * p.x / p.z);
    y = int(32.0f - 32.0f * p.y / p.z);
  }
  static Image Read() { return ReadBound(kSize, kSize); }

  Ref<TWorld> world;
  Ref<ViewCamera> camera;
};

}  // namespace gh::test
