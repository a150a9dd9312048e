// Surfaces drawn on a real GL context (llvmpipe under Xvfb): the pixels a locked cube
// covers in a small buffer, and the counters each draw adds to.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include "assets/mesh.h"
#include "assets/primitives.h"
#include "foundation/abstract_file_system.h"
#include "foundation/engine_globals.h"
#include "physics/world_creation.h"
#include "platform/window.h"
#include "scene/world.h"

namespace gh {
namespace {

constexpr int kSize = 64;

class SurfaceDrawGL : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(Graphics(kSize, kSize), 1);
    // The first world starts the renderer, which loads the query shader from here.
    RegisterAbstractPath(GH_SOURCE_DIR "/data/app/Shaders");
  }
  void SetUp() override {
    world = CreateWorld();
    ASSERT_TRUE(world);
    glViewport(0, 0, kSize, kSize);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1, 1, -1, 1, -10, 10);  // one unit is half the buffer
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glUseProgram(0);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor4f(1, 1, 1, 1);
    trisrendered = shadowtrisrendered = 0;
    shadowpass = 0;
  }
  void TearDown() override {
    world->Clear();
    world = nullptr;
    currentworld = nullptr;
    GCCollect();
  }
  // Pixels whose red channel is lit, and whether the pixel at x, y (from the bottom) is.
  static int LitPixels() {
    static unsigned char px[kSize * kSize * 4];
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, px);
    int lit = 0;
    for (int i = 0; i < kSize * kSize; ++i) lit += px[4 * i] > 128 ? 1 : 0;
    return lit;
  }
  static bool Lit(int x, int y) {
    unsigned char p[4];
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return p[0] > 128;
  }
  Ref<TWorld> world;
};

TEST_F(SurfaceDrawGL, ALockedCubeCoversItsSquareAndCountsItsIndices) {
  Ref<TMesh> cube = CreateCube(nullptr);
  TSurface* s = cube->GetSurface(1);
  ASSERT_NE(s->vertexarray->buffer, 0) << "Update locks the arrays";
  ASSERT_NE(s->indicearray->buffer, 0);
  s->DrawBegin();
  s->DrawMid();
  s->DrawEnd();
  // The unit cube seen along z covers the middle half of the buffer: 32 x 32 pixels.
  EXPECT_NEAR(LitPixels(), 32 * 32, 2 * 32);
  EXPECT_TRUE(Lit(32, 32));
  EXPECT_TRUE(Lit(17, 46));
  EXPECT_FALSE(Lit(4, 4));
  EXPECT_FALSE(Lit(60, 32));
  EXPECT_EQ(trisrendered, 36);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  // Every client array was switched off again.
  EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
  EXPECT_FALSE(glIsEnabled(GL_NORMAL_ARRAY));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));

  // Inside a shadow pass the other counter grows.
  shadowpass = 1;
  s->ShadowBegin(1);
  s->DrawMid();
  s->ShadowEnd();
  shadowpass = 0;
  EXPECT_EQ(shadowtrisrendered, 36);
  EXPECT_EQ(trisrendered, 36);
}

TEST_F(SurfaceDrawGL, UnlockedAndUnindexedSurfacesDrawFromMemory) {
  // Two triangles without indices filling the left half, drawn from client memory.
  Ref<TSurface> s = New<TSurface>();
  const float p[6][3] = {{-1, -1, 0}, {0, -1, 0}, {0, 1, 0}, {-1, -1, 0}, {0, 1, 0}, {-1, 1, 0}};
  for (const auto& v : p) s->AddVertex(v, nullptr, nullptr, nullptr);
  s->SetVertexColor(0, 255, 0, 0, 255);
  s->Draw();
  EXPECT_EQ(trisrendered, 6);
  EXPECT_TRUE(Lit(10, 32));
  EXPECT_FALSE(Lit(50, 32));
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(SurfaceDrawGL, IndicesAddedAfterLockDrawFromTheNextLock) {
  Ref<TSurface> s = New<TSurface>();
  const float p[4][3] = {{-1, -1, 0}, {0, -1, 0}, {0, 0, 0}, {-1, 0, 0}};
  for (const auto& v : p) s->AddVertex(v, nullptr, nullptr, nullptr);
  s->AddTriangle(0, 1, 2);
  s->Lock();
  s->AddTriangle(0, 2, 3);  // the index buffer stays as it was
  s->Draw();
  EXPECT_EQ(trisrendered, 3);
  EXPECT_FALSE(Lit(4, 28)) << "the second triangle is not in the buffer yet";
  s->Lock();
  s->Draw();
  EXPECT_EQ(trisrendered, 3 + 6);
  EXPECT_TRUE(Lit(4, 28));
  // A surface with 32-bit indices draws with its own index type.
  Ref<TMesh> sphere = CreateSphere(100, nullptr);
  trisrendered = 0;
  sphere->GetSurface(1)->Draw();
  EXPECT_EQ(trisrendered, sphere->GetSurface(1)->CountIndices());
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
}  // namespace gh
