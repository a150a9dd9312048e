// Box debug drawing and an entity's draw matrix on a real GL context, checked by reading
// the pixels back.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include "foundation/engine_globals.h"
#include "physics/world_creation.h"
#include "platform/window.h"
#include "scene/draw_box.h"
#include "scene/world.h"
#include "scene/world_commands.h"
#include "tests/scene/scene_test_objects.h"

namespace gh {
namespace {

constexpr int kSize = 64;

class DrawBoxTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { ASSERT_EQ(Graphics(kSize, kSize), 1); }
  void SetUp() override {
    glViewport(0, 0, kSize, kSize);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-2, 2, -2, 2, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(1, 1, 1);
  }
  static int LitPixels() {
    static unsigned char px[kSize * kSize * 4];
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, px);
    int lit = 0;
    for (int i = 0; i < kSize * kSize; ++i) lit += px[4 * i] > 128 ? 1 : 0;
    return lit;
  }
  static AABBf Box() {
    AABBf b;
    b.x0 = b.y0 = b.z0 = -1;
    b.x1 = b.y1 = b.z1 = 1;
    b.Update();
    return b;
  }
};

TEST_F(DrawBoxTest, ModeZeroDrawsTheEdgesAndOtherModesNothing) {
  DrawAABB(Box(), 2);
  EXPECT_EQ(LitPixels(), 0);
  DrawAABB(Box(), 1);  // the unit cube surface belongs to the renderer: none connected
  EXPECT_EQ(LitPixels(), 0);
  DrawAABB(Box(), 0);
  int edges = LitPixels();
  EXPECT_GT(edges, 4 * kSize / 2 - 8);  // the outline of a square half the view wide
  EXPECT_LT(edges, kSize * kSize / 8);  // lines, not a filled face
}

TEST_F(DrawBoxTest, EntityDrawBeginAppliesItsMatrix) {
  Ref<TWorld> world = CreateWorld();
  Ref<TPivot> e = CreatePivot(nullptr);
  e->SetPositionf(10, 0, 0, 0);  // out of view once its matrix applies
  e->DrawBegin();
  DrawAABB(Box(), 0);
  e->DrawEnd();
  EXPECT_EQ(LitPixels(), 0);
  DrawAABB(Box(), 0);  // the matrix was popped again
  EXPECT_GT(LitPixels(), 0);
  world->Clear();
  currentworld = nullptr;
}

}  // namespace
}  // namespace gh
