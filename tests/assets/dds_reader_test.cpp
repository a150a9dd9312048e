// The DDS reader's checks before anything reaches GL: accepted formats, every refusal,
// damaged files, the level layout with texture quality, raw height-field sizes, and a
// seeded mutation run over the fixtures.
#include "assets/dds_reader.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "assets/texture_loading.h"
#include "tools/dds_fixture.h"

namespace gh {
namespace {

using tools::DDSFixtureSpec;
using tools::DDSKind;
using tools::MakeDDSFixture;

constexpr int kMax = 16384;

DDSLayout Parse(const std::string& bytes, int quality = 1, int max = kMax) {
  return ParseDDS(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), max, quality);
}


TEST(DDSReader, FormatsAndTargets) {
  struct Case {
    DDSKind kind;
    int internal;
    int data;
  } cases[] = {
      {DDSKind::BGR, GL_RGB8, GL_BGR},
      {DDSKind::BGRA, GL_RGBA8, GL_BGRA},
      {DDSKind::DXT1, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 0},
      {DDSKind::DXT1A, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0},
      {DDSKind::DXT3, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0},
      {DDSKind::DXT5, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0},
  };
  for (const Case& c : cases) {
    const DDSLayout l = Parse(MakeDDSFixture(DDSFixtureSpec::Of(c.kind, 8, 4, 4)));
    ASSERT_EQ(l.status, DDSLayout::kOk) << int(c.kind);
    EXPECT_EQ(l.internalFormat, c.internal);
    EXPECT_EQ(l.dataFormat, c.data);
    EXPECT_FALSE(l.cube);
    ASSERT_EQ(l.levels.size(), 4u);
    const int sizes[4][2] = {{8, 4}, {4, 2}, {2, 1}, {1, 1}};
    int64_t offset = 128;
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(l.levels[size_t(i)].width, sizes[i][0]);
      EXPECT_EQ(l.levels[size_t(i)].height, sizes[i][1]);
      EXPECT_EQ(l.levels[size_t(i)].glLevel, i);
      EXPECT_EQ(l.levels[size_t(i)].offset, offset);
      offset += l.levels[size_t(i)].size;
    }
  }
  // A mipmap count of 0 counts as 1; a cube map reads six faces in order.
  EXPECT_EQ(Parse(MakeDDSFixture(DDSFixtureSpec::Of(DDSKind::DXT5, 4, 4, 0))).mipCount, 1);
  DDSFixtureSpec cube = DDSFixtureSpec::Of(DDSKind::DXT1, 8, 8, 2);
  cube.cube = true;
  const DDSLayout c = Parse(MakeDDSFixture(cube));
  ASSERT_EQ(c.status, DDSLayout::kOk);
  EXPECT_TRUE(c.cube);
  ASSERT_EQ(c.levels.size(), 12u);
  EXPECT_EQ(c.levels[2].face, 1);
  EXPECT_EQ(c.levels[2].glLevel, 0);
  EXPECT_EQ(c.levels[11].offset, 128 + 5 * (32 + 8) + 32);  // face 5, level 1
}

TEST(DDSReader, RefusalsAndDamage) {
  const std::string good = MakeDDSFixture(DDSFixtureSpec::Of(DDSKind::DXT5, 16, 16, 5));
  DDSFixtureSpec volume = DDSFixtureSpec::Of(DDSKind::BGRA, 4, 4);
  volume.extraCaps2 = 0x200000;
  DDSFixtureSpec oneHigh = DDSFixtureSpec::Of(DDSKind::BGRA, 4, 1);
  DDSFixtureSpec otherCode = DDSFixtureSpec::Of(DDSKind::DXT5, 4, 4);
  otherCode.fourCC = "ATI2";
  DDSFixtureSpec noNegativeY = DDSFixtureSpec::Of(DDSKind::BGRA, 4, 4);
  noNegativeY.cube = true;
  noNegativeY.faceFlags = 0xFC00 & ~0x2000u;
  DDSFixtureSpec oblongCube = DDSFixtureSpec::Of(DDSKind::BGRA, 8, 4);
  oblongCube.cube = true;
  std::string wrongMagic = good;
  wrongMagic[0] = 'X';
  std::string zeroWidth = good;
  std::memset(&zeroWidth[16], 0, 4);
  struct Case {
    const char* what;
    std::string bytes;
    DDSLayout::Status status;
  } cases[] = {
      {"empty", "", DDSLayout::kRefused},
      {"three bytes", "DDS", DDSLayout::kRefused},
      {"wrong magic", wrongMagic, DDSLayout::kRefused},
      {"volume", MakeDDSFixture(volume), DDSLayout::kRefused},
      {"one pixel high", MakeDDSFixture(oneHigh), DDSLayout::kRefused},
      {"other four-character code", MakeDDSFixture(otherCode), DDSLayout::kRefused},
      {"cube without negative y", MakeDDSFixture(noNegativeY), DDSLayout::kRefused},
      {"cube of faces that are not square", MakeDDSFixture(oblongCube), DDSLayout::kRefused},
      {"above the maximum", MakeDDSFixture(DDSFixtureSpec::Of(DDSKind::DXT1, 32, 8)), DDSLayout::kRefused},
      {"width 0", zeroWidth, DDSLayout::kRefused},
      {"header cut short", good.substr(0, 100), DDSLayout::kDamaged},
      {"last level cut short", good.substr(0, good.size() - 1), DDSLayout::kDamaged},
      {"no data", good.substr(0, 128), DDSLayout::kDamaged},
  };
  for (const Case& c : cases) EXPECT_EQ(Parse(c.bytes, 1, 16).status, c.status) << c.what;
  // The message of data that runs out: offset, level size and file size.
  const DDSLayout cut = Parse(good.substr(0, good.size() - 1));
  EXPECT_EQ(cut.message, std::to_string(good.size() - 16) + ", 16, " + std::to_string(good.size() - 1));
  // A mipmap count far past the data.
  std::string many = MakeDDSFixture(DDSFixtureSpec::Of(DDSKind::DXT1, 4, 4, 1));
  const uint32_t huge = 0xFFFFFFFFu;
  std::memcpy(&many[28], &huge, 4);
  const DDSLayout m = Parse(many);
  EXPECT_EQ(m.status, DDSLayout::kDamaged);
  EXPECT_EQ(m.message, "136, 8, 136");
}

TEST(DDSReader, TextureQualitySkipsLargeTopLevels) {
  // 1024 x 1024 with 11 levels at quality 2: level 0 skipped, 512 x 512 on top.
  const DDSLayout q2 = Parse(MakeDDSFixture(DDSFixtureSpec::Of(DDSKind::DXT5, 1024, 1024, 11)), 2);
  ASSERT_EQ(q2.status, DDSLayout::kOk);
  EXPECT_EQ(q2.levels[0].glLevel, -1);
  EXPECT_EQ(q2.levels[1].glLevel, 0);
  EXPECT_EQ(q2.uploadedWidth, 512);
  EXPECT_EQ(q2.uploadedHeight, 512);
  EXPECT_EQ(q2.uploadedLevels, 10);
  // 128 x 128 with 8 levels at quality 3: only the largest goes (the next is 64 wide).
  const DDSLayout q3 = Parse(MakeDDSFixture(DDSFixtureSpec::Of(DDSKind::BGRA, 128, 128, 8)), 3);
  EXPECT_EQ(q3.uploadedWidth, 64);
  EXPECT_EQ(q3.uploadedLevels, 7);
  // The last level is never skipped; compressed cube maps skip nothing.
  EXPECT_EQ(Parse(MakeDDSFixture(DDSFixtureSpec::Of(DDSKind::DXT1, 256, 256, 1)), 4).uploadedWidth, 256);
  DDSFixtureSpec cube = DDSFixtureSpec::Of(DDSKind::DXT1, 128, 128, 2);
  cube.cube = true;
  EXPECT_EQ(Parse(MakeDDSFixture(cube), 2).uploadedWidth, 128);
  cube.kind = DDSKind::BGR;
  const DDSLayout bgrCube = Parse(MakeDDSFixture(cube), 2);
  EXPECT_EQ(bgrCube.uploadedWidth, 64);
  EXPECT_EQ(bgrCube.levels[2].glLevel, -1);  // face 1 skips its top level too
  EXPECT_EQ(bgrCube.levels[3].glLevel, 0);
  // Qualities at the ends of the int range: the lowest skips nothing (as 1 and below
  // do), the highest every level above 64 (no overflow in either; the sanitizers check).
  const std::string big = MakeDDSFixture(DDSFixtureSpec::Of(DDSKind::DXT5, 1024, 1024, 11));
  EXPECT_EQ(Parse(big, INT32_MIN).uploadedWidth, 1024);
  EXPECT_EQ(Parse(big, INT32_MAX).uploadedWidth, 64);
}

TEST(RawReader, SquareSizesOnly) {
  EXPECT_EQ(RawTextureSide(131072, 2), 256);
  EXPECT_EQ(RawTextureSide(131070, 2), 0);
  EXPECT_EQ(RawTextureSide(16384, 4), 64);
  EXPECT_EQ(RawTextureSide(16386, 4), 0);
  EXPECT_EQ(RawTextureSide(0, 2), 0);
  EXPECT_EQ(RawTextureSide(2, 2), 1);
  EXPECT_EQ(RawTextureSide(int64_t(46341) * 46341 * 2, 2), 46341);
  EXPECT_EQ(RawSampleBytes("a/b.R16"), 2);
  EXPECT_EQ(RawSampleBytes("a/b.raw"), 2);
  EXPECT_EQ(RawSampleBytes("a/b.r32"), 4);
  EXPECT_EQ(RawSampleBytes("a/b.dds"), 0);
}

// Truncations and random header fields over every fixture kind: the reader never
// reads past the data, and every level it accepts lies inside it.
TEST(DDSReader, SurvivesSeededMutations) {
  std::mt19937 random(1234);
  std::vector<std::string> seeds;
  for (DDSKind k : {DDSKind::BGR, DDSKind::BGRA, DDSKind::DXT1, DDSKind::DXT1A, DDSKind::DXT3, DDSKind::DXT5}) {
    seeds.push_back(MakeDDSFixture(DDSFixtureSpec::Of(k, 16, 8, 5)));
    DDSFixtureSpec cube = DDSFixtureSpec::Of(k, 8, 8, 4);
    cube.cube = true;
    seeds.push_back(MakeDDSFixture(cube));
  }
  int accepted = 0;
  for (int round = 0; round < 4000; ++round) {
    std::string bytes = seeds[random() % seeds.size()];
    switch (random() % 3) {
      case 0: bytes.resize(random() % (bytes.size() + 1)); break;
      case 1: {
        const size_t field = 4 + 4 * (random() % 31);
        const uint32_t values[] = {0, 1, 2, 3, 0x7FFFFFFF, 0xFFFFFFFF, 0x80000000, uint32_t(random()), 64, 65};
        const uint32_t v = values[random() % std::size(values)];
        std::memcpy(&bytes[field], &v, 4);
        break;
      }
      default:
        for (int n = 0; n < 4; ++n) bytes[random() % bytes.size()] = char(random());
    }
    // A copy of exactly the file's size, so the sanitizer sees any read past it.
    std::vector<uint8_t> exact(bytes.begin(), bytes.end());
    const DDSLayout l = ParseDDS(exact.data(), exact.size(), kMax, 1 + int(random() % 3));
    if (l.status != DDSLayout::kOk) continue;
    ++accepted;
    for (const DDSLevel& level : l.levels) {
      ASSERT_GE(level.offset, 128);
      ASSERT_LE(level.offset + level.size, int64_t(exact.size()));
      ASSERT_GE(level.width, 1);
      ASSERT_GE(level.height, 1);
    }
  }
  EXPECT_GT(accepted, 100);
}

}  // namespace
}  // namespace gh
