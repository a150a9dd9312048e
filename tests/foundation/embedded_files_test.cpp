// The files the engine compiles in: terrain patch meshes, the default font and the
// noise texture. The checks are the properties the terrain, the font reader and the
// renderer rely on, read back through "incbin::" as the engine reads them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine_module.h"
#include "platform/stream_factory.h"

namespace gh {
namespace {

// Starts the engine module, then loads a compiled-in file by name through the stream layer. A
// missing file records a non-fatal failure and returns an empty string, so the caller's size
// checks fail next instead of the test stopping here.
std::string EmbeddedBytes(const std::string& name) {
  InitEngineModule();
  std::string bytes;
  if (!LoadStreamBytes("incbin::" + name, bytes)) ADD_FAILURE() << "no embedded file " << name;
  return bytes;
}

// Reads four bytes at offset as a little-endian unsigned 32-bit value, starting from the highest
// byte and shifting left. The bytes 7C 00 00 00 give 124. The caller must keep offset + 3 inside
// the string.
uint32_t U32(const std::string& bytes, size_t offset) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[offset + i]);
  return v;
}

// ---------------------------------------------------------------------------------
// Terrain patches

struct PatchLevel {
  // Holds each level's expected vertex and triangle counts and its interior grid; interior
  // coordinates run from first to below 64 in steps of spacing.
  int level, vertices, triangles, spacing, first;
};
// Level 3 traced through the checks: interior coordinates 2, 6, ..., 62 give 16 x 16 = 256 points,
// plus 256 border points makes 512 distinct points and 2 x 512 - 258 = 766 triangles. Its 2298
// vertices are 3 x 766 because it repeats points per triangle, so vertex counts can exceed
// distinct points.
constexpr std::array<PatchLevel, 5> kPatchLevels = {{
    {1, 4225, 8192, 1, 1},
    {2, 1536, 2302, 2, 1},
    {3, 2298, 766, 4, 2},
    {4, 588, 382, 8, 4},
    {5, 272, 286, 16, 8},
}};

struct Patch {
  std::vector<std::array<float, 3>> vertices;
  std::vector<std::array<int, 3>> triangles;
};

// Vertex data is three 32-bit floats (x, y, z) per vertex; index data is three 16-bit
// little-endian unsigned indices per triangle. A trailing partial record fails the size checks and
// is then dropped by the division and the loop bound.
Patch LoadPatch(int level) {
  const std::string prefix = "patch" + std::to_string(level);
  const std::string vb = EmbeddedBytes(prefix + ".vertexarray");
  const std::string ib = EmbeddedBytes(prefix + ".indicearray");
  EXPECT_EQ(vb.size() % 12, 0u);
  EXPECT_EQ(ib.size() % 6, 0u);
  Patch p;
  p.vertices.resize(vb.size() / 12);
  std::memcpy(p.vertices.data(), vb.data(), p.vertices.size() * 12);  // little-endian host
  for (size_t i = 0; i + 6 <= ib.size(); i += 6) {
    std::array<int, 3> t;
    for (int k = 0; k < 3; ++k)
      t[k] = static_cast<unsigned char>(ib[i + 2 * k]) | (static_cast<unsigned char>(ib[i + 2 * k + 1]) << 8);
    p.triangles.push_back(t);
  }
  return p;
}

using Point = std::pair<int, int>;  // (x, z)

// Projects a vertex onto the ground plane as integer (x, z). The truncation is exact because the
// sizes test requires whole coordinates.
Point At(const Patch& p, int index) { return {int(p.vertices[index][0]), int(p.vertices[index][2])}; }

// Twice the signed area seen from +y: positive when (b - a) x (c - a) points up.
long DoubleAreaUp(Point a, Point b, Point c) {
  // For the first level-one triangle, a = (0, 0), b = (0, 1) and c = (1, 1) give 1 x 1 - 0 x 1 =
  // 1, which is positive, so it faces up.
  return long(b.second - a.second) * (c.first - a.first) - long(b.first - a.first) * (c.second - a.second);
}

class PatchTest : public ::testing::TestWithParam<PatchLevel> {};

TEST_P(PatchTest, HasTheStatedSizesAndPointsOnTheSquare) {
  const PatchLevel lv = GetParam();
  const Patch p = LoadPatch(lv.level);
  ASSERT_EQ(p.vertices.size(), size_t(lv.vertices));
  ASSERT_EQ(p.triangles.size(), size_t(lv.triangles));

  std::set<Point> points;
  for (const auto& v : p.vertices) {
    EXPECT_EQ(v[1], 0.0f);  // exactly flat
    ASSERT_EQ(v[0], std::floor(v[0]));
    ASSERT_EQ(v[2], std::floor(v[2]));
    ASSERT_TRUE(v[0] >= 0 && v[0] <= 64 && v[2] >= 0 && v[2] <= 64);
    points.insert({int(v[0]), int(v[2])});
  }
  // The whole unit-spaced border plus the level's interior grid, nothing else.
  std::set<Point> expected;
  // Corner points are inserted twice and collapse in the set, which leaves 4 x 64 = 256 border
  // points.
  for (int t = 0; t <= 64; ++t) expected.insert({{t, 0}, {t, 64}, {0, t}, {64, t}});
  for (int x = lv.first; x < 64; x += lv.spacing)
    for (int z = lv.first; z < 64; z += lv.spacing) expected.insert({x, z});
  EXPECT_EQ(points, expected);
  // A triangulation of n points with 256 on the boundary has 2n - 258 triangles.
  EXPECT_EQ(p.triangles.size(), 2 * points.size() - 258);

  // The range asserts come before the increment, so a bad index stops the test before it writes
  // past uses.
  std::vector<int> uses(p.vertices.size(), 0);
  for (const auto& t : p.triangles)
    for (int i : t) {
      ASSERT_GE(i, 0);
      ASSERT_LT(i, int(p.vertices.size()));
      ++uses[i];
    }
  EXPECT_EQ(std::count(uses.begin(), uses.end(), 0), 0) << "unused vertices";
}

TEST_P(PatchTest, CoversTheSquareOnceFacingUpWithoutBorderCracks) {
  const Patch p = LoadPatch(GetParam().level);
  long doubleArea = 0;
  // Sample points off every grid line and diagonal; each must lie in exactly one triangle.
  constexpr int kSamples = 4;
  constexpr double kOffsetsX[kSamples] = {0.1372, 0.3791, 0.6128, 0.8647};
  constexpr double kOffsetsZ[kSamples] = {0.2113, 0.4589, 0.7236, 0.9451};
  std::vector<int> cover(64 * kSamples * 64 * kSamples, 0);
  for (const auto& t : p.triangles) {
    const Point a = At(p, t[0]), b = At(p, t[1]), c = At(p, t[2]);
    const long area = DoubleAreaUp(a, b, c);
    // Zero area means collinear corners and negative area the opposite winding. Requiring strict
    // positivity lets the sample test below treat all-positive sides as inside.
    ASSERT_GT(area, 0) << "triangle (" << t[0] << ", " << t[1] << ", " << t[2] << ") is degenerate or faces down";
    doubleArea += area;
    // An edge along the border spans one unit, so neighbouring patches meet at shared vertices.
    const Point corners[3] = {a, b, c};
    for (int e = 0; e < 3; ++e) {
      const Point u = corners[e], v = corners[(e + 1) % 3];
      const bool alongBorder = (u.first == v.first && (u.first == 0 || u.first == 64)) ||
                               (u.second == v.second && (u.second == 0 || u.second == 64));
      if (alongBorder) {
        // The endpoints of a border edge must lie one unit apart in Manhattan distance.
        EXPECT_EQ(std::abs(u.first - v.first) + std::abs(u.second - v.second), 1);
      }
    }
    const int minX = std::min({a.first, b.first, c.first}), maxX = std::max({a.first, b.first, c.first});
    const int minZ = std::min({a.second, b.second, c.second}), maxZ = std::max({a.second, b.second, c.second});
    // Only unit cells inside the triangle's bounding box are sampled, each with a 4 x 4 grid of
    // points. Cover is laid out x-major, with 64 x kSamples entries per x column.
    for (int cx = minX; cx < maxX; ++cx)
      for (int cz = minZ; cz < maxZ; ++cz)
        for (int i = 0; i < kSamples; ++i)
          for (int j = 0; j < kSamples; ++j) {
            const double x = cx + kOffsetsX[i], z = cz + kOffsetsZ[j];
            // Uses the same orientation as DoubleAreaUp, taken at the sample point; positive for
            // all three edges of an upward triangle means strictly inside.
            auto side = [&](Point u, Point v) {
              return (v.second - u.second) * (x - u.first) - (v.first - u.first) * (z - u.second);
            };
            if (side(a, b) > 0 && side(b, c) > 0 && side(c, a) > 0)
              ++cover[(cx * kSamples + i) * 64 * kSamples + cz * kSamples + j];
          }
  }
  // The doubled areas must add up to the whole 64 x 64 square, which is 8192.
  EXPECT_EQ(doubleArea, 2 * 64 * 64);
  // A sample counted zero times marks a gap, and one counted more than once marks an overlap.
  EXPECT_EQ(std::count(cover.begin(), cover.end(), 1), long(cover.size()));
}

INSTANTIATE_TEST_SUITE_P(Levels, PatchTest, ::testing::ValuesIn(kPatchLevels),
                         [](const auto& info) { return "Level" + std::to_string(info.param.level); });

TEST(PatchLayout, LevelOneStartsWithItsFixedVerticesAndTriangles) {
  const Patch p = LoadPatch(1);
  const std::vector<Point> firstVertices = {{1, 1}, {0, 1}, {0, 0}, {1, 0}, {2, 1}, {2, 0}};
  for (size_t i = 0; i < firstVertices.size(); ++i) EXPECT_EQ(At(p, int(i)), firstVertices[i]) << i;
  const std::vector<std::array<int, 3>> firstTriangles = {{2, 1, 0}, {0, 3, 2}, {3, 0, 4}};
  for (size_t i = 0; i < firstTriangles.size(); ++i) EXPECT_EQ(p.triangles[i], firstTriangles[i]) << i;
}

TEST(PatchLayout, LevelThreeGivesEachTriangleItsOwnVertices) {
  const Patch p = LoadPatch(3);
  for (size_t k = 0; k < p.triangles.size(); ++k) {
    // Triangle k uses vertices 3k+2, 3k+1 and 3k in that order, so triangle 1 is (5, 4, 3).
    const std::array<int, 3> expected = {int(3 * k + 2), int(3 * k + 1), int(3 * k)};
    ASSERT_EQ(p.triangles[k], expected) << k;
  }
}

// ---------------------------------------------------------------------------------
// Default font

// The font reader's rules: a key is found in the first non-empty line that contains it;
// the value runs from the first "=" to the next "=" or the end of the line.
class IniLines {
public:
  // Splits on LF, drops a trailing CR, and keeps only non-empty lines. A text without a final
  // newline still yields its last line.
  explicit IniLines(const std::string& text) {
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) lines_.push_back(line);
      start = end + 1;
    }
  }
  // Matching is by substring, so key "1Char=" also matches a "11Char=" line, and the first match
  // in file order wins. An absent key, or a matching line with no "=", gives an empty value;
  // "3Wid=7" gives "7".
  std::string Value(const std::string& key) const {
    for (const auto& line : lines_)
      if (line.find(key) != std::string::npos) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos) return {};
        const size_t next = line.find('=', eq + 1);
        return line.substr(eq + 1, next == std::string::npos ? std::string::npos : next - eq - 1);
      }
    return {};
  }
  // An empty or non-numeric value reads as 0.
  int Int(const std::string& key) const { return std::atoi(Value(key).c_str()); }
  double Decimal(const std::string& key) const { return std::atof(Value(key).c_str()); }

private:
  std::vector<std::string> lines_;
};

struct GlyphCell {
  int code, a, c, wid, hgt;
  int x1, y1, x2, y2;  // texels
};

std::vector<GlyphCell> ReadGlyphs(const IniLines& ini) {
  std::vector<GlyphCell> glyphs;
  // A missing NumFont reads as 0, which gives no glyphs.
  for (int n = 0; n < ini.Int("NumFont"); ++n) {
    const std::string k = std::to_string(n);
    GlyphCell g{ini.Int(k + "Char="),
                ini.Int(k + "A="),
                ini.Int(k + "C="),
                ini.Int(k + "Wid="),
                ini.Int(k + "Hgt="),
                0,
                0,
                0,
                0};
    int* texel[4] = {&g.x1, &g.y1, &g.x2, &g.y2};
    const char* names[4] = {"X1=", "Y1=", "X2=", "Y2="};
    for (int i = 0; i < 4; ++i) {
      // Coordinates are stored as fractions of the 128-texel texture, and scaled by 128 they must
      // be whole: 0.5 gives texel 64 exactly, while 0.501 fails.
      const double t = ini.Decimal(k + names[i]) * 128.0;
      *texel[i] = int(std::lround(t));
      EXPECT_EQ(t, *texel[i]) << "glyph " << n << " " << names[i] << " is not on a texel edge";
    }
    glyphs.push_back(g);
  }
  return glyphs;
}

TEST(DefaultFont, IniHasTheHeaderKeysAndCrLfLines) {
  const std::string text = EmbeddedBytes("Arial9.ini");
  ASSERT_FALSE(text.empty());
  ASSERT_EQ(text.substr(text.size() - 2), "\r\n");
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "bare line feed at byte " << i;
    }
  }
  // An rfind at position 0 only tests whether the text starts with the header line.
  EXPECT_EQ(text.rfind("[Header]\r\n", 0), 0u);
  EXPECT_NE(text.find("\r\n[FontData]\r\n"), std::string::npos);
  const IniLines ini(text);
  EXPECT_EQ(ini.Int("MajorVer"), 4);
  EXPECT_EQ(ini.Int("MinorVer"), 0);
  EXPECT_EQ(ini.Int("NumFont"), 95);
  EXPECT_EQ(ini.Int("SpaceWidth"), 3);
}

TEST(DefaultFont, GlyphsAreDisjointCellsInsideTheTextureWithInk) {
  const std::string dds = EmbeddedBytes("Arial9.dds");
  ASSERT_EQ(dds.size(), 65664u);
  const std::vector<GlyphCell> glyphs = ReadGlyphs(IniLines(EmbeddedBytes("Arial9.ini")));
  ASSERT_EQ(glyphs.size(), 95u);
  // Pixels start after the 128-byte header ("DDS " plus 124 bytes), four bytes each in rows of
  // 128, with alpha in the fourth byte. Texel (1, 0) keeps its alpha at byte 128 + 4 + 3 = 135.
  auto alphaAt = [&](int x, int y) { return static_cast<unsigned char>(dds[128 + (y * 128 + x) * 4 + 3]); };

  for (size_t n = 0; n < glyphs.size(); ++n) {
    const GlyphCell& g = glyphs[n];
    SCOPED_TRACE("glyph " + std::to_string(n));
    // The 95 glyphs cover codes 32 through 126 in order.
    EXPECT_EQ(g.code, int(32 + n));
    EXPECT_EQ(g.hgt, 17);
    EXPECT_GT(g.wid, 0);
    // The cell is exactly Wid x Hgt texels inside the texture.
    EXPECT_EQ(g.x2 - g.x1, g.wid);
    EXPECT_EQ(g.y2 - g.y1, g.hgt);
    EXPECT_TRUE(g.x1 >= 0 && g.y1 >= 0 && g.x2 <= 128 && g.y2 <= 128);
    for (size_t m = 0; m < n; ++m) {
      const GlyphCell& o = glyphs[m];
      // The cells are half-open, so two cells that only share an edge do not overlap.
      const bool overlap = g.x1 < o.x2 && o.x1 < g.x2 && g.y1 < o.y2 && o.y1 < g.y2;
      EXPECT_FALSE(overlap) << "overlaps glyph " << m;
    }
    int ink = 0;
    for (int y = g.y1; y < g.y2; ++y)
      for (int x = g.x1; x < g.x2; ++x) ink += alphaAt(x, y) != 0;
    if (g.code == ' ') {
      EXPECT_EQ(ink, 0);
    } else {
      EXPECT_GT(ink, 0);
    }
  }
  // The widths that text layout is known by: a space advances 3, "A" advances 7.
  EXPECT_EQ(glyphs[0].a + glyphs[0].c, 3);
  EXPECT_EQ(glyphs['A' - 32].a + glyphs['A' - 32].c, 7);
}

// ---------------------------------------------------------------------------------
// DDS headers

struct DdsLayout {
  const char* name;
  size_t bytes;
  uint32_t pitch, formatFlags, bits, alphaMask;
};

TEST(EmbeddedTextures, DdsHeadersDescribeOneUncompressedLevel) {
  // Each size is the header plus 128 x 128 pixels. Noise uses 3 bytes a pixel (128 + 49152 =
  // 49280, pitch 384), and the font uses 4 (pitch 512).
  const DdsLayout layouts[] = {
      {"Arial9.dds", 65664, 512, 0x41, 32, 0xFF000000u},
      {"noise.dds", 49280, 384, 0x40, 24, 0},
  };
  for (const DdsLayout& l : layouts) {
    SCOPED_TRACE(l.name);
    const std::string d = EmbeddedBytes(l.name);
    ASSERT_EQ(d.size(), l.bytes);
    EXPECT_EQ(d.substr(0, 4), "DDS ");
    EXPECT_EQ(U32(d, 4), 124u);     // header size
    EXPECT_EQ(U32(d, 8), 0x100Fu);  // flags
    EXPECT_EQ(U32(d, 12), 128u);    // height
    EXPECT_EQ(U32(d, 16), 128u);    // width
    EXPECT_EQ(U32(d, 20), l.pitch);
    EXPECT_EQ(U32(d, 28), 1u);   // mip levels
    EXPECT_EQ(U32(d, 76), 32u);  // pixel format size
    EXPECT_EQ(U32(d, 80), l.formatFlags);
    EXPECT_EQ(U32(d, 88), l.bits);
    EXPECT_EQ(U32(d, 92), 0xFF0000u);
    EXPECT_EQ(U32(d, 96), 0xFF00u);
    EXPECT_EQ(U32(d, 100), 0xFFu);
    EXPECT_EQ(U32(d, 104), l.alphaMask);
    EXPECT_EQ(U32(d, 108), 0x1000u);  // caps: texture
  }
}

TEST(EmbeddedTextures, NoiseBytesAreSpreadOverAllValues) {
  const std::string d = EmbeddedBytes("noise.dds");
  ASSERT_EQ(d.size(), 49280u);
  std::array<int, 256> histogram{};
  for (size_t i = 128; i < d.size(); ++i) ++histogram[static_cast<unsigned char>(d[i])];
  // 49152 uniform bytes give 192 per value on average; a stuck or biased source does not.
  for (int v = 0; v < 256; ++v) {
    EXPECT_GT(histogram[v], 120) << v;
    EXPECT_LT(histogram[v], 270) << v;
  }
  // Neighbouring channels do not repeat each other.
  int same = 0;
  // Independent uniform bytes repeat their neighbour with chance 1/256, about 192 times here; the
  // bound of 384 allows twice that.
  for (size_t i = 129; i < d.size(); ++i) same += d[i] == d[i - 1];
  EXPECT_LT(same, 49152 / 128);
}

}  // namespace
}  // namespace gh
