/*
 * Parsing helpers for the font metrics file. FontIniValue cuts the value out of a "Key=value"
 * line, and StringToInt reads integers, with "$" for hex and "%" for binary.
 * FontMetricsIndex::Build scans every line once and records, for each glyph key and glyph number,
 * the first line whose text contains that key. FirstLine is then a table read that gives the same
 * line a first-match substring search would find.
 */
#include "render/font_metrics.h"

#include <cstdint>

namespace gh {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int DigitValue(char c, int base) {
  // 99 is at least any base used, so a non-digit returns -1: 'g' gives -1, and 'A' in base 10
  // gives 10, which is too large, so also -1.
  int v = 99;
  if (c >= '0' && c <= '9')
    v = c - '0';
  else if (c >= 'a' && c <= 'f')
    v = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F')
    v = c - 'A' + 10;
  return v < base ? v : -1;
}

constexpr std::string_view kGlyphKeyNames[] = {"Char", "A", "C", "Wid", "Hgt", "X1", "Y1", "X2", "Y2"};

}  // namespace

std::string FontIniValue(std::string_view line) {
  const size_t equals = line.find('=');
  if (equals == std::string_view::npos) return std::string();
  std::string_view rest = line.substr(equals + 1);
  // Only the text between the first and the second '=' is kept: "1X1=0,5" gives "0.5", and "a=b=c"
  // gives "b".
  rest = rest.substr(0, rest.find('='));
  std::string value(rest);
  for (char& c : value)
    if (c == ',') c = '.';
  return value;
}

int StringToInt(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  // The sign comes before the base prefix: "-$1F" gives -31, and "%101" gives 5.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$')
    base = 16, ++i;
  else if (i < text.size() && text[i] == '%')
    base = 2, ++i;
  uint32_t value = 0;
  for (int digit; i < text.size() && (digit = DigitValue(text[i], base)) >= 0; ++i)
    value = value * uint32_t(base) + uint32_t(digit);
  return int(negative ? 0u - value : value);
}

std::string_view GlyphKeyName(GlyphKey key) { return kGlyphKeyNames[size_t(key)]; }

void FontMetricsIndex::Build(const std::vector<std::string>& lines) {
  // -1 marks "no line holds this key".
  for (auto& row : first_) row.fill(-1);
  for (size_t l = 0; l < lines.size(); ++l) {
    const std::string& line = lines[l];
    for (size_t equals = line.find('='); equals != std::string::npos; equals = line.find('=', equals + 1)) {
      for (size_t k = 0; k < size_t(GlyphKey::kCount); ++k) {
        const std::string_view name = kGlyphKeyNames[k];
        if (equals < name.size() || std::string_view(line).substr(equals - name.size(), name.size()) != name)
          continue;
        // Every number the digits in front of the name end with makes a key this
        // line contains: "12A=" holds "12A=" and "2A=".
        const size_t digitsEnd = equals - name.size();
        int value = 0, scale = 1;
        // At most three digits are read, so "254A=" also marks glyphs 54 and 4.
        for (size_t d = digitsEnd; d > 0 && IsDigit(line[d - 1]) && scale <= 100; --d, scale *= 10) {
          const int digit = line[d - 1] - '0';
          value += digit * scale;
          const bool written = digit != 0 || scale == 1;  // "05" is no glyph number, "0" is
          // Only the first line is kept, because a later line cannot be the first line containing
          // that key.
          if (written && value < kGlyphs && first_[k][size_t(value)] < 0) first_[k][size_t(value)] = int(l);
        }
      }
    }
  }
}

int FontMetricsIndex::FirstLine(int glyph, GlyphKey key) const {
  // Out-of-range glyphs return -1, like keys that never appear.
  if (glyph < 0 || glyph >= kGlyphs) return -1;
  return first_[size_t(key)][size_t(glyph)];
}

}  // namespace gh
