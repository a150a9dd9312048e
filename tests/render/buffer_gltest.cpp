// The back buffer on a real window: what scripts see of it, clearing to the 2D drawing
// colour, the projection that making it current sets up, and framebuffer status.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>

#include "engine/engine_module.h"
#include "foundation/abstract_file_system.h"
#include "foundation/engine_globals.h"
#include "math/tvec.h"
#include "platform/engine_error.h"
#include "platform/gl_caps.h"
#include "platform/window.h"
#include "render/buffer.h"
#include "render/buffer_commands.h"
#include "render/renderer_startup.h"
#include "scene/world.h"
#include "script/lua_state.h"
#include "support/temp_dir.h"
#include "tests/render/render_gl_support.h"

namespace gh {
namespace {

constexpr int kWidth = 64, kHeight = 48;

using Rgba = std::array<int, 4>;

class BufferTest : public ::testing::Test {
protected:
  // In SetUp rather than SetUpTestSuite, so that a window that cannot be made fails
  // the test with its reason instead of skipping it. The window of another test may be
  // open at another size.
  void SetUp() override { test::OpenRenderWindow(kWidth, kHeight); }

  static void Run(const std::string& lua) { ASSERT_EQ(GlobalLuaState->DoString(lua), 1) << lua; }

  // The back buffer's pixel x, y with y counted from the top, as 2D drawing counts.
  static Rgba Pixel(int x, int y) {
    unsigned char p[4] = {};
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(x, kHeight - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2], p[3]};
  }

  // Corners and centre all hold the colour (each channel within 1).
  static void ExpectFilledWith(const Rgba& want, const std::string& trace) {
    const int points[][2] = {{0, 0}, {kWidth - 1, 0}, {0, kHeight - 1}, {kWidth - 1, kHeight - 1}, {32, 24}};
    for (const auto& pt : points) {
      Rgba got = Pixel(pt[0], pt[1]);
      for (int c = 0; c < 4; ++c)
        EXPECT_LE(std::abs(got[c] - want[c]), 1)
            << trace << " at " << pt[0] << "," << pt[1] << " channel " << c << ": " << got[c];
    }
  }
};

TEST_F(BufferTest, TheBackBufferIsCurrentAndSizedLikeTheWindow) {
  ASSERT_TRUE(backbuffer);
  EXPECT_EQ(currentbuffer, backbuffer);
  EXPECT_EQ(backbuffer->framebuffer, 0);
  Run("assert(CurrentBuffer() == BackBuffer() and GetBuffer() == BackBuffer())"
      "assert(GraphicsWidth() == 64 and GraphicsHeight() == 48)"
      "assert(BufferWidth(BackBuffer()) == GraphicsWidth() and BufferHeight(BackBuffer()) == GraphicsHeight())"
      "local b = BackBuffer()"
      "assert(b:Width() == 64 and b:Height() == 48 and b:OffsetX() == 0 and b:OffsetY() == 0)"
      // A later buffer does not take over; once made current it is, and the back
      // buffer keeps the window's size.
      "local other = NewTBuffer()"
      "assert(CurrentBuffer() == BackBuffer())"
      "assert(BufferWidth(other) == 64 and other.framebuffer == 0)"
      "SetBuffer(other)"
      "assert(CurrentBuffer() == other and GetBuffer() == other)"
      "assert(BufferWidth(BackBuffer()) == GraphicsWidth())"
      "SetBuffer(BackBuffer())");
  // The size follows the window.
  ASSERT_EQ(Graphics(80, 60), 1);
  Run("assert(BufferWidth(BackBuffer()) == 80 and BufferHeight(BackBuffer()) == 60)");
  ASSERT_EQ(Graphics(kWidth, kHeight), 1);
}

TEST_F(BufferTest, ClearBufferFillsTheBackBufferWithTheDrawingColour) {
  struct Case {
    const char* lua;
    Rgba want;
  };
  const Case cases[] = {
      {"SetColor(Vec4(1, 0, 0, 1)) ClearBuffer(2)", {255, 0, 0, 255}},
      {"SetColorf(0, 1, 0, 0.5) ClearBuffer(2)", {0, 255, 0, 128}},    // half-transparent
      {"SetColorf(0.2, 0.4, 0.6) ClearBuffer(3)", {51, 102, 153, 0}},  // three numbers: alpha 0
      {"SetColorf(1, 1, 1, 1) ClearBuffer(0)", {51, 102, 153, 0}},     // nothing cleared
      {"SetColorf(1, 1, 0, 1) ClearBuffer(1)", {51, 102, 153, 0}},     // depth only
  };
  for (const Case& c : cases) {
    Run(c.lua);
    ExpectFilledWith(c.want, c.lua);
  }
  EXPECT_EQ(drawcolor->Value().x, 1.0f);  // the colour stays set after the clears
  EXPECT_EQ(drawcolor->Value().z, 0.0f);
}

TEST_F(BufferTest, ClearingDepthLeavesDepthWritesOff) {
  glDepthMask(GL_TRUE);
  glClearDepth(0.0);
  glClear(GL_DEPTH_BUFFER_BIT);
  glClearDepth(1.0);
  Run("ClearBuffer(1)");
  float depth = 0;
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glReadPixels(10, 10, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
  EXPECT_FLOAT_EQ(depth, 1.0f);
  GLboolean writes = GL_TRUE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &writes);
  EXPECT_EQ(writes, GL_FALSE);
}

TEST_F(BufferTest, MakingTheBackBufferCurrentSetsAPixelExactProjection) {
  glViewport(0, 0, 1, 1);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  Run("SetBuffer(BackBuffer())");

  GLint viewport[4], framebuffer = -1, mode = 0, rowLength = 0;
  glGetIntegerv(GL_VIEWPORT, viewport);
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &framebuffer);
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  glGetIntegerv(GL_PACK_ROW_LENGTH, &rowLength);
  EXPECT_EQ((std::array<GLint, 4>{viewport[0], viewport[1], viewport[2], viewport[3]}),
            (std::array<GLint, 4>{0, 0, kWidth, kHeight}));
  EXPECT_EQ(framebuffer, 0);
  EXPECT_EQ(mode, GL_MODELVIEW);
  EXPECT_EQ(rowLength, kWidth);

  // A point at a pixel's centre, in 2D coordinates from the top-left, lights that pixel.
  Run("SetColorf(0, 0, 0, 1) ClearBuffer(2)");
  glDisable(GL_DEPTH_TEST);
  glColor4f(1, 1, 1, 1);
  glBegin(GL_POINTS);
  glVertex2f(5.5f, 3.5f);
  glEnd();
  EXPECT_EQ(Pixel(5, 3), (Rgba{255, 255, 255, 255}));
  EXPECT_EQ(Pixel(4, 3), (Rgba{0, 0, 0, 255}));
  EXPECT_EQ(Pixel(5, 4), (Rgba{0, 0, 0, 255}));
  EXPECT_EQ(Pixel(5, kHeight - 1 - 3), (Rgba{0, 0, 0, 255}));  // not flipped
}

// A buffer with no attachments turns the window's draw buffers off while it is current;
// going back to the back buffer must make the window drawable again.
TEST_F(BufferTest, TheWindowIsDrawableAgainAfterABufferWithoutAttachments) {
  Run("SetColorf(0, 0, 0, 1) ClearBuffer(2)"
      "SetBuffer(NewTBuffer())"
      "SetBuffer(BackBuffer())"
      "SetColorf(0, 0, 1, 1) ClearBuffer(2)");
  ExpectFilledWith({0, 0, 255, 255}, "after a buffer without attachments");
}

TEST_F(BufferTest, TheRendererStartUpMakesTheBackBufferCurrentWhenNoneIs) {
  test::TempDir noScripts;
  // The start-up loads the query shader and makes its box in the current world.
  RegisterAbstractPath(GH_SOURCE_DIR "/data/app/Shaders");
  Ref<TWorld> world = New<TWorld>();
  currentbuffer = nullptr;
  glViewport(0, 0, 1, 1);
  StartRenderer(ReadGLDriverInfo(), noScripts.path().string());
  EXPECT_EQ(currentbuffer, backbuffer);
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], kWidth);
  EXPECT_EQ(viewport[3], kHeight);

  // With a buffer current it leaves it so.
  Ref<TBuffer> other = New<TBuffer>();
  other->MakeCurrent();
  StartRenderer(ReadGLDriverInfo(), noScripts.path().string());
  EXPECT_EQ(currentbuffer, other);
  world->Free();
  currentworld = nullptr;
}

TEST_F(BufferTest, NullBuffersAreErrors) {
  try {
    SetBuffer(nullptr);
    ADD_FAILURE() << "no error";
  } catch (const EngineError& e) {
    EXPECT_STREQ(e.what(), "Error: Null buffer passed to SetBuffer().");
  }
  EXPECT_EQ(currentbuffer, backbuffer);

  currentbuffer = nullptr;
  try {
    backbuffer->Restore();
    ADD_FAILURE() << "no error";
  } catch (const EngineError& e) {
    EXPECT_STREQ(e.what(), "Error: No buffer.");
  }
}

TEST_F(BufferTest, CheckStatusSaysWhyItsOwnFramebufferIsIncomplete) {
  Run("assert(BackBuffer():CheckStatus(1) == 1)");
  auto Bound = [] {
    GLint bound = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
    return bound;
  };

  // A buffer whose framebuffer has no attachment, asked while the back buffer is bound:
  // its own status, and the binding stays as it was.
  GLuint empty = 0;
  glGenFramebuffersEXT(1, &empty);
  Ref<TBuffer> incomplete = New<TBuffer>();
  incomplete->framebuffer = int(empty);
  lastbuffererror.clear();
  EXPECT_EQ(incomplete->CheckStatus(0), 0);
  EXPECT_EQ(lastbuffererror, "FBO error: Missing Attachment.");
  EXPECT_EQ(Bound(), 0);
  try {
    incomplete->CheckStatus(1);
    ADD_FAILURE() << "no error";
  } catch (const EngineError& e) {
    EXPECT_STREQ(e.what(), "FBO error: Missing Attachment.");
  }
  EXPECT_EQ(Bound(), 0);
  // The other way round: the back buffer, asked while the empty framebuffer is bound.
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, empty);
  EXPECT_EQ(backbuffer->CheckStatus(0), 1);
  EXPECT_EQ(Bound(), GLint(empty));
  // Restore binds the current buffer again.
  backbuffer->Restore();
  EXPECT_EQ(Bound(), 0);
  incomplete->framebuffer = 0;
  glDeleteFramebuffersEXT(1, &empty);

  EXPECT_EQ(FramebufferStatusMessage(GL_FRAMEBUFFER_UNSUPPORTED_EXT), "FBO error: Configuration unsupported");
  EXPECT_EQ(FramebufferStatusMessage(GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT), "FBO error: Incomplete format.");
  EXPECT_EQ(FramebufferStatusMessage(GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER_EXT),
            "FBO error: Incomplete draw buffer.");
  EXPECT_EQ(FramebufferStatusMessage(GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT),
            "FBO error: Incomplete FBO attachment.");
  EXPECT_EQ(FramebufferStatusMessage(1286), "FBO error: 1286!");
}

TEST_F(BufferTest, WireFrameAndTheColourBufferLimit) {
  Run("assert(MaxColorBuffers() >= 4)");
  EXPECT_EQ(MaxColorBuffers(), GLMaxColorAttachments());
  Run("WireFrame(1)");
  EXPECT_EQ(wireframe, 1);
  Run("WireFrame(0)");
  EXPECT_EQ(wireframe, 0);
}

}  // namespace
}  // namespace gh
