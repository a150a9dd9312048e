/*
 * Loads and draws bitmap fonts. Create loads the glyph texture first and the metrics file second.
 * LoadFontIni keeps the file's non-empty lines, and ReadMetrics turns them into glyph records
 * through FontMetricsIndex and maps character codes to glyphs in CharLookup. TextLen and DrawText
 * both walk the text byte by byte through GlyphFor. A space moves the pen by SpaceWidth; any other
 * byte moves it by the glyph's A, then C. ReadMetrics needs ini_lines filled first, and it clears
 * the cached MaxHeight.
 */
#include "render/font.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "assets/texture.h"
#include "assets/texture_loading.h"
#include "math/number_text.h"
#include "platform/stream.h"
#include "platform/stream_factory.h"
#include "platform/window.h"

namespace gh {

namespace {

// Decimals beyond the float range are infinite rather than undefined.
float ToFloat(double value) {
  constexpr double kMax = std::numeric_limits<float>::max();
  // NaN fails both tests and comes through as a float NaN.
  if (value > kMax) return std::numeric_limits<float>::infinity();
  if (value < -kMax) return -std::numeric_limits<float>::infinity();
  return float(value);
}

}  // namespace

TGLFont::TGLFont() = default;
TGLFont::~TGLFont() = default;

int TGLFont::GetHeight() {
  // A MaxHeight of 0 also means "not computed", so a font whose glyphs all have height 0 rescans
  // on every call.
  if (MaxHeight == 0)
    for (int i = 0; i < NUMFONTS; ++i)
      if (F[size_t(i)]) MaxHeight = std::max(MaxHeight, F[size_t(i)]->Hgt);
  return MaxHeight;
}

int TGLFont::Create(const std::string& path) {
  // A missing texture returns 0 before the metrics file is opened.
  if (!LoadFontTexture(path + ".dds")) return 0;
  return LoadFontIni(path + ".ini");
}

int TGLFont::DrawQuadRT(float x, float y, float w, float h, float z, float s1, float s2, float t1, float t2) {
  glTexCoord2f(s1, t1);
  // The depth is negated, so a larger z lies farther along -z.
  glVertex3f(x, y, -z);
  glTexCoord2f(s2, t1);
  glVertex3f(x + w, y, -z);
  glTexCoord2f(s2, t2);
  glVertex3f(x + w, y + h, -z);
  glTexCoord2f(s1, t2);
  glVertex3f(x, y + h, -z);
  return 0;
}

int TGLFont::LoadFontTexture(const std::string& path) {
  TexInd = LoadTexture(path, 0);
  return TexInd ? 1 : 0;
}

std::string TGLFont::GetIniLineByKey(const std::string& key) {
  for (const std::string& line : ini_lines)
    if (line.find(key) != std::string::npos) return FontIniValue(line);
  return std::string();
}

int TGLFont::LoadFontIni(const std::string& path) {
  Ref<TStream> stream = ReadStream(path);
  if (!stream) return 0;
  // Cleared only once the stream opened: an oversized or unreadable file leaves no lines, but a
  // file that cannot be opened keeps the previous ones.
  ini_lines.clear();
  if (stream->Size() > kMaxIniBytes) {
    stream->Close();
    return 0;
  }
  try {
    while (!stream->Eof()) {
      std::string line = stream->ReadLine();
      if (!line.empty()) ini_lines.push_back(std::move(line));
    }
  } catch (const EngineError&) {
    // A file that cannot be read to its end (a damaged archive entry) is no font.
    stream->Close();
    ini_lines.clear();
    return 0;
  }
  stream->Close();
  ReadMetrics();
  return 1;
}

void TGLFont::ReadMetrics() {
  // Reset first, so no glyph or lookup from an earlier metrics file survives a shorter new one.
  F.fill(nullptr);
  CharLookup.fill(0);
  MaxHeight = 0;
  // Limited to the 255 slots of F: NumFont=300 reads 255 glyphs, and a negative count reads none.
  NUMFONTS = std::clamp(StringToInt(GetIniLineByKey("NumFont")), 0, kMaxGlyphs);
  SpaceWidth = StringToInt(GetIniLineByKey("SpaceWidth"));
  index_.Build(ini_lines);
  auto value = [this](int glyph, GlyphKey key) {
    const int line = index_.FirstLine(glyph, key);
    return line < 0 ? std::string() : FontIniValue(ini_lines[size_t(line)]);
  };
  for (int i = 0; i < NUMFONTS; ++i) {
    Ref<TGLFontInfo> glyph = New<TGLFontInfo>();
    glyph->charText = value(i, GlyphKey::kChar);
    const int code = StringToInt(glyph->charText);
    // Codes 0 and 255 are never mapped, and unmapped codes keep 0, so they draw with glyph 0.
    if (code >= 1 && code <= 254) CharLookup[size_t(code)] = i;
    glyph->A = StringToInt(value(i, GlyphKey::kA));
    glyph->C = StringToInt(value(i, GlyphKey::kC));
    glyph->Wid = StringToInt(value(i, GlyphKey::kWid));
    glyph->Hgt = StringToInt(value(i, GlyphKey::kHgt));
    glyph->x1 = ToFloat(ParseNumber(value(i, GlyphKey::kX1)));
    glyph->y1 = ToFloat(ParseNumber(value(i, GlyphKey::kY1)));
    glyph->x2 = ToFloat(ParseNumber(value(i, GlyphKey::kX2)));
    glyph->y2 = ToFloat(ParseNumber(value(i, GlyphKey::kY2)));
    F[size_t(i)] = glyph;
  }
}

TGLFontInfo* TGLFont::GlyphFor(unsigned char code) const {
  // Code 255 has no lookup slot and falls back to glyph 0; with no glyphs read, F[0] is Null and
  // so is the result.
  const int glyph = code < kMaxGlyphs ? CharLookup[code] : 0;
  return F[size_t(glyph)].get();
}

int TGLFont::TextLen(const std::string& text) {
  // Summed in 64 bits, so long text cannot overflow before the clamp below.
  int64_t width = 0;
  for (const char c : text) {
    if (c == ' ') {
      width += SpaceWidth;
    } else if (const TGLFontInfo* glyph = GlyphFor(static_cast<unsigned char>(c))) {
      width += int64_t(glyph->A) + glyph->C;
    }
  }
  return int(std::clamp<int64_t>(width, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

int TGLFont::DrawText(float x, float y, const std::string& text, float z) {
  if (text.empty() || !TexInd || !TexInd->IsValid() || !GraphicsOpen()) return 0;
  const GLenum target = GLenum(TexInd->Target());
  glEnable(target);
  TexInd->Bind(0);
  // Culling is turned off for the quads and switched on again afterwards, whatever its state was
  // before the call.
  glDisable(GL_CULL_FACE);
  glBegin(GL_QUADS);
  float pen = x;
  for (const char c : text) {
    if (c == ' ') {
      pen += float(SpaceWidth);
      continue;
    }
    const TGLFontInfo* glyph = GlyphFor(static_cast<unsigned char>(c));
    if (!glyph) continue;
    // For example, with A=1, Wid=8 and C=9 at pen 10, the quad spans 11 to 19 and the pen ends at
    // 20.
    pen += float(glyph->A);
    DrawQuadRT(pen, y, float(glyph->Wid), float(glyph->Hgt), z, glyph->x1, glyph->x2, glyph->y1, glyph->y2);
    pen += float(glyph->C);
  }
  glEnd();
  glEnable(GL_CULL_FACE);
  glDisable(target);
  return 0;
}

}  // namespace gh
