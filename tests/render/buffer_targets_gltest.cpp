// Render buffers with textures under llvmpipe: what each CreateBuffer flag set makes,
// attaching textures with its rollback, copies between buffers and into the window,
// clearing and reading back. After every operation the current buffer is still bound.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "assets/shader.h"
#include "assets/texture.h"
#include "foundation/abstract_file_system.h"
#include "math/tvec.h"
#include "platform/engine_error.h"
#include "platform/gl_caps.h"
#include "render_gl_support.h"

namespace gh {
namespace {

using test::Image;
using test::Rgba;

constexpr int kWindowWidth = 200, kWindowHeight = 150;

int BoundFramebuffer() {
  GLint bound = -1;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
  return bound;
}

int TextureParameter(TTexture& texture, GLenum name) {
  texture.Bind(0);
  GLint v = 0;
  glGetTexParameteriv(GLenum(texture.Target()), name, &v);
  return v;
}

class BufferTargetTest : public ::testing::Test {
protected:
  void SetUp() override { test::OpenRenderWindow(kWindowWidth, kWindowHeight); }
  void TearDown() override { SetBuffer(BackBuffer()); }

  // The current buffer is the one it was and its framebuffer is bound.
  static void ExpectCurrent(TBuffer* buffer, const std::string& after) {
    EXPECT_EQ(currentbuffer.get(), buffer) << after;
    EXPECT_EQ(BoundFramebuffer(), buffer->framebuffer) << after;
  }

  // Four quadrants of a w x h buffer, in 2D coordinates (top-left red, top-right green,
  // bottom-left blue, bottom-right white).
  static void DrawQuadrants(TBuffer* buffer) {
    TBuffer* previous = currentbuffer.get();
    SetBuffer(buffer);
    const int w = buffer->Width(), h = buffer->Height();
    const float colours[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}};
    for (int q = 0; q < 4; ++q) {
      SetColorf(colours[q][0], colours[q][1], colours[q][2], 1);
      DrawRect(q % 2 ? w / 2 : 0, q / 2 ? h / 2 : 0, w / 2, h / 2);
    }
    SetColorf(1, 1, 1, 1);
    SetBuffer(previous);
  }

  static Image Pixels(TBuffer* buffer) {
    Ref<TPixmap> p = buffer->GetPixels();
    if (!p) return Image();
    return test::FromPixmap(*p, buffer != BackBuffer());
  }
};

TEST_F(BufferTargetTest, CreateBufferMakesWhatItsFlagsAsk) {
  struct Case {
    int flags;
    bool made;
    int colours;  // colour textures made, from index 0
    bool depth;
    const char* error;  // lastbuffererror of a refused buffer
  };
  const Case cases[] = {
      {0, false, 0, false, "FBO error: Missing Attachment."},
      {1, false, 0, false, "FBO error: Incomplete draw buffer."},  // depth alone draws to a missing colour
      {2, true, 1, false, ""},
      {2 + 8, true, 1, false, ""},  // colour 1 is missing, so colour 2 is never made
      {2 + 4 + 16, true, 2, false, ""},
      {2 + 4 + 8 + 16, true, 4, false, ""},
      {3, true, 1, true, ""},
      {256, true, 0, true, ""},
      {2 + 256, true, 1, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("flags " + std::to_string(c.flags));
    lastbuffererror.clear();
    Ref<TBuffer> b = CreateBuffer(32, 16, c.flags);
    ExpectCurrent(backbuffer.get(), "Create");
    EXPECT_EQ(bool(b), c.made);
    if (!b) {
      EXPECT_EQ(lastbuffererror, c.error);
      continue;
    }
    EXPECT_EQ(b->colorattachments, c.colours);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(bool(b->GetColorBuffer(i)), i < c.colours) << "colour " << i;
      EXPECT_EQ(b->colorattachmentsarray[size_t(i)], i < c.colours ? int(GL_COLOR_ATTACHMENT0_EXT) + i : 0);
    }
    EXPECT_EQ(bool(b->GetDepthBuffer()), c.depth);
    EXPECT_EQ(b->Width(), 32);
    EXPECT_EQ(b->Height(), 16);
    EXPECT_EQ(b->OffsetY(), 0);
    const bool shadow = c.flags & 256;
    const int filter = shadow ? GL_LINEAR : GL_NEAREST;
    // The passes read a buffer texel for texel: never anisotropically.
    if (c.colours) {
      EXPECT_EQ(TextureParameter(*b->GetColorBuffer(0), GL_TEXTURE_MIN_FILTER), filter);
      EXPECT_TRUE(b->GetColorBuffer(0)->reference->passtexture);
    }
    if (c.depth) {
      EXPECT_TRUE(b->GetDepthBuffer()->reference->passtexture);
      EXPECT_EQ(TextureParameter(*b->GetDepthBuffer(), GL_TEXTURE_MIN_FILTER), filter);
      EXPECT_EQ(TextureParameter(*b->GetDepthBuffer(), GL_TEXTURE_COMPARE_MODE),
                shadow ? GL_COMPARE_R_TO_TEXTURE : GL_NONE);
    }
    if (c.flags == 256) {
      glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, GLuint(b->framebuffer));
      EXPECT_EQ(test::GetInt(GL_DRAW_BUFFER), GL_NONE);
      EXPECT_EQ(test::GetInt(GL_READ_BUFFER), GL_NONE);
      backbuffer->Restore();
    }
  }
  // Sizes no texture can have.
  for (auto [w, h] : {std::pair{0, 16}, {32, -1}, {GLMaxTextureSize() + 1, 4}})
    for (int flags : {2, 256}) EXPECT_FALSE(CreateBuffer(w, h, flags)) << w << " x " << h << " flags " << flags;
  ExpectCurrent(backbuffer.get(), "refused sizes");
}

TEST_F(BufferTargetTest, ClearBufferUsesTheDrawingColourAndGetPixelsFitsTheDrawSize) {
  Ref<TBuffer> b = CreateBuffer(32, 16, 3);
  ASSERT_TRUE(b);
  test::RunLua("SetColorf(1, 0, 0, 0.5)");
  SetBuffer(b.get());
  ClearBuffer(2);
  SetBuffer(BackBuffer());
  EXPECT_TRUE(test::SameImage(Image(32, 16, {255, 0, 0, 128}), Pixels(b.get())));

  // A draw area larger than the texture repeats its edge pixels; one taller than the
  // texture has the negative difference as its offset.
  DrawQuadrants(b.get());
  b->drawwidth = 40;
  b->drawheight = 20;
  EXPECT_EQ(b->OffsetY(), 4);
  Ref<TPixmap> fitted = b->GetPixels();
  ASSERT_TRUE(fitted);
  EXPECT_EQ(fitted->width, 40);
  EXPECT_EQ(fitted->format, PF_RGB888);
  EXPECT_EQ(fitted->ReadPixel(39, 19), fitted->ReadPixel(31, 15));
  EXPECT_EQ(fitted->ReadPixel(39, 0), fitted->ReadPixel(31, 0));
  b->drawheight = 10;
  EXPECT_EQ(b->OffsetY(), -6);
  b->drawwidth = -5;  // scripts can write it
  EXPECT_FALSE(b->GetPixels());
}

TEST_F(BufferTargetTest, AttachingTexturesKeepsTheOldAttachmentWhenTheFramebufferWouldBreak) {
  Ref<TBuffer> b = CreateBuffer(32, 16, 2);
  ASSERT_TRUE(b);
  Ref<TTexture> colour = CreateTexture(64, 32, 4);
  Ref<TTexture> depth = CreateTexture(32, 16, 10);
  Ref<TTexture> empty = New<TTexture>();  // a handle on nothing

  struct Step {
    const char* what;
    std::function<int()> call;
    int result;
    int count;      // colorattachments afterwards
    int drawWidth;  // drawwidth afterwards
    const char* error;
  };
  const Step steps[] = {
      {"depth format as colour 1", [&] { return SetColorBuffer(b.get(), depth.get(), 1); }, 0, 1, 32,
       "FBO error: Incomplete FBO attachment."},
      {"colour 1", [&] { return SetColorBuffer(b.get(), colour.get(), 1); }, 1, 2, 64, ""},
      {"index 4", [&] { return SetColorBuffer(b.get(), colour.get(), 4); }, 0, 2, 64, ""},
      {"index -1", [&] { return SetColorBuffer(b.get(), colour.get(), -1); }, 0, 2, 64, ""},
      {"a handle on nothing", [&] { return SetColorBuffer(b.get(), empty.get(), 2); }, 0, 2, 64, ""},
      // Emptying a slot that is still drawn to breaks the framebuffer: the texture stays.
      {"Null as colour 1", [&] { return SetColorBuffer(b.get(), nullptr, 1); }, 0, 2, 64,
       "FBO error: Incomplete draw buffer."},
      {"colour into the back buffer", [&] { return SetColorBuffer(backbuffer.get(), colour.get(), 0); }, 0, 2, 64,
       ""},
      {"colour format as depth", [&] { return SetDepthBuffer(b.get(), colour.get()); }, 0, 2, 64,
       "FBO error: Incomplete FBO attachment."},
      {"depth", [&] { return SetDepthBuffer(b.get(), depth.get()); }, 1, 2, 64, ""},
      {"depth into the back buffer", [&] { return SetDepthBuffer(backbuffer.get(), depth.get()); }, 0, 2, 64, ""},
  };
  for (const Step& s : steps) {
    lastbuffererror.clear();
    EXPECT_EQ(s.call(), s.result) << s.what;
    EXPECT_EQ(b->colorattachments, s.count) << s.what;
    EXPECT_EQ(b->drawwidth, s.drawWidth) << s.what;
    EXPECT_EQ(lastbuffererror, s.error) << s.what;
    ExpectCurrent(backbuffer.get(), s.what);
  }
  EXPECT_EQ(b->GetColorBuffer(1), colour);
  EXPECT_EQ(b->GetDepthBuffer(), depth);
  EXPECT_FALSE(backbuffer->GetColorBuffer(0));
  EXPECT_EQ(backbuffer->Width(), kWindowWidth);
  EXPECT_EQ(TextureParameter(*colour, GL_TEXTURE_MIN_FILTER), GL_NEAREST);

  // Made current, the buffer draws into both colour textures; a depth slot empties.
  SetBuffer(b.get());
  ExpectCurrent(b.get(), "SetBuffer");
  SetColorf(0, 1, 0, 1);
  ClearBuffer(2);
  EXPECT_EQ(SetDepthBuffer(b.get(), nullptr), 1);
  ExpectCurrent(b.get(), "SetDepthBuffer(Null)");
  EXPECT_FALSE(b->GetDepthBuffer());
  SetBuffer(BackBuffer());
  Ref<TPixmap> second = colour->GetPixels(0, 0);
  ASSERT_TRUE(second);
  EXPECT_EQ(uint32_t(second->ReadPixel(5, 5)), 0xFF00FF00u);  // the drawing area is what all textures cover
}

TEST_F(BufferTargetTest, CopyBufferCopiesColourAndDepthAndKeepsTheCurrentBuffer) {
  Ref<TBuffer> source = CreateBuffer(32, 16, 1 + 2 + 4);
  Ref<TBuffer> same = CreateBuffer(32, 16, 1 + 2 + 4);
  Ref<TBuffer> larger = CreateBuffer(64, 32, 2);
  Ref<TBuffer> drawn = CreateBuffer(32, 16, 2);
  ASSERT_TRUE(source && same && larger && drawn);
  DrawQuadrants(source.get());
  const Image picture = Pixels(source.get());
  ASSERT_EQ(picture.at(0, 0), (Rgba{255, 0, 0, 255}));
  // Colour 1 and the depth get their own contents.
  SetBuffer(source.get());
  glDrawBuffer(GL_COLOR_ATTACHMENT1_EXT);
  glClearColor(0, 0, 1, 1);
  glClearDepth(0.25);
  glDepthMask(GL_TRUE);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glDepthMask(GL_FALSE);
  glClearDepth(1.0);
  SetBuffer(same.get());

  EXPECT_EQ(CopyBuffer(source.get(), source.get(), 3), 0);
  EXPECT_EQ(CopyBuffer(source.get(), same.get(), 1 + 2 + 4), 0);
  ExpectCurrent(same.get(), "copy between buffers");
  EXPECT_TRUE(test::SameImage(picture, Pixels(same.get())));
  Ref<TPixmap> colour1 = same->GetColorBuffer(1)->GetPixels(0, 0);
  EXPECT_EQ(uint32_t(colour1->ReadPixel(5, 5)), 0xFF0000FFu);
  float depth = 0;
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glReadPixels(3, 3, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
  EXPECT_FLOAT_EQ(depth, 0.25f);

  // Scaled: each quadrant keeps its colour away from the seams.
  EXPECT_EQ(CopyBuffer(source.get(), larger.get(), 2), 0);
  const Image scaled = Pixels(larger.get());
  EXPECT_EQ(scaled.at(5, 5), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(scaled.at(58, 26), (Rgba{255, 255, 255, 255}));

  // Drawing the colour texture upside down over a buffer of its size copies it too.
  SetBuffer(drawn.get());
  DrawImage(source->GetColorBuffer(0).get(), 0, 16, 32, -16);
  EXPECT_TRUE(test::SameImage(picture, Pixels(drawn.get())));

  // Into the back buffer: the picture fills the window, upright (scaled, so away from
  // the seams); colour 1 is not copied.
  SetColorf(0, 0, 0, 1);
  SetBuffer(BackBuffer());
  ClearBuffer(2);
  SetColorf(1, 1, 1, 1);
  SetBuffer(same.get());
  EXPECT_EQ(CopyBuffer(source.get(), backbuffer.get(), 2 + 4), 0);
  ExpectCurrent(same.get(), "copy into the back buffer");
  SetBuffer(BackBuffer());
  const Image window = Pixels(backbuffer.get());
  const std::pair<int, int> points[] = {{0, 0},  {90, 65},  {110, 0},  {199, 65},
                                        {0, 85}, {90, 149}, {110, 85}, {199, 149}};
  for (int i = 0; i < 8; ++i) {
    const auto [x, y] = points[i];
    const Rgba want = picture.at(x < 100 ? 0 : 31, y < 75 ? 0 : 15);
    EXPECT_EQ(window.at(x, y)[0], want[0]) << x << "," << y;
    EXPECT_EQ(window.at(x, y)[1], want[1]) << x << "," << y;
    EXPECT_EQ(window.at(x, y)[2], want[2]) << x << "," << y;
  }

  // Out of the back buffer into a render buffer.
  EXPECT_EQ(CopyBuffer(backbuffer.get(), drawn.get(), 2), 0);
  ExpectCurrent(backbuffer.get(), "copy out of the back buffer");
  const Image back = Pixels(drawn.get());
  EXPECT_EQ(back.at(2, 2), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(back.at(29, 13), (Rgba{255, 255, 255, 255}));
}

// Depth reaches the window only by drawing it (Mesa refuses a blit from a depth
// texture into the window); the copy keeps which way up the buffer is.
TEST_F(BufferTargetTest, DepthIsCopiedIntoTheWindowByDrawing) {
  RegisterAbstractPath(GH_SOURCE_DIR "/data/app/Shaders");
  Ref<TBuffer> source = CreateBuffer(32, 16, 3), other = CreateBuffer(32, 16, 3);
  ASSERT_TRUE(source && other);
  // Depth 0.75 above, 0.25 below (GL counts rows from the bottom).
  SetBuffer(source.get());
  glDepthMask(GL_TRUE);
  glClearDepth(0.75);
  glClear(GL_DEPTH_BUFFER_BIT);
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 0, 32, 8);
  glClearDepth(0.25);
  glClear(GL_DEPTH_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  glClearDepth(1.0);
  glDepthMask(GL_FALSE);
  auto depthAt = [](int x, int y) {
    float depth = -1;
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    return depth;
  };
  SetBuffer(other.get());
  EXPECT_EQ(CopyBuffer(source.get(), backbuffer.get(), 1), 0);
  ExpectCurrent(other.get(), "depth into the window");
  SetBuffer(BackBuffer());
  EXPECT_NEAR(depthAt(5, 5), 0.25f, 1e-5);
  EXPECT_NEAR(depthAt(190, 140), 0.75f, 1e-5);
  EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), GL_FALSE);
  GLboolean mask[4];
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  EXPECT_TRUE(mask[0] && mask[1] && mask[2] && mask[3]);

  // A GPU of vendor class 2 draws between render buffers too.
  SetGPUVendorForTesting(2);
  EXPECT_EQ(CopyBuffer(source.get(), other.get(), 1), 0);
  SetGPUVendorForTesting(0);
  SetBuffer(other.get());
  EXPECT_NEAR(depthAt(5, 5), 0.25f, 1e-5);
  EXPECT_NEAR(depthAt(30, 14), 0.75f, 1e-5);

  // Without the shader's files the copy is an error a script can catch, and the
  // current buffer stays.
  depthblitshader = nullptr;
  ClearAbstractPaths();
  try {
    CopyBuffer(source.get(), backbuffer.get(), 1);
    ADD_FAILURE() << "no error";
  } catch (const ScriptError& e) {
    EXPECT_STREQ(e.what(), "Error: Failed to load shader.");
  }
  ExpectCurrent(other.get(), "a failed depth copy");
}

TEST_F(BufferTargetTest, TheBackBufferReadsBackTopDown) {
  SetColorf(0, 0, 0, 1);
  ClearBuffer(2);
  SetColorf(1, 0, 0, 1);
  DrawRect(0, 0, 10, 5);
  SetColorf(1, 1, 1, 1);
  Ref<TBuffer> other = CreateBuffer(8, 8, 2);
  SetBuffer(other.get());
  Ref<TPixmap> p = backbuffer->GetPixels();
  ExpectCurrent(other.get(), "GetPixels of the back buffer");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->width, kWindowWidth);
  EXPECT_EQ(p->format, PF_RGB888);
  EXPECT_EQ(uint32_t(p->ReadPixel(0, 0)), 0xFFFF0000u);
  EXPECT_EQ(uint32_t(p->ReadPixel(9, 4)), 0xFFFF0000u);
  EXPECT_EQ(uint32_t(p->ReadPixel(10, 4)), 0xFF000000u);
  EXPECT_EQ(uint32_t(p->ReadPixel(0, kWindowHeight - 1)), 0xFF000000u);
  Ref<TBuffer> noColour = CreateBuffer(8, 8, 256);
  EXPECT_FALSE(noColour->GetPixels());
}

}  // namespace
}  // namespace gh
