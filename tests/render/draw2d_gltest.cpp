// 2D drawing read back under llvmpipe: a picture drawn into a 160 x 120 render buffer
// is compared, pixel by pixel, with the same picture painted by a plain model of the
// primitives, and decoded again from the files it is saved as; the GL state each
// primitive leaves, and the state it needs after a camera pass; the clipping rectangle
// on the back buffer.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

#include "assets/texture.h"
#include "assets/texture_loading.h"
#include "foundation/abstract_file_system.h"
#include "math/tvec.h"
#include "physics/world_creation.h"
#include "platform/pixmap.h"
#include "render/camera.h"
#include "render/camera_commands.h"
#include "render_gl_support.h"
#include "scene/world.h"
#include "scene/world_commands.h"
#include "support/temp_dir.h"
#include "tools/dds_fixture.h"
#include "tools/file_output.h"

namespace gh {
namespace {

using test::Image;
using test::Rgba;

constexpr int kWidth = 160, kHeight = 120;

// The primitives as the engine describes them, painted into an image.
struct Model {
  Image image{kWidth, kHeight};
  int mode = 0;
  std::array<float, 4> colour{1, 1, 1, 1};

  static int Unorm(float v) { return int(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

  void Paint(int x, int y, std::array<float, 4> source) {
    if (!image.Inside(x, y)) return;
    if (mode == 5 && !(source[3] > 0.5f)) return;
    Rgba& d = image.at(x, y);
    Rgba out = d;
    for (int c = 0; c < 4; ++c) {
      const float s = source[size_t(c)], t = float(d[size_t(c)]) / 255.0f, a = source[3];
      float v = s;
      switch (mode) {
        case 1: v = s * a + t * (1 - a); break;
        case 2: v = s + t; break;
        case 3: v = t * s; break;
        case 4: v = 2 * s * t; break;
        default: break;
      }
      out[size_t(c)] = Unorm(v);
    }
    d = out;
  }
  void Fill(int x0, int y0, int x1, int y1) {  // half-open
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) Paint(x, y, colour);
  }
  // One pixel per step of the longer axis, the other rounded half up; both ends.
  void Line(int x1, int y1, int x2, int y2) {
    const double dx = double(x2) - x1, dy = double(y2) - y1;
    const long n = long(std::max(std::fabs(dx), std::fabs(dy)));
    for (long i = 0; i <= n; ++i) {
      const double f = n ? double(i) / double(n) : 0;
      if (std::fabs(dx) >= std::fabs(dy))
        Paint(int(x1 + (dx < 0 ? -i : i)), int(std::floor(y1 + f * dy + 0.5)), colour);
      else
        Paint(int(std::floor(x1 + f * dx + 0.5)), int(y1 + (dy < 0 ? -i : i)), colour);
    }
  }
  void Texels(int x, int y, const test::Image& texels, bool flipped) {
    for (int ty = 0; ty < texels.height; ++ty)
      for (int tx = 0; tx < texels.width; ++tx) {
        const Rgba& t = texels.at(tx, flipped ? texels.height - 1 - ty : ty);
        Paint(x + tx, y + ty, {t[0] / 255.0f, t[1] / 255.0f, t[2] / 255.0f, t[3] / 255.0f});
      }
  }
};

class Draw2DTest : public ::testing::Test {
protected:
  void SetUp() override { test::OpenRenderWindow(200, 150); }
  void TearDown() override {
    SetBlend(0);
    SetColorf(1, 1, 1, 1);
    SetViewport(nullptr);
  }

  // Sets the mode and colour in both the engine and the model.
  void Use(Model& m, int mode, float r, float g, float b, float a) {
    m.mode = mode;
    m.colour = {r, g, b, a};
    SetBlend(mode);
    SetColorf(r, g, b, a);
  }
};

Ref<TTexture> RectangleTexture(const Image& texels) {
  Ref<TTextureReference> r = New<TTextureReference>();
  r->_target = GL_TEXTURE_RECTANGLE_ARB;
  r->_width = texels.width;
  r->_height = texels.height;
  r->filter = 3;
  r->clampmode[0] = r->clampmode[1] = r->clampmode[2] = 1;
  Ref<TTexture> texture = r->Instance();
  std::vector<unsigned char> bytes;
  for (const Rgba& p : texels.pixels)
    for (int c : p) bytes.push_back((unsigned char)c);
  texture->Bind(0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, GL_RGBA8, texels.width, texels.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               bytes.data());
  return texture;
}

TEST_F(Draw2DTest, APictureInARenderBufferMatchesTheModelPixelForPixel) {
  Ref<TBuffer> buffer = CreateBuffer(kWidth, kHeight, 2);
  ASSERT_TRUE(buffer);
  SetBuffer(buffer.get());
  Model m;
  Use(m, 0, 0, 0, 0.25f, 1);
  ClearBuffer(2);
  m.Fill(0, 0, kWidth, kHeight);

  // Rectangles, one with both sizes negative; sizes of 0 draw nothing.
  Use(m, 0, 1, 0, 0, 1);
  DrawRect(4, 4, 20, 10);
  m.Fill(4, 4, 24, 14);
  Use(m, 0, 0, 1, 0, 1);
  DrawRect(50, 20, -16, -8);
  m.Fill(34, 12, 50, 20);
  DrawRect(60, 4, 0, 10);
  DrawRect(60, 4, 5, 0);

  // Points and lines, added up so that a pixel drawn twice would show.
  Use(m, 2, 0.4f, 0.4f, 0.4f, 0.4f);
  Plot(2, 2);
  m.Paint(2, 2, m.colour);
  DrawLine(5, 30, 5, 30);  // one pixel
  m.Paint(5, 30, m.colour);
  DrawLine(0, 24, 10, 24);  // pixels 0 to 10
  m.Fill(0, 24, 11, 25);
  DrawRect(14, 24, 1, 5);  // the column x = 14, rows 24 to 28
  m.Fill(14, 24, 15, 29);
  DrawRect(18, 24, 5, 1);
  m.Fill(18, 24, 23, 25);
  const int lines[][4] = {
      {30, 24, 40, 28},      {40, 36, 30, 32}, {44, 24, 47, 34},
      {52, 34, 49, 24},      {56, 34, 66, 30}, {70, 24, 67, 34},
      {75, 34, 75, 24},      {90, 36, 80, 36}, {-1000000, 40, 1000000, 42},
      {100, 200, 110, -300},
  };
  for (const auto& l : lines) {
    DrawLine(l[0], l[1], l[2], l[3]);
    m.Line(l[0], l[1], l[2], l[3]);
  }

  // Each blend mode over the same patch; mode 5 drops alpha 0.4 and keeps 0.6.
  Use(m, 0, 0.2f, 0.4f, 0.8f, 1);
  DrawRect(4, 50, 80, 12);
  m.Fill(4, 50, 84, 62);
  for (int k = 0; k < 7; ++k) {
    const int mode = std::min(k, 5);
    Use(m, mode, 1, 0.5f, 0, k == 5 ? 0.4f : (k == 6 ? 0.6f : 0.5f));
    DrawRect(5 + 11 * k, 51, 10, 10);
    m.Fill(5 + 11 * k, 51, 15 + 11 * k, 61);
  }

  // Images: a DDS written here, at its own size, upside down, and a rectangle texture.
  Image texels(4, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) texels.at(x, y) = {40 * x + 20, 70 * y + 30, 200 - 30 * x, 255};
  test::TempDir dir;
  const std::string path = (dir.path() / "texels.dds").string();
  tools::DDSFixtureSpec spec = tools::DDSFixtureSpec::Of(tools::DDSKind::BGRA, 4, 3);
  spec.pixel = [&](int, int, int x, int y) {
    const Rgba& p = texels.at(x, y);
    return uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | uint32_t(p[2]);
  };
  tools::WriteBinaryFile(path, tools::MakeDDSFixture(spec));
  Ref<TTexture> dds = LoadTexture(path, 1);
  ASSERT_TRUE(dds);
  Use(m, 0, 1, 1, 1, 1);
  DrawImage(dds.get(), 100, 4, -1, -1);
  m.Texels(100, 4, texels, false);
  DrawImage(dds.get(), 110, 4 + 3, 4, -3);
  m.Texels(110, 4, texels, true);
  DrawImage(dds.get(), 120, 4, 0, 0);  // a script that leaves the sizes out
  DrawImage(nullptr, 120, 4, -1, -1);
  Image rectTexels(3, 2);
  for (int i = 0; i < 6; ++i) rectTexels.pixels[size_t(i)] = {255 - 40 * i, 30 * i, 100, 255};
  Ref<TTexture> rect = RectangleTexture(rectTexels);
  DrawImage(rect.get(), 100, 20, -1, -1);
  m.Texels(100, 20, rectTexels, false);
  EXPECT_EQ(texcoordextent->Value().x, 1.0f);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

  Ref<TPixmap> pixels = buffer->GetPixels();
  ASSERT_TRUE(pixels);
  EXPECT_TRUE(test::SameImage(m.image, test::FromPixmap(*pixels, true), 0));
  SetBuffer(BackBuffer());

  // Saved, the picture decodes to the same pixels (stored bottom-up, as the texture
  // holds it); BMP and TGA keep no alpha.
  const Image stored = test::FromPixmap(*pixels, false);
  for (const char* name : {"picture.png", "picture.PNG", "picture.bmp", "picture.tga"}) {
    const std::string file = (dir.path() / name).string();
    EXPECT_EQ(SaveBuffer(buffer.get(), file, 0), 1) << name;
    Ref<TPixmap> decoded = LoadPixmap(file);
    ASSERT_TRUE(decoded) << name;
    const bool alpha = std::string(name).find(".png") != std::string::npos ||
                       std::string(name).find(".PNG") != std::string::npos;
    EXPECT_TRUE(test::SameImage(stored, test::FromPixmap(*decoded, false), 0, alpha ? 4 : 3)) << name;
  }
  const std::string jpeg = (dir.path() / "picture.jpg").string();
  EXPECT_EQ(buffer->Save(jpeg, 90), 1);
  Ref<TPixmap> decoded = LoadPixmap(jpeg);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->width, kWidth);
  EXPECT_EQ(SaveBuffer(buffer.get(), (dir.path() / "picture.gif").string(), 0), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "picture.gif"));
  EXPECT_EQ(SaveBuffer(buffer.get(), (dir.path() / "no such folder" / "picture.png").string(), 0), 0);
}

// Numbers far outside the buffer, or outside an int's range (the kit reads 1e308, NaN
// and infinities as the lowest int): each call from a script draws exactly the part
// of its shape that reaches the buffer, and nothing for a shape that lies outside.
TEST_F(Draw2DTest, FarAndNonFiniteNumbersFromAScriptDrawOnlyWhatReachesTheBuffer) {
  constexpr int kW = 32, kH = 16;
  Ref<TBuffer> buffer = CreateBuffer(kW, kH, 2);
  ASSERT_TRUE(buffer);
  test::TempDir dir;
  const std::string white = (dir.path() / "white.dds").string();
  tools::DDSFixtureSpec spec = tools::DDSFixtureSpec::Of(tools::DDSKind::BGRA, 2, 2);
  spec.pixel = [](int, int, int, int) { return 0xFFFFFFFFu; };
  tools::WriteBinaryFile(white, tools::MakeDDSFixture(spec));
  test::RunLua("far_texture = LoadTexture(\"" + white + "\")");
  struct Case {
    const char* lua;
    int x0, y0, x1, y1;  // the pixels lit, half-open; x0 == x1 for none
  };
  const Case cases[] = {
      // x 6, y 1e9, both sizes the lowest int: from far above to far below, left of x 6.
      {"DrawImage(far_texture, 6, 1e9, 1e308, -1e308)", 0, 0, 6, kH},
      {"far_texture:Draw(6, 1e9, 1e308, -1e308)", 0, 0, 6, kH},
      {"DrawRect(6, 1e9, 1e308, -1e308)", 0, 0, 6, kH},
      {"DrawImage(far_texture, 30, 14, 1e9, 1e9)", 30, 14, kW, kH},
      {"DrawRect(-1e9, 2, 1000000010, 3)", 0, 2, 10, 5},
      {"DrawRect(2147483647, 4, -2147483648, 3)", 0, 4, kW, 7},
      {"DrawRect(-1/0, 0, 1/0, 5)", 0, 0, 0, 0},
      {"DrawRect(0/0, 0/0, 0/0, 0/0)", 0, 0, 0, 0},
      {"DrawImage(far_texture, 3, 1e308, 2, 1e308)", 0, 0, 0, 0},
      {"DrawRect(-1e9, 7, 1, 1e9)", 0, 0, 0, 0},
      {"DrawLine(-1e9, 9, 1e9, 9)", 0, 9, kW, 10},
      {"DrawLine(5, -1e308, 5, 1e308)", 0, 0, 0, 0},
      {"DrawLine(1e308, 1e308, 1e308, 1e308)", 0, 0, 0, 0},
      {"Plot(-1/0, 3)", 0, 0, 0, 0},
      {"DrawText(\"Hi\", 1e308, -1e308)", 0, 0, 0, 0},
      {"DrawText(\"Hi\", 2147483647, 1e9)", 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SetBuffer(buffer.get());
    SetColorf(0, 0, 0, 1);
    ClearBuffer(2);
    SetColorf(1, 1, 1, 1);
    test::RunLua(c.lua);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << c.lua;
    Image want(kW, kH, {0, 0, 0, 255});
    for (int y = c.y0; y < c.y1; ++y)
      for (int x = c.x0; x < c.x1; ++x) want.at(x, y) = {255, 255, 255, 255};
    Ref<TPixmap> pixels = buffer->GetPixels();
    ASSERT_TRUE(pixels);
    EXPECT_TRUE(test::SameImage(want, test::FromPixmap(*pixels, true), 0)) << c.lua;
  }
  test::RunLua("far_texture = nil");
  SetBuffer(BackBuffer());
}

TEST_F(Draw2DTest, EachPrimitiveLeavesBlendingOffAndTheColourWhite) {
  struct Case {
    const char* name;
    void (*draw)();
    bool alphaTestAfterMode5;
  };
  const Case cases[] = {
      {"Plot", [] { Plot(1, 1); }, true},
      {"DrawLine", [] { DrawLine(1, 1, 9, 3); }, true},
      {"DrawRect", [] { DrawRect(1, 1, 5, 5); }, false},
      {"DrawRect as a line", [] { DrawRect(1, 1, 1, 5); }, true},
      {"DrawText", [] { DrawText("Hi", 1, 1); }, false},
  };
  for (const Case& c : cases)
    for (int mode = 0; mode <= 6; ++mode) {
      glDisable(GL_ALPHA_TEST);
      SetBlend(mode);
      SetColorf(0.5f, 0.25f, 1, 0.75f);
      c.draw();
      float colour[4];
      glGetFloatv(GL_CURRENT_COLOR, colour);
      EXPECT_EQ(glIsEnabled(GL_BLEND), GL_FALSE) << c.name << " mode " << mode;
      EXPECT_EQ(colour[0] + colour[1] + colour[2] + colour[3], 4.0f) << c.name << " mode " << mode;
      const bool alphaTest = glIsEnabled(GL_ALPHA_TEST) == GL_TRUE;
      EXPECT_EQ(alphaTest, mode == 5 && c.alphaTestAfterMode5) << c.name << " mode " << mode;
    }
}

// A camera pass ends with culling on and clockwise front faces; each primitive drawn
// right after it must still light its pixels.
TEST_F(Draw2DTest, PrimitivesDrawnRightAfterACameraPassLightTheirPixels) {
  RegisterAbstractPath(GH_SOURCE_DIR "/data/app/Shaders");
  Ref<TWorld> world = CreateWorld();
  ASSERT_TRUE(world);
  Ref<TCamera> camera = CreateCamera(nullptr);
  camera->clscolor = New<TVec4>(Vec4f{0, 0, 0, 1});
  Ref<TBuffer> buffer = CreateBuffer(64, 64, 3);
  ASSERT_TRUE(buffer);
  struct Case {
    const char* name;
    void (*draw)();
    int lit;
    int first[2], last[2];  // pixels that must be among them
  };
  const Case cases[] = {
      {"horizontal DrawLine", [] { DrawLine(0, 5, 20, 5); }, 21, {0, 5}, {20, 5}},
      {"vertical DrawLine", [] { DrawLine(30, 0, 30, 9); }, 10, {30, 0}, {30, 9}},
      {"diagonal DrawLine", [] { DrawLine(0, 0, 9, 4); }, 10, {0, 0}, {9, 4}},
      {"DrawRect one wide", [] { DrawRect(10, 20, 1, 5); }, 5, {10, 20}, {10, 24}},
      {"DrawRect one high", [] { DrawRect(10, 20, 5, 1); }, 5, {10, 20}, {14, 20}},
      {"DrawRect", [] { DrawRect(10, 20, 4, 3); }, 12, {10, 20}, {13, 22}},
      {"Plot", [] { Plot(3, 3); }, 1, {3, 3}, {3, 3}},
  };
  for (const Case& c : cases) {
    SetBuffer(buffer.get());
    RenderWorld(0);
    ASSERT_EQ(glIsEnabled(GL_CULL_FACE), GL_TRUE) << "the pass this test needs";
    SetColorf(1, 1, 1, 1);
    c.draw();
    Ref<TPixmap> pixels = buffer->GetPixels();
    ASSERT_TRUE(pixels);
    const Image image = test::FromPixmap(*pixels, true);
    const int lit = int(std::count_if(image.pixels.begin(), image.pixels.end(),
                                      [](const Rgba& p) { return p[0] > 128; }));
    EXPECT_EQ(lit, c.lit) << c.name;
    EXPECT_GT(image.at(c.first[0], c.first[1])[0], 128) << c.name;
    EXPECT_GT(image.at(c.last[0], c.last[1])[0], 128) << c.name;
    EXPECT_EQ(glIsEnabled(GL_CULL_FACE), GL_TRUE) << c.name << " leaves culling as it found it";
  }
  SetBuffer(BackBuffer());
  camera = nullptr;
  world->Free();
  currentworld = nullptr;
  GCCollect();
}

TEST_F(Draw2DTest, TheClippingRectangleOnTheBackBuffer) {
  test::RunLua(
      "SetColorf(0, 0, 0, 1) ClearBuffer(2)"
      "SetViewport(Vec4(10, 20, 100, 50))"
      "local v = GetViewport()"
      "assert(v.x == 10 and v.y == 20 and v.z == 100 and v.w == 50)"
      "SetColorf(1, 1, 1, 1) DrawRect(0, 0, 200, 150)");
  GLint box[4];
  glGetIntegerv(GL_SCISSOR_BOX, box);
  EXPECT_EQ((std::array<GLint, 4>{box[0], box[1], box[2], box[3]}),
            (std::array<GLint, 4>{10, 150 - 50 - 20, 100, 50}));
  const Image screen = test::ReadBound(200, 150);
  Image want(200, 150, {0, 0, 0, 255});
  for (int y = 20; y < 70; ++y)
    for (int x = 10; x < 110; ++x) want.at(x, y) = {255, 255, 255, 255};
  EXPECT_TRUE(test::SameImage(want, screen, 0, 3));

  // The box flips with the window's height also while a buffer of another height is
  // current.
  Ref<TBuffer> other = CreateBuffer(64, 32, 2);
  SetBuffer(other.get());
  test::RunLua("SetViewport(Vec4(10, 20, 100, 50))");
  glGetIntegerv(GL_SCISSOR_BOX, box);
  EXPECT_EQ(box[1], 150 - 50 - 20);
  SetBuffer(BackBuffer());

  test::RunLua(
      "SetViewport(nil)"
      "local v = GetViewport()"
      "assert(v.x == 0 and v.y == 0 and v.z == 200 and v.w == 150)");
  EXPECT_EQ(glIsEnabled(GL_SCISSOR_TEST), GL_FALSE);

  // Values GL cannot take are clamped before they become ints.
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  for (Vec4f v : {Vec4f{nan, nan, nan, nan}, Vec4f{inf, -inf, inf, -inf}, Vec4f{1e30f, -1e30f, -5, 3e9f}}) {
    Ref<TVec4> r = New<TVec4>(v);
    SetViewport(r.get());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_GE(box[2], 0);
    EXPECT_GE(box[3], 0);
  }
  SetViewport(nullptr);
}

}  // namespace
}  // namespace gh
