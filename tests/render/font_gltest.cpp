// Bitmap fonts drawn under llvmpipe: a font pair written here from the file format
// measures and draws exactly; the default font loads on first need and its text stays
// in its box; damaged font files give Null.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <string>

#include "assets/texture.h"
#include "render/font.h"
#include "render_gl_support.h"
#include "support/temp_dir.h"
#include "tools/dds_fixture.h"
#include "tools/file_output.h"

namespace gh {
namespace {

using test::Image;
using test::Rgba;

constexpr int kWidth = 200, kHeight = 150;

// Glyph 0 ("A"): texels 0 and 1 of an 8 x 4 texture, red; glyph 1 ("B"): texels 2 to 4,
// green; the rest transparent. Lines end in CR LF; decimals use commas.
constexpr const char* kIni =
    "[Header]\r\nMajorVer=4\r\nMinorVer=0\r\nNumFont=2\r\nSpaceWidth=4\r\n[FontData]\r\n"
    "0Char=65\r\n0A=1\r\n0C=2\r\n0Wid=2\r\n0Hgt=4\r\n0X1=0\r\n0Y1=0\r\n0X2=0,25\r\n0Y2=1\r\n"
    "1Char=66\r\n1A=0\r\n1C=3\r\n1Wid=3\r\n1Hgt=4\r\n1X1=0,25\r\n1Y1=0\r\n1X2=0,625\r\n1Y2=1\r\n";

std::string GlyphTexture() {
  tools::DDSFixtureSpec spec = tools::DDSFixtureSpec::Of(tools::DDSKind::BGRA, 8, 4);
  spec.pixel = [](int, int, int x, int) -> uint32_t {
    if (x < 2) return 0xFFFF0000u;
    if (x < 5) return 0xFF00FF00u;
    return 0;
  };
  return tools::MakeDDSFixture(spec);
}

class FontTest : public ::testing::Test {
protected:
  void SetUp() override {
    test::OpenRenderWindow(kWidth, kHeight);
    SetFont(nullptr);
    SetColorf(0, 0, 0, 1);
    ClearBuffer(2);
    SetColorf(1, 1, 1, 1);
  }
  void TearDown() override {
    SetFont(nullptr);
    SetBlend(0);
  }

  std::string WritePair(const std::string& name, const std::string& dds, const std::string& ini) {
    if (!dds.empty()) tools::WriteBinaryFile((dir_.path() / (name + ".dds")).string(), dds);
    if (!ini.empty()) dir_.Write(name + ".ini", ini);
    return (dir_.path() / name).string();
  }

  test::TempDir dir_;
};

TEST_F(FontTest, AFontPairMeasuresAndDrawsExactly) {
  Ref<TGLFont> font = LoadFont(WritePair("pair", GlyphTexture(), kIni));
  ASSERT_TRUE(font);
  SetFont(font.get());
  EXPECT_EQ(GetFont(), font.get());
  EXPECT_EQ(FontHeight(), 4);
  EXPECT_EQ(TextWidth("AB A?"), 16);  // "?" has no glyph of its own: glyph 0
  DrawText("AB A?", 10, 20);

  Image want(kWidth, kHeight, {0, 0, 0, 255});
  auto quad = [&](int x0, int width, Rgba colour) {
    for (int y = 20; y < 24; ++y)
      for (int x = x0; x < x0 + width; ++x) want.at(x, y) = colour;
  };
  quad(11, 2, {255, 0, 0, 255});  // pen 10 + A 1; the pen then moves C 2
  quad(13, 3, {0, 255, 0, 255});
  quad(21, 2, {255, 0, 0, 255});  // after a space of 4
  quad(24, 2, {255, 0, 0, 255});
  EXPECT_TRUE(test::SameImage(want, test::ReadBound(kWidth, kHeight)));

  // Without "NumFont" only spaces move the pen, and nothing is drawn.
  std::string noCount = kIni;
  noCount.replace(noCount.find("NumFont=2\r\n"), 11, "");
  Ref<TGLFont> spaces = LoadFont(WritePair("spaces", GlyphTexture(), noCount));
  ASSERT_TRUE(spaces);
  SetFont(spaces.get());
  EXPECT_EQ(TextWidth("AB A?"), 4);
  EXPECT_EQ(FontHeight(), 0);
  DrawText("AB A?", 10, 20);
  EXPECT_TRUE(test::SameImage(want, test::ReadBound(kWidth, kHeight)));
}

TEST_F(FontTest, TheDefaultFontLoadsOnFirstNeedAndItsTextStaysInItsBox) {
  EXPECT_EQ(GetFont(), nullptr);
  EXPECT_EQ(TextWidth(" "), 3);
  ASSERT_NE(GetFont(), nullptr);
  EXPECT_EQ(TextWidth("A"), 7);
  EXPECT_EQ(FontHeight(), 17);
  EXPECT_EQ(TextWidth(""), 0);
  const TGLFontInfo& first = *GetFont()->F[0];  // codes the font lacks measure as glyph 0
  EXPECT_EQ(TextWidth("\xC8"), first.A + first.C);

  SetFont(nullptr);
  const std::string text = "Hello, World! gjpqy {AW}|_";
  SetBlend(1);
  DrawText(text, 20, 30);
  ASSERT_NE(GetFont(), nullptr);
  const int width = TextWidth(text);
  const Image screen = test::ReadBound(kWidth, kHeight);
  int lit = 0, outside = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      if (screen.at(x, y)[0] == 0) continue;
      ++lit;
      if (x < 20 || x >= 20 + width || y < 30 || y >= 30 + 17) ++outside;
    }
  EXPECT_GT(lit, 100);
  EXPECT_EQ(outside, 0) << "of " << lit << " lit pixels; box " << width << " x 17";
}

TEST_F(FontTest, DamagedOrMissingFilesGiveNull) {
  const std::string dds = GlyphTexture();
  const std::pair<std::string, std::string> pairs[] = {
      {dds.substr(0, dds.size() - 5), kIni},  // pixels cut short
      {dds.substr(0, 60), kIni},              // header cut short
      {"not a texture at all", kIni},
      {"", kIni},  // no texture
      {dds, ""},   // no metrics
  };
  int n = 0;
  for (const auto& [texture, ini] : pairs) {
    const std::string path = WritePair("damaged" + std::to_string(n++), texture, ini);
    EXPECT_FALSE(LoadFont(path)) << path;
  }
  EXPECT_FALSE(LoadFont(""));

  // A font without a texture (as measuring keeps one that failed) draws nothing.
  Ref<TGLFont> bare = New<TGLFont>();
  bare->ini_lines = {"NumFont=1", "0Char=65", "0A=1", "0C=1", "0Wid=5", "0Hgt=5", "0X2=1", "0Y2=1"};
  bare->ReadMetrics();
  SetFont(bare.get());
  EXPECT_EQ(TextWidth("AA"), 4);
  DrawText("AA", 5, 5);
  EXPECT_TRUE(test::SameImage(Image(kWidth, kHeight, {0, 0, 0, 255}), test::ReadBound(kWidth, kHeight)));
}

}  // namespace
}  // namespace gh
