#pragma once
// Reading the metrics file of a bitmap font (render/font.h): values and numbers as the
// font files write them, and an index that finds the first line containing each glyph
// key without searching every line for every key.
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace gh {

// The value of a metrics line: the text after its first "=" up to the next "=" or the
// end, with every "," read as "."; "" when the line has no "=".
std::string FontIniValue(std::string_view line);
// An int as scripts write them: leading blanks, an optional sign, then decimal digits,
// "$" and hex digits or "%" and binary digits, up to the first other character; 0
// without digits. Values beyond 32 bits wrap.
int StringToInt(std::string_view text);

// The per-glyph keys, in the order a glyph's values are read.
enum class GlyphKey { kChar, kA, kC, kWid, kHgt, kX1, kY1, kX2, kY2, kCount };
// "Char", "A", ... as written in front of "=".
std::string_view GlyphKeyName(GlyphKey key);

// For every glyph key "<i><name>=" with i below 255, the first line that contains it.
class FontMetricsIndex {
public:
  static constexpr int kGlyphs = 255;

  void Build(const std::vector<std::string>& lines);
  // The line index, or -1 when no line contains the key.
  int FirstLine(int glyph, GlyphKey key) const;

private:
  std::array<std::array<int, kGlyphs>, size_t(GlyphKey::kCount)> first_{};
};

}  // namespace gh
