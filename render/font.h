#pragma once
// Bitmap fonts: a texture of glyph images (path + ".dds") and a text file of glyph
// metrics (path + ".ini") that places each glyph in the texture and says how far the
// pen moves. Scripts see fonts only as the objects LoadFont and GetFont hand out.
//
// Metrics file: lines "Key=value"; sections mean nothing. Every key is found in the
// first line that contains it anywhere (so glyph lines must stand in ascending glyph
// order: "1Char=" then finds glyph 1's line before glyph 11's). Keys: "NumFont",
// "SpaceWidth", and per glyph i "<i>Char=" (the character code), "<i>A=" (pen move
// before the glyph), "<i>C=" (pen move after the glyph's left edge), "<i>Wid=",
// "<i>Hgt=" (quad size in pixels), "<i>X1=", "<i>Y1=", "<i>X2=", "<i>Y2=" (texture
// coordinates). At most 255 glyphs are read.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/object.h"
#include "render/font_metrics.h"

namespace gh {

class TTexture;

// One glyph.
class TGLFontInfo : public Object {
  GH_OBJECT(TGLFontInfo, Object)

public:
  int A = 0;
  int C = 0;
  int Wid = 0;
  int Hgt = 0;
  std::string charText;  // the character code as text, as read from the file
  float x1 = 0, y1 = 0;  // texture coordinates of the top-left corner
  float x2 = 0, y2 = 0;  // and of the bottom-right corner
};

class TGLFont : public Object {
  GH_OBJECT(TGLFont, Object)

public:
  static constexpr int kMaxGlyphs = 255;

  std::array<Ref<TGLFontInfo>, kMaxGlyphs> F;  // glyphs in file order; Null beyond the count
  std::array<int, kMaxGlyphs> CharLookup{};    // glyph per character code 0 to 254
  int NUMFONTS = 0;
  Ref<TTexture> TexInd;
  int SpaceWidth = 0;
  int MaxHeight = 0;                   // the height, once asked
  std::vector<std::string> ini_lines;  // the non-empty lines of the metrics file

  TGLFont();
  ~TGLFont() override;

  // The largest glyph height, computed on the first call.
  virtual int GetHeight();
  // LoadFontTexture(path + ".dds") and then LoadFontIni(path + ".ini"); 1 when both
  // succeed.
  virtual int Create(const std::string& path);
  // Emits one quad inside an open GL_QUADS block: (s1, t1) at the top-left corner.
  virtual int DrawQuadRT(float x, float y, float w, float h, float z, float s1, float s2, float t1, float t2);
  // The glyph texture; 1 when it loaded.
  virtual int LoadFontTexture(const std::string& path);
  // The value of the first line containing key; "" when none does.
  virtual std::string GetIniLineByKey(const std::string& key);
  // Reads the metrics file (any stream path); 0 when it cannot be opened or read, or
  // holds more than kMaxIniBytes (refused unread).
  virtual int LoadFontIni(const std::string& path);
  static constexpr int64_t kMaxIniBytes = int64_t{1} << 20;
  // The width of text in pixels: a space moves SpaceWidth, any other byte A + C of its
  // glyph (glyph 0 for codes without one); the sum stops at the int range.
  virtual int TextLen(const std::string& text);
  // Draws text with its top-left corner at x, y at depth z: the pen moves A, a
  // Wid x Hgt quad is drawn, the pen moves C. Nothing without a texture.
  virtual int DrawText(float x, float y, const std::string& text, float z);

  // The glyph a byte of text draws with; Null when there is none.
  TGLFontInfo* GlyphFor(unsigned char code) const;

  // Reads the metrics from lines already in ini_lines.
  void ReadMetrics();

private:
  FontMetricsIndex index_;
};

}  // namespace gh
