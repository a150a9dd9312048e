// The metrics file of bitmap fonts: values and numbers as font files write them, the
// first line that contains a key, glyph lookup and measuring (no GL needed).
#include "render/font_metrics.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

#include "foundation/abstract_file_system.h"
#include "render/font.h"
#include "support/temp_dir.h"

namespace gh {
namespace {

// Leading blanks are skipped; $ reads hex and % binary; reading stops at the first non-digit;
// empty or non-numeric text reads 0; and 4294967297, 2^32 + 1, wraps to 1.
TEST(FontMetrics, NumbersAndValuesAsFontFilesWriteThem) {
  const std::pair<const char*, int> ints[] = {
      {"42", 42}, {"  -7", -7}, {"+3x", 3}, {"$ff", 255},  {"-$10", -16},     {"%101", 5},
      {"", 0},    {"abc", 0},   {"$", 0},   {"12 34", 12}, {"4294967297", 1}, {"\t9", 9},
  };
  for (const auto& [text, value] : ints) EXPECT_EQ(StringToInt(text), value) << text;

  // The value is the text after the first '=', up to any next '='; a line without '=' gives an
  // empty value.
  const std::pair<const char*, const char*> values[] = {
      {"0X1=0,5", "0.5"}, {"a=b=c", "b"}, {"no equals", ""}, {"k=", ""}, {"SpaceWidth=3", "3"}, {"=x", "x"},
  };
  for (const auto& [line, value] : values) EXPECT_EQ(FontIniValue(line), value) << line;
}

// Builds the nine key lines of glyph i, with Y1 always 0 and Y2 always 1.
std::string Glyph(int i, int code, int a, int c, int wid, int hgt, const char* x1, const char* x2) {
  const std::string n = std::to_string(i);
  return n + "Char=" + std::to_string(code) + "\n" + n + "A=" + std::to_string(a) + "\n" + n +
         "C=" + std::to_string(c) + "\n" + n + "Wid=" + std::to_string(wid) + "\n" + n +
         "Hgt=" + std::to_string(hgt) + "\n" + n + "X1=" + x1 + "\n" + n + "Y1=0\n" + n + "X2=" + x2 + "\n" + n +
         "Y2=1\n";
}

// Splits on '\n' and drops empty lines; the <= bound lets a last line without a newline be read.
Ref<TGLFont> FontFrom(const std::string& text) {
  Ref<TGLFont> font = New<TGLFont>();
  size_t from = 0;
  while (from <= text.size()) {
    size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    if (end > from) font->ini_lines.push_back(text.substr(from, end - from));
    from = end + 1;
  }
  font->ReadMetrics();
  return font;
}

// Widths sum A + C of each glyph: "A" is 0 + 7, and "A A" is 7 + 5 + 7 = 19; "?", code 63, is
// glyph 0, so it and unmapped codes such as 'z', 200 and 255 measure 1 + 2 = 3.
TEST(FontMetrics, GlyphsAreReadFromTheFirstLineContainingTheirKeys) {
  const std::string ini = "[Header]\nNumFont=4\nSpaceWidth=5\n[FontData]\n" + Glyph(0, 63, 1, 2, 3, 9, "0", "0,25") +
                          Glyph(1, 65, 0, 7, 8, 17, "0,25", "0,5") + Glyph(2, 0, 4, 4, 4, 4, "0", "0") +
                          Glyph(3, 255, 6, 6, 6, 6, "0", "0");
  Ref<TGLFont> font = FontFrom(ini);
  EXPECT_EQ(font->NUMFONTS, 4);
  EXPECT_EQ(font->SpaceWidth, 5);
  const TGLFontInfo& a = *font->F[1];
  EXPECT_EQ(a.charText, "65");
  EXPECT_EQ((std::array<int, 4>{a.A, a.C, a.Wid, a.Hgt}), (std::array<int, 4>{0, 7, 8, 17}));
  EXPECT_FLOAT_EQ(a.x1, 0.25f);  // written with a decimal comma
  EXPECT_FLOAT_EQ(a.x2, 0.5f);
  EXPECT_FLOAT_EQ(a.y2, 1.0f);
  EXPECT_EQ(font->CharLookup[65], 1);
  // Codes 0 and 255 are stored but unreachable: unmapped codes measure as glyph 0.
  ASSERT_TRUE(font->F[2] && font->F[3]);
  EXPECT_EQ(font->CharLookup[0], 0);
  EXPECT_FALSE(font->F[4]);

  const std::pair<std::string, int> widths[] = {
      {"", 0},
      {" ", 5},
      {"A", 7},
      {"?", 3},
      {"z", 3},
      {"A A", 19},
      {std::string(1, char(200)), 3},
      {std::string(1, char(255)), 3},
  };
  for (const auto& [text, width] : widths) EXPECT_EQ(font->TextLen(text), width) << text;
  // The height is the largest Hgt among the glyphs, 17.
  EXPECT_EQ(font->GetHeight(), 17);
  EXPECT_EQ(font->MaxHeight, 17);
}

TEST(FontMetrics, TheFirstMatchIsASubstringTestInFileOrder) {
  // Glyph 11's line stands first, so "1Char=" finds it before glyph 1's own line.
  Ref<TGLFont> font = FontFrom("NumFont=2\n11Char=90\n1Char=66\n0Char=65\n");
  // "1Char=" is a substring of "11Char=90", so glyph 1 takes 90.
  EXPECT_EQ(font->F[1]->charText, "90");
  EXPECT_EQ(font->F[0]->charText, "65");
  EXPECT_EQ(font->GetIniLineByKey("1Char="), "90");

  // Without "NumFont" there are no glyphs: only spaces measure.
  Ref<TGLFont> none = FontFrom("SpaceWidth=4\n0Char=65\n0A=3\n0C=3\n");
  EXPECT_EQ(none->NUMFONTS, 0);
  EXPECT_EQ(none->TextLen("A B"), 4);
  EXPECT_EQ(none->GetHeight(), 0);

  // At most 255 glyphs; sums stop at the int range.
  std::string many = "NumFont=300\n";
  // A + C is 4e9 per glyph, beyond int, so ten of them saturate at INT_MAX and negative sums at
  // INT_MIN.
  for (int i = 0; i < 300; ++i) many += Glyph(i, 1 + i % 254, 2000000000, 2000000000, 1, 1, "0", "0");
  Ref<TGLFont> big = FontFrom(many);
  EXPECT_EQ(big->NUMFONTS, 255);
  EXPECT_TRUE(big->F[254]);
  EXPECT_EQ(big->TextLen(std::string(10, char(1))), INT_MAX);
  Ref<TGLFont> negative = FontFrom("NumFont=1\n0Char=66\n0A=-2000000000\n0C=-2000000000\n");
  EXPECT_EQ(negative->TextLen("BB"), INT_MIN);
}

// The reader finds keys through an index; scrambled files show that it finds the same
// line as searching every line for every key.
TEST(FontMetrics, TheIndexFindsTheSameLinesAsSearchingEveryLine) {
  // A fixed seed gives the same scrambled files every run.
  std::mt19937 random(7);
  const char* names[] = {"Char", "A", "C", "Wid", "Hgt", "X1", "Y1", "X2", "Y2"};
  for (int round = 0; round < 20; ++round) {
    std::string ini = "NumFont=" + std::to_string(random() % 260) + "\n";
    for (int l = 0; l < 400; ++l) {
      std::string line;
      for (int part = 0, parts = 1 + int(random() % 3); part < parts; ++part) {
        if (random() % 4 == 0) line += "x";
        // Glyph numbers up to 3000 often exceed NumFont, an optional "x" prefix and several pairs
        // on a line test substring matching, and a trailing comma sometimes ends a value.
        line += std::to_string(random() % (random() % 2 ? 30 : 3000)) + names[random() % 9] + "=" +
                std::to_string(int(random() % 200) - 50) + (random() % 3 ? "," : "");
      }
      ini += line + "\n";
    }
    Ref<TGLFont> font = FontFrom(ini);
    for (int i = 0; i < font->NUMFONTS; ++i) {
      const std::string n = std::to_string(i);
      const TGLFontInfo& g = *font->F[size_t(i)];
      ASSERT_EQ(g.charText, font->GetIniLineByKey(n + "Char=")) << "round " << round << " glyph " << i;
      ASSERT_EQ(g.A, StringToInt(font->GetIniLineByKey(n + "A="))) << "round " << round << " glyph " << i;
      ASSERT_EQ(g.Hgt, StringToInt(font->GetIniLineByKey(n + "Hgt="))) << "round " << round << " glyph " << i;
    }
  }
}

TEST(FontMetrics, TheFileIsReadThroughTheStreamLayer) {
  InitAbstractFileSystemModule();
  test::TempDir dir;
  // Six non-empty lines: [Header], NumFont, SpaceWidth and three glyph keys; "A A" measures 3 + 2
  // + 3 = 8.
  dir.Write("font.ini", "[Header]\r\nNumFont=1\r\n\r\nSpaceWidth=2\r\n0Char=65\r\n0A=1\r\n0C=2\r\n");
  Ref<TGLFont> font = New<TGLFont>();
  EXPECT_EQ(font->LoadFontIni((dir.path() / "font.ini").string()), 1);
  ASSERT_EQ(font->ini_lines.size(), 6u);  // empty lines dropped, line ends removed
  EXPECT_EQ(font->ini_lines[1], "NumFont=1");
  EXPECT_EQ(font->TextLen("A A"), 8);
  // A missing file returns 0 instead of 1.
  EXPECT_EQ(New<TGLFont>()->LoadFontIni((dir.path() / "missing.ini").string()), 0);
}

}  // namespace
}  // namespace gh
