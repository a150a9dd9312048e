#pragma once
// Fixture DDS and raw height-field files for tests, written from the formats alone
// (independent of the engine's own DDS writer). Header-only, so that tests and tools
// include it as a library.
//
// DDS: "DDS ", a 124-byte header, then per face (+x, -x, +y, -y, +z, -z) its levels,
// largest first, tightly packed; a level of w x h is ceil(w/4) x ceil(h/4) blocks of 8
// (DXT1) or 16 bytes (DXT3, DXT5), or w x h pixels of 3 (BGR) or 4 (BGRA) bytes. Every
// compressed level is one solid colour per face and level, so a decoder gives back
// exactly the 565 colour (and the alpha) that was asked for.
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

namespace gh::tools {

enum class DDSKind { BGR, BGRA, DXT1, DXT1A, DXT3, DXT5 };

struct DDSFixtureSpec {
  DDSKind kind = DDSKind::BGRA;
  uint32_t width = 4, height = 4;
  uint32_t mipCount = 1;  // written into the header as given (0 allowed)
  int levels = -1;        // levels of data per face; -1: max(1, mipCount)
  bool cube = false;
  uint32_t faceFlags = 0xFC00;  // caps2 face bits of a cube map (all six)
  uint32_t extraCaps2 = 0;      // e.g. 0x200000 for a volume texture
  std::string fourCC;           // overrides the kind's code when not empty
  // ARGB colour of a face's level (compressed kinds, and uncompressed without pixel).
  std::function<uint32_t(int face, int level)> colour = [](int, int) { return 0xFF808080u; };
  // ARGB of one pixel of an uncompressed level; overrides colour.
  std::function<uint32_t(int face, int level, int x, int y)> pixel;

  static DDSFixtureSpec Of(DDSKind kind, uint32_t width, uint32_t height, uint32_t mipCount = 1) {
    DDSFixtureSpec s;
    s.kind = kind;
    s.width = width;
    s.height = height;
    s.mipCount = mipCount;
    return s;
  }
};

inline void PutFixture32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}
inline void PutFixture16(std::string& out, uint32_t v) {
  out.push_back(char(v & 0xFF));
  out.push_back(char((v >> 8) & 0xFF));
}

// 5-6-5 bits of an ARGB colour, by truncation.
inline uint16_t FixtureTo565(uint32_t argb) {
  return uint16_t(((argb >> 19) & 0x1F) << 11 | ((argb >> 10) & 0x3F) << 5 | ((argb >> 3) & 0x1F));
}
// The 8-bit channels a decoder gives for 5-6-5 bits (bit replication), as ARGB with alpha.
inline uint32_t FixtureExpand565(uint16_t c, uint32_t alpha = 255) {
  const uint32_t r5 = c >> 11, g6 = (c >> 5) & 0x3F, b5 = c & 0x1F;
  const uint32_t r = r5 << 3 | r5 >> 2, g = g6 << 2 | g6 >> 4, b = b5 << 3 | b5 >> 2;
  return alpha << 24 | r << 16 | g << 8 | b;
}

inline bool FixtureCompressed(DDSKind k) { return k != DDSKind::BGR && k != DDSKind::BGRA; }
inline int FixtureUnitBytes(DDSKind k) {
  switch (k) {
    case DDSKind::BGR: return 3;
    case DDSKind::BGRA: return 4;
    case DDSKind::DXT1:
    case DDSKind::DXT1A: return 8;
    default: return 16;
  }
}

// One solid 4 x 4 block of the kind.
inline std::string FixtureSolidBlock(DDSKind kind, uint32_t argb) {
  std::string b;
  const uint32_t alpha = argb >> 24;
  if (kind == DDSKind::DXT3) {
    const uint32_t a4 = alpha >> 4;
    const uint32_t row = a4 | a4 << 4 | a4 << 8 | a4 << 12;
    for (int i = 0; i < 4; ++i) PutFixture16(b, row);
  } else if (kind == DDSKind::DXT5) {
    b.push_back(char(alpha));
    b.push_back(char(alpha));
    b.append(6, '\0');  // every pixel index 0: alpha0
  }
  const uint16_t c = FixtureTo565(argb);
  PutFixture16(b, c);
  PutFixture16(b, c);  // equal endpoints: index 0 is the colour in every mode
  if (kind == DDSKind::DXT1A && alpha < 128)
    b.append(4, char(0xFF));  // index 3 with c0 <= c1: transparent black
  else
    b.append(4, '\0');
  return b;
}

inline std::string MakeDDSFixture(const DDSFixtureSpec& s) {
  const bool compressed = FixtureCompressed(s.kind);
  const bool alphaFlag = s.kind == DDSKind::BGRA || s.kind == DDSKind::DXT1A;
  const int unit = FixtureUnitBytes(s.kind);
  const int levels = s.levels >= 0 ? s.levels : int(s.mipCount > 1 ? s.mipCount : 1);
  std::string out = "DDS ";
  PutFixture32(out, 124);
  uint32_t flags = 0x1007 | (compressed ? 0x80000 : 0x8);
  if (s.mipCount > 1) flags |= 0x20000;
  PutFixture32(out, flags);
  PutFixture32(out, s.height);
  PutFixture32(out, s.width);
  PutFixture32(out, compressed ? uint32_t((s.width + 3) / 4 * ((s.height + 3) / 4) * unit) : s.width * unit);
  PutFixture32(out, 0);  // depth
  PutFixture32(out, s.mipCount);
  for (int i = 0; i < 11; ++i) PutFixture32(out, 0);
  PutFixture32(out, 32);
  PutFixture32(out, (compressed ? 0x4u : 0x40u) | (alphaFlag ? 0x1u : 0u));
  std::string code = s.fourCC;
  if (code.empty() && compressed) code = s.kind == DDSKind::DXT3 ? "DXT3" : s.kind == DDSKind::DXT5 ? "DXT5" : "DXT1";
  uint32_t fourcc = 0;
  for (size_t i = 0; i < 4 && i < code.size(); ++i) fourcc |= uint32_t(uint8_t(code[i])) << (8 * i);
  PutFixture32(out, fourcc);
  PutFixture32(out, compressed ? 0 : uint32_t(unit * 8));
  PutFixture32(out, 0xFF0000);
  PutFixture32(out, 0xFF00);
  PutFixture32(out, 0xFF);
  PutFixture32(out, alphaFlag ? 0xFF000000u : 0u);
  PutFixture32(out, 0x1000 | (s.mipCount > 1 || s.cube ? 0x400008u : 0u));
  PutFixture32(out, (s.cube ? 0x200u | s.faceFlags : 0u) | s.extraCaps2);
  for (int i = 0; i < 3; ++i) PutFixture32(out, 0);
  if (out.size() != 128) throw std::logic_error("DDS fixture header");

  const int faces = s.cube ? 6 : 1;
  for (int face = 0; face < faces; ++face) {
    uint32_t w = s.width, h = s.height;
    for (int level = 0; level < levels; ++level) {
      if (compressed) {
        const std::string block = FixtureSolidBlock(s.kind, s.colour(face, level));
        for (uint32_t n = 0; n < ((w + 3) / 4) * ((h + 3) / 4); ++n) out += block;
      } else {
        for (uint32_t y = 0; y < h; ++y)
          for (uint32_t x = 0; x < w; ++x) {
            const uint32_t c = s.pixel ? s.pixel(face, level, int(x), int(y)) : s.colour(face, level);
            out.push_back(char(c & 0xFF));
            out.push_back(char((c >> 8) & 0xFF));
            out.push_back(char((c >> 16) & 0xFF));
            if (unit == 4) out.push_back(char(c >> 24));
          }
      }
      w = w > 1 ? w / 2 : 1;
      h = h > 1 ? h / 2 : 1;
    }
  }
  return out;
}

// A raw height field: side x side samples, row by row, little-endian; 2-byte unsigned
// samples, or 4-byte floats when floats is set.
inline std::string MakeRawFixture(int side, bool floats, const std::function<double(int x, int y)>& sample) {
  std::string out;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const double v = sample(x, y);
      if (floats) {
        const float f = float(v);
        uint32_t bits;
        static_assert(sizeof bits == sizeof f);
        __builtin_memcpy(&bits, &f, 4);
        PutFixture32(out, bits);
      } else {
        PutFixture16(out, uint32_t(v) & 0xFFFF);
      }
    }
  return out;
}

}  // namespace gh::tools
