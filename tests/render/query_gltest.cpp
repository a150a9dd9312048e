// Occlusion queries on the software driver: names recycled last freed first, the one
// active query, the GL state around the query geometry and the samples counted.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/engine_error.h"
#include "render/gl_utility.h"
#include "render/query.h"
#include "tests/render/render_gl_support.h"

namespace gh {
namespace {

class QueryTest : public ::testing::Test {
protected:
  void SetUp() override { test::OpenRenderWindow(64, 48); }

  // Fixed-function drawing in window pixels, bottom-up, without depth testing.
  static void DrawInPixels() {
    glViewport(0, 0, 64, 48);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 64, 0, 48, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glUseProgram(0);
  }

  static std::string ErrorOf(void (*f)(TQuery*), TQuery* q) {
    try {
      f(q);
    } catch (const EngineError& e) {
      return e.what();
    }
    return "";
  }
};

TEST_F(QueryTest, NamesReturnLastFreedFirst) {
  GCCollect();  // queries that tests before let go of go back to the pool first
  Ref<TQuery> a = New<TQuery>(), b = New<TQuery>(), c = New<TQuery>();
  const int ids[3] = {a->id, b->id, c->id};
  EXPECT_NE(ids[0], ids[1]);
  EXPECT_NE(ids[1], ids[2]);
  const int pooled = QueryIdPoolCount();
  // Freed a, then b, then c: c's name comes back first.
  a = nullptr;
  GCCollect();
  b = nullptr;
  GCCollect();
  c = nullptr;
  GCCollect();
  EXPECT_EQ(QueryIdPoolCount(), pooled + 3);
  Ref<TQuery> x = New<TQuery>(), y = New<TQuery>(), z = New<TQuery>();
  EXPECT_EQ(x->id, ids[2]);
  EXPECT_EQ(y->id, ids[1]);
  EXPECT_EQ(z->id, ids[0]);
  EXPECT_EQ(QueryIdPoolCount(), pooled);
}

TEST_F(QueryTest, OneQueryCountsAtATimeAndItsStateIsFixedAfterwards) {
  Ref<TQuery> first = New<TQuery>(), second = New<TQuery>();
  // A fresh query answers 0 without asking GL.
  EXPECT_EQ(first->Available(), 0);
  EXPECT_EQ(first->GetResult(), 0);
  EXPECT_EQ(first->GetCounterBits(), 0);

  glColorMask(GL_FALSE, GL_TRUE, GL_FALSE, GL_TRUE);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  first->DrawBegin();
  EXPECT_EQ(QueryActive, 1);
  EXPECT_EQ(first->Available(), 0) << "the counting query cannot answer";
  EXPECT_EQ(ErrorOf([](TQuery* q) { q->DrawBegin(); }, second.get()), "Query is still active.");
  EXPECT_EQ(ErrorOf([](TQuery*) { New<TQuery>(); }, nullptr), "Query is still active.");
  first->DrawEnd();
  EXPECT_EQ(ErrorOf([](TQuery* q) { q->DrawEnd(); }, second.get()), "No query is active.");

  GLboolean colour[4];
  glGetBooleanv(GL_COLOR_WRITEMASK, colour);
  EXPECT_TRUE(colour[0] && colour[1] && colour[2] && colour[3]);
  EXPECT_EQ(test::GetInt(GL_DEPTH_WRITEMASK), GL_TRUE);
  EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
  EXPECT_FALSE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
  glFinish();
  EXPECT_EQ(first->Available(), 1);
  EXPECT_EQ(first->GetResult(), 0) << "nothing was drawn";
  // Reset keeps the name and forgets the answer.
  const int id = first->id;
  first->Reset();
  EXPECT_EQ(first->id, id);
  EXPECT_EQ(first->everdrawn, 0);
  EXPECT_EQ(first->result, -1);
  EXPECT_EQ(first->GetResult(), 0);
}

TEST_F(QueryTest, CountsTheSamplesOfWhatIsDrawnInside) {
  DrawInPixels();
  Ref<TQuery> q = New<TQuery>();
  q->DrawBegin();
  glRectf(8, 8, 16, 20);  // 8 x 12 pixels
  q->DrawEnd();
  glFinish();
  EXPECT_EQ(q->Available(), 1);
  EXPECT_EQ(q->GetResult(), 96);
  EXPECT_EQ(q->result, 96) << "read once, then served from the object";
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(QueryTest, AWireBoxOutlinesItsSizeAndTheTextureHelpersBindByUnit) {
  DrawInPixels();
  glTranslatef(32, 24, 0);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glColor3f(1, 1, 1);
  DrawWireBox(20, 10, 2);  // seen along z: a 20 x 10 outline around the centre
  std::vector<unsigned char> p(64 * 48 * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, 64, 48, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
  int x0 = 64, x1 = -1, y0 = 48, y1 = -1;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x)
      if (p[size_t(y * 64 + x) * 4] > 128)
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
  EXPECT_NEAR(x0, 22, 1);
  EXPECT_NEAR(x1, 42, 1);
  EXPECT_NEAR(y0, 19, 1);
  EXPECT_NEAR(y1, 29, 1);
  EXPECT_EQ(p[size_t(24 * 64 + 32) * 4], 0) << "an outline, not a filled box";

  // Nothing bound on units 0 and 3 to begin with: draws before may have left textures.
  for (int unit : {3, 0}) {
    GLActiveTexture(unit);
    GLBindTexture(GL_TEXTURE_2D, 0);
  }
  GLuint texture = 0;
  glGenTextures(1, &texture);
  GLActiveTexture(3);
  EXPECT_EQ(test::GetInt(GL_ACTIVE_TEXTURE), GL_TEXTURE3);
  GLBindTexture(GL_TEXTURE_2D, int(texture));
  EXPECT_EQ(test::GetInt(GL_TEXTURE_BINDING_2D), int(texture));
  GLActiveTexture(0);
  EXPECT_EQ(test::GetInt(GL_TEXTURE_BINDING_2D), 0) << "bound on unit 3 only";
  glDeleteTextures(1, &texture);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(GLUtility, BytesCompareOverTheirFirstN) {
  const char a[] = "camera", b[] = "cameo";
  EXPECT_EQ(CompareBytes(a, b, 4), 1);
  EXPECT_EQ(CompareBytes(a, b, 5), 0);
  EXPECT_EQ(CompareBytes(a, b, 0), 1);
  EXPECT_EQ(CompareBytes(nullptr, b, 3), 0);
}

}  // namespace
}  // namespace gh
