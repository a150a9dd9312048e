// Render buffers, 2D drawing and fonts from a running application's script: every
// bound command and member, bad input a script can catch, and the pixels the script's
// picture leaves in the files it saves.
#include <gtest/gtest.h>

#include "platform/pixmap.h"
#include "support/app_runner.h"
#include "tools/dds_fixture.h"

namespace gh {
namespace {

TEST(Draw2DApp, BuffersDrawingAndFontsFromAScript) {
  GH_REQUIRE_DISPLAY();
  test::AppFolder app;
  // Every texel of the glyph texture is opaque white, so each drawn glyph fills a solid 4 by 4
  // block.
  tools::DDSFixtureSpec glyphs = tools::DDSFixtureSpec::Of(tools::DDSKind::BGRA, 4, 4);
  glyphs.pixel = [](int, int, int, int) { return 0xFFFFFFFFu; };
  app.Write("fonts/block.dds", tools::MakeDDSFixture(glyphs));
  // One glyph 4 pixels wide and high plus a space of 2 pixels, which is how the script's
  // TextWidth("XX X") comes to 4 + 4 + 2 + 4 = 14.
  app.Write("fonts/block.ini", "NumFont=1\nSpaceWidth=2\n0Char=88\n0A=0\n0C=4\n0Wid=4\n0Hgt=4\n0X2=1\n0Y2=1\n");
  // A failing Lua assert raises an error that stops the script before its final Print, so the exit
  // code and the "2D done" line checked below stand for every assertion in it.
  app.WriteStart(R"(
    local b = CreateBuffer(64, 32, 1 + 2 + 4)
    assert(b ~= nil and CreateBuffer(64, 32, 1) == nil and CreateBuffer(0, 32, 2) == nil)
    local c0, c1, d = GetColorBuffer(b, 0), b:GetColorBuffer(1), GetDepthBuffer(b)
    assert(c0 ~= nil and c1 ~= nil and d ~= nil and d == b:GetDepthBuffer() and b.depthbuffer == d)
    assert(GetColorBuffer(b, 2) == nil and GetColorBuffer(b, 9) == nil and b:GetColorBuffer(-1) == nil)
    assert(b.colorbuffer[1] == c0 and b.colorbuffer[2] == c1 and b.colorbuffer[3] == nil)
    assert(b:CheckTextures() == 0)

    SetBuffer(b)
    SetColorf(0, 0, 0, 1) ClearBuffer(3)
    SetBlend(0)
    SetColorf(1, 0, 0, 1) DrawRect(0, 0, 32, 16)
    SetColorf(0, 1, 0, 1) DrawLine(0, 20, 63, 20) Plot(63, 31)
    SetColorf(1, 1, 1, 1)
    local font = LoadFont("abstract::block")
    assert(font ~= nil and LoadFont("abstract::missing") == nil)
    SetFont(font)
    assert(GetFont() == font and FontHeight() == 4 and TextWidth("XX X") == 14)
    DrawText("X X", 40, 2)
    DrawImage(nil, 0, 0, -1, -1)
    SetBuffer(BackBuffer())

    assert(SaveBuffer(b, "picture.png", 0) == 1 and b:Save("picture.bmp", 0) == 1 and b:Save("picture.gif", 0) == 0)
    assert(b:GetPixels() ~= nil)

    -- Into the window, upside down as render textures are drawn; then as a texture method.
    SetColorf(0, 0, 0, 1) ClearBuffer(2) SetColorf(1, 1, 1, 1)
    assert(CopyBuffer(b, BackBuffer(), 1 + 2) == 0 and CurrentBuffer() == BackBuffer())
    DrawImage(c0, 0, 32, 64, -32)
    c0:Draw(64, 32, 64, -32)
    assert(SaveBuffer(BackBuffer(), "window.png", 0) == 1)

    -- Clipping and blending.
    SetViewport(Vec4(10, 20, 30, 40))
    local v = GetViewport()
    assert(v.x == 10 and v.y == 20 and v.z == 30 and v.w == 40)
    SetViewport(nil)
    v = GetViewport()
    assert(v.z == GraphicsWidth() and v.w == GraphicsHeight())
    SetBlend(1) DrawRect(0, 0, 4, 4) SetBlend(0)

    -- Attaching.
    local other = CreateBuffer(64, 32, 2)
    assert(SetColorBuffer(other, c1, 1) == 1 and other:GetColorBuffer(1) == c1)
    assert(SetColorBuffer(other, d, 2) == 0 and other:GetColorBuffer(2) == nil)
    assert(SetDepthBuffer(other, d) == 1 and SetDepthBuffer(other, nil) == 1 and GetDepthBuffer(other) == nil)
    assert(SetColorBuffer(BackBuffer(), c1, 0) == 0)
    assert(CopyBuffer(b, other, 2 + 4) == 0 and CopyBuffer(b, b, 3) == 0)

    -- Bad input is an error the script can catch.
    local function fails(f, ...) local ok, err = pcall(f, ...) assert(not ok, "no error") return err end
    fails(CopyBuffer, nil, b, 2)
    fails(GetColorBuffer, nil, 0)
    fails(SaveBuffer, nil, "x.png", 0)
    fails(function() b.colorbuffer = {c0} end)
    fails(function() b.depthbuffer = b end)
    b.colorbuffer = {c1, c0, c1, c0}
    assert(b:GetColorBuffer(0) == c1)
    b.colorattachments = 99
    SetBuffer(b) SetBuffer(BackBuffer())

    SetFont(nil)
    DrawText("default font", 0, 0)
    assert(GetFont() ~= nil and FontHeight() == 17)
    Print("2D done")
  )");
  test::AppResult r = app.Run();
  // ASSERT rather than EXPECT: without a clean run the saved files read below may be missing.
  ASSERT_EQ(r.exitCode, 0) << r;
  EXPECT_TRUE(r.LogHas("2D done")) << r;

  // The render buffer's picture is stored bottom-up: row 31 of the file is the top.
  Ref<TPixmap> picture = LoadPixmap((app.path() / "picture.png").string());
  ASSERT_TRUE(picture);
  // Rows are flipped, so file row = 31 - y: the 32 by 16 rectangle at 0, 0 covers file rows 16 to
  // 31 and columns 0 to 31, and column 32 keeps the black clear colour.
  EXPECT_EQ(uint32_t(picture->ReadPixel(0, 31)), 0xFFFF0000u);  // the rectangle
  EXPECT_EQ(uint32_t(picture->ReadPixel(31, 16)), 0xFFFF0000u);
  EXPECT_EQ(uint32_t(picture->ReadPixel(32, 16)), 0xFF000000u);
  // The line at y 20 lands on file row 31 - 20 = 11, and the plot at y 31 on row 0.
  EXPECT_EQ(uint32_t(picture->ReadPixel(63, 11)), 0xFF00FF00u);  // the line at y = 20
  EXPECT_EQ(uint32_t(picture->ReadPixel(63, 0)), 0xFF00FF00u);   // the point at 63, 31
  EXPECT_EQ(uint32_t(picture->ReadPixel(40, 29)), 0xFFFFFFFFu);  // "X X" at 40, 2: 40-43, a space of 2, 46-49
  EXPECT_EQ(uint32_t(picture->ReadPixel(44, 29)), 0xFF000000u);
  // Row 26 is y 5, the last of the glyph's four rows 2 to 5; column 49 is the second X's last
  // column and 50 lies past it.
  EXPECT_EQ(uint32_t(picture->ReadPixel(49, 26)), 0xFFFFFFFFu);
  EXPECT_EQ(uint32_t(picture->ReadPixel(50, 26)), 0xFF000000u);
  Ref<TPixmap> bmp = LoadPixmap((app.path() / "picture.bmp").string());
  ASSERT_TRUE(bmp);
  EXPECT_EQ(uint32_t(bmp->ReadPixel(0, 31)), 0xFFFF0000u);
  // The script already saw Save refuse the .gif name with 0; no file is written for it either.
  EXPECT_FALSE(app.Exists("picture.gif"));

  // In the window the picture is upright: scaled over the whole window by CopyBuffer,
  // then drawn at its size twice in the top-left corner.
  Ref<TPixmap> window = LoadPixmap((app.path() / "window.png").string());
  ASSERT_TRUE(window);
  EXPECT_EQ(window->width, 1360);
  // Both 64-pixel-wide draws are upright, so y 5 near the top is inside the red rectangle of each,
  // at x 5 and at 64 + 5 = 69; (63, 31) is the plotted point.
  EXPECT_EQ(uint32_t(window->ReadPixel(5, 5)), 0xFFFF0000u);
  EXPECT_EQ(uint32_t(window->ReadPixel(69, 5)), 0xFFFF0000u);
  EXPECT_EQ(uint32_t(window->ReadPixel(63, 31)), 0xFF00FF00u);
  EXPECT_EQ(uint32_t(window->ReadPixel(1300, 700)), 0xFF000000u);
  // x 300 lies in the left half of the 1360-pixel-wide window, over which the left half of the
  // buffer, holding the rectangle, is stretched.
  EXPECT_EQ(uint32_t(window->ReadPixel(300, 100)), 0xFFFF0000u);  // the scaled copy
}

}  // namespace
}  // namespace gh
