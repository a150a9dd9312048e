// Generates the engine's default bitmap font "Arial9" from a TrueType file:
//   gen_default_font <font.ttf> <output folder>
// writes Arial9.dds (128 x 128, 32-bit BGRA: white texels whose alpha is the glyph's
// coverage) and Arial9.ini (glyph metrics, CR LF lines) for the character codes 32 to
// 126. Each glyph cell is exactly Wid x 17 texels; cells are packed in rows with a
// one-texel gap so that filtering never pulls in a neighbour.
//
// Metrics per glyph: A is the distance from the pen to the cell's left edge, C the
// rest of the advance (A + C = advance), Wid the cell width, Hgt the cell height. A
// cell holds only the glyph's columns between the pen and the advance, so text never
// reaches outside the width it measures.
// Glyphs are hinted and rasterised at 11 pixels per em, which gives this family's
// space an advance of 3 pixels.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/dds_writer.h"
#include "tools/file_output.h"

namespace {

constexpr int kTextureSize = 128;
constexpr int kCellHeight = 17;
constexpr int kGap = 1;
constexpr int kPixelsPerEm = 11;
constexpr int kBaseline = 12;  // cell row of the baseline: room above capitals and below descenders
constexpr int kFirstChar = 32, kLastChar = 126;

struct Glyph {
  int code = 0, a = 0, c = 0, wid = 0;
  int cellX = 0, cellY = 0;
};

// Exact decimal text of a multiple of 1/128 (at most seven digits after the point).
std::string Fraction(int texels) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.7f", double(texels) / kTextureSize);
  std::string s = buf;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

class FontRasteriser {
public:
  explicit FontRasteriser(const std::string& path) {
    if (FT_Init_FreeType(&library_)) throw std::runtime_error("cannot start FreeType");
    if (FT_New_Face(library_, path.c_str(), 0, &face_)) {
      FT_Done_FreeType(library_);
      throw std::runtime_error("cannot open font " + path);
    }
    if (FT_Set_Pixel_Sizes(face_, 0, kPixelsPerEm)) {
      Close();
      throw std::runtime_error("cannot size font " + path);
    }
  }
  ~FontRasteriser() { Close(); }
  FontRasteriser(const FontRasteriser&) = delete;
  FontRasteriser& operator=(const FontRasteriser&) = delete;

  FT_GlyphSlot Render(int code) {
    if (FT_Load_Char(face_, FT_ULong(code), FT_LOAD_RENDER))
      throw std::runtime_error("cannot render character " + std::to_string(code));
    return face_->glyph;
  }

private:
  void Close() {
    if (face_) FT_Done_Face(face_);
    if (library_) FT_Done_FreeType(library_);
    face_ = nullptr;
    library_ = nullptr;
  }
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

void Generate(const std::string& fontPath, const std::string& folder) {
  FontRasteriser font(fontPath);
  std::vector<unsigned char> alpha(kTextureSize * kTextureSize, 0);
  std::vector<Glyph> glyphs;
  int penX = 0, penY = 0, spaceWidth = 0;

  for (int code = kFirstChar; code <= kLastChar; ++code) {
    const FT_GlyphSlot slot = font.Render(code);
    const int advance = int((slot->advance.x + 32) >> 6);
    const FT_Bitmap& bm = slot->bitmap;
    int firstColumn = 0;
    Glyph g;
    g.code = code;
    if (code == ' ') {
      spaceWidth = advance;
      g.wid = advance;  // an empty cell: unmapped characters draw as blank space
    } else {
      if (bm.width == 0 || bm.rows == 0) throw std::runtime_error("empty glyph " + std::to_string(code));
      // Only the columns between the pen and the advance are kept (the ones outside
      // are faint edges), so that text stays inside the width it measures.
      firstColumn = std::max(0, -slot->bitmap_left);
      const int lastColumn = std::min(int(bm.width), advance - slot->bitmap_left);  // exclusive
      if (lastColumn <= firstColumn)
        throw std::runtime_error("glyph " + std::to_string(code) + " outside its advance");
      g.a = slot->bitmap_left + firstColumn;
      g.wid = lastColumn - firstColumn;
    }
    g.c = advance - g.a;

    if (penX + g.wid > kTextureSize) {
      penX = 0;
      penY += kCellHeight + kGap;
    }
    if (penY + kCellHeight > kTextureSize) throw std::runtime_error("glyphs do not fit the texture");
    g.cellX = penX;
    g.cellY = penY;
    penX += g.wid + kGap;

    const int top = kBaseline - slot->bitmap_top;
    if (code != ' ' && (top < 0 || top + int(bm.rows) > kCellHeight))
      throw std::runtime_error("glyph " + std::to_string(code) + " is taller than its cell");
    for (int row = 0; row < int(bm.rows) && code != ' '; ++row) {
      const unsigned char* src = bm.buffer + row * bm.pitch;
      for (int col = 0; col < g.wid; ++col)
        alpha[(g.cellY + top + row) * kTextureSize + g.cellX + col] = src[firstColumn + col];
    }
    glyphs.push_back(g);
  }

  std::string pixels;
  pixels.reserve(alpha.size() * 4);
  for (unsigned char a : alpha) {
    pixels.append(3, char(0xFF));
    pixels.push_back(char(a));
  }
  gh::tools::WriteBinaryFile(folder + "/Arial9.dds",
                             gh::tools::MakeUncompressedDDS(kTextureSize, kTextureSize, 32, pixels));

  std::string ini;
  auto line = [&ini](const std::string& text) { ini += text + "\r\n"; };
  line("[Header]");
  line("MajorVer=4");
  line("MinorVer=0");
  line("NumFont=" + std::to_string(glyphs.size()));
  line("SpaceWidth=" + std::to_string(spaceWidth));
  line("[FontData]");
  for (size_t n = 0; n < glyphs.size(); ++n) {
    const Glyph& g = glyphs[n];
    const std::string key = std::to_string(n);
    line(key + "Char=" + std::to_string(g.code));
    line(key + "A=" + std::to_string(g.a));
    line(key + "C=" + std::to_string(g.c));
    line(key + "Wid=" + std::to_string(g.wid));
    line(key + "Hgt=" + std::to_string(kCellHeight));
    line(key + "X1=" + Fraction(g.cellX));
    line(key + "Y1=" + Fraction(g.cellY));
    line(key + "X2=" + Fraction(g.cellX + g.wid));
    line(key + "Y2=" + Fraction(g.cellY + kCellHeight));
  }
  gh::tools::WriteBinaryFile(folder + "/Arial9.ini", ini);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <font.ttf> <output folder>\n", argv[0]);
    return 2;
  }
  try {
    Generate(argv[1], argv[2]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "gen_default_font: %s\n", e.what());
    return 1;
  }
  return 0;
}
