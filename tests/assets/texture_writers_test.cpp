// The DDS, BMP and TGA writers: header fields, the block encoder's bytes on small
// images, the rounded level layout and the down-sampling.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "assets/dds_writer.h"
#include "assets/image_writers.h"
#include "platform/pixmap.h"
#include "support/resource_limit.h"
#include "support/temp_dir.h"

namespace gh {
namespace {

uint32_t U32(const std::string& s, size_t at) {
  uint32_t v;
  std::memcpy(&v, s.data() + at, 4);
  return v;
}
uint16_t U16(const std::string& s, size_t at) { return uint16_t(uint8_t(s[at]) | uint8_t(s[at + 1]) << 8); }

Ref<TPixmap> Filled(int w, int h, uint32_t argb, int format = PF_RGBA8888) {
  Ref<TPixmap> p = CreatePixmap(w, h, format);
  p->ClearPixels(int(argb));
  return p;
}

TEST(DDSWriter, SupportFunctions) {
  EXPECT_EQ(ColorTo565(int(0xFFFF0000)), 0xF800);
  EXPECT_EQ(ColorTo565(int(0xFF00FF00)), 0x07E0);
  EXPECT_EQ(ColorTo565(int(0xFFFFFFFF)), 0xFFFF);
  EXPECT_EQ(ColorTo565(int(0xFF080808)), 1 * 2048 + 2 * 32 + 1);  // rounded, not truncated
  EXPECT_EQ(ChannelSum(MakeARGB(1, 2, 3, 200)), 6);
  EXPECT_EQ(MaxChannel(MakeARGB(1, 9, 3, 200)), 9);
  EXPECT_EQ(AlphaOf(MakeARGB(1, 9, 3, 200)), 200);
  EXPECT_EQ(uint32_t(FourCC("D", "X", "T", "5")), 0x35545844u);
  EXPECT_EQ(uint32_t(AverageColor(Filled(3, 2, 0x80402010).get())), 0x80402010u);
}

TEST(DDSWriter, FourByFourDXT1WithMipmaps) {
  const std::string f = EncodeDDS(Filled(4, 4, 0xFFFF0000).get(), 1, kDDSMipmaps);
  ASSERT_EQ(f.size(), 152u);  // header, then 8 bytes for each of 4x4, 2x2 and 1x1
  EXPECT_EQ(f.substr(0, 4), "DDS ");
  const uint32_t expect[][2] = {{4, 124},      {8, 0x81007},   {12, 4},      {16, 4},     {20, 8},
                                {24, 0},       {28, 3},        {76, 32},     {80, 4},     {84, 0x31545844},
                                {88, 0},       {92, 0xFF0000}, {96, 0xFF00}, {100, 0xFF}, {104, 0xFF000000},
                                {108, 0x1000}, {112, 0},       {124, 0}};
  for (const auto& e : expect) EXPECT_EQ(U32(f, e[0]), e[1]) << "offset " << e[0];
  for (size_t at = 32; at < 76; at += 4) EXPECT_EQ(U32(f, at), 0u) << at;
  // Every level is one uniform red block: equal endpoints, index 0 inside the image
  // and 1 for the block's pixels beyond a level smaller than 4 x 4.
  const uint32_t indices[3] = {0, 0x55555050, 0x55555554};
  for (size_t level = 0; level < 3; ++level) {
    const size_t b = 128 + 8 * level;
    EXPECT_EQ(U16(f, b), 0xF800) << level;
    EXPECT_EQ(U16(f, b + 2), 0xF800) << level;
    EXPECT_EQ(U32(f, b + 4), indices[level]) << level;
  }
}

TEST(DDSWriter, UniformBlockUsesTheThreeValuePaletteAndIndexZero) {
  uint32_t pixels[16];
  bool inside[16];
  for (int i = 0; i < 16; ++i) pixels[i] = 0xFF336699, inside[i] = true;
  uint8_t block[8];
  EncodeColorBlock(pixels, inside, false, block);
  EXPECT_EQ(U16(std::string(reinterpret_cast<char*>(block), 8), 0), ColorTo565(int(0xFF336699)));
  EXPECT_EQ(block[0], block[2]);
  EXPECT_EQ(block[1], block[3]);
  for (int i = 4; i < 8; ++i) EXPECT_EQ(block[i], 0) << i;
}

TEST(DDSWriter, ColourIndicesFollowBrightness) {
  // Left half black, right half white: the endpoints are white and black and each pixel
  // takes the nearer one (black with alpha 255 is the signed-smaller endpoint).
  uint32_t pixels[16];
  bool inside[16];
  for (int i = 0; i < 16; ++i) pixels[i] = (i % 4) < 2 ? 0xFF000000u : 0xFFFFFFFFu, inside[i] = true;
  uint8_t block[8];
  EncodeColorBlock(pixels, inside, false, block);
  // 0xFFFFFFFF (-1) is greater than 0xFF000000 as signed ints, so white is cmax: c0.
  EXPECT_EQ(U16(std::string(reinterpret_cast<char*>(block), 8), 0), 0xFFFF);
  EXPECT_EQ(U16(std::string(reinterpret_cast<char*>(block), 8), 2), 0x0000);
  for (int row = 0; row < 4; ++row) EXPECT_EQ(block[4 + row], 0b00000101) << row;  // 1,1,0,0
  // DXT1 swaps the endpoints once more, and with them the indices.
  EncodeColorBlock(pixels, inside, true, block);
  EXPECT_EQ(U16(std::string(reinterpret_cast<char*>(block), 8), 0), 0x0000);
  // s0 (0) < s1 (765): palette 0, 765, 382, 48; black is index 0, white index 1.
  for (int row = 0; row < 4; ++row) EXPECT_EQ(block[4 + row], 0b01010000) << row;
}

TEST(DDSWriter, ExplicitAlphaRoundsToFourBits) {
  uint32_t pixels[16];
  bool inside[16];
  const int alphas[4] = {255, 8, 9, 0};
  for (int i = 0; i < 16; ++i) pixels[i] = uint32_t(alphas[i % 4]) << 24, inside[i] = true;
  uint8_t block[8];
  EncodeExplicitAlphaBlock(pixels, inside, block);
  for (int row = 0; row < 4; ++row) {
    const uint16_t word = uint16_t(block[2 * row] | block[2 * row + 1] << 8);
    EXPECT_EQ(word, 15 | 0 << 4 | 1 << 8 | 0 << 12) << row;
  }
}

TEST(DDSWriter, InterpolatedAlphaOfAnOpaqueBlock) {
  const std::string f = EncodeDDS(Filled(4, 4, 0xFF102030).get(), 5, 0);
  ASSERT_EQ(f.size(), 128u + 16u);
  EXPECT_EQ(uint8_t(f[128]), 255);
  EXPECT_EQ(uint8_t(f[129]), 255);
  for (size_t i = 130; i < 136; ++i) EXPECT_EQ(f[i], 0) << i;
  EXPECT_EQ(U32(f, 84), 0x35545844u);
}

TEST(DDSWriter, InterpolatedAlphaPalettes) {
  uint32_t pixels[16];
  bool inside[16];
  for (int i = 0; i < 16; ++i) pixels[i] = uint32_t(i < 8 ? 200 : 20) << 24, inside[i] = true;
  uint8_t block[8];
  EncodeInterpolatedAlphaBlock(pixels, inside, block);
  EXPECT_EQ(block[0], 200);
  EXPECT_EQ(block[1], 20);
  uint64_t bits = 0;
  for (int b = 0; b < 6; ++b) bits |= uint64_t(block[2 + b]) << (8 * b);
  for (int i = 0; i < 16; ++i) EXPECT_EQ((bits >> (3 * i)) & 7, i < 8 ? 0u : 1u) << i;
  // All transparent: amax 0, amin 0, the six-value palette; 0 is index 0.
  for (int i = 0; i < 16; ++i) pixels[i] = 0;
  EncodeInterpolatedAlphaBlock(pixels, inside, block);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(block[i], 0) << i;
}

TEST(DDSWriter, SixBySixIsStoredAsEightWithBorderBlocks) {
  Ref<TPixmap> p = Filled(6, 6, 0xFFFFFFFF);
  const std::string dxt3 = EncodeDDS(p.get(), 3, 0);
  EXPECT_EQ(U32(dxt3, 12), 8u);
  EXPECT_EQ(U32(dxt3, 16), 8u);
  EXPECT_EQ(U32(dxt3, 20), 2u * 2u * 16u);
  ASSERT_EQ(dxt3.size(), 128u + 4u * 16u);
  // Block (1, 1) holds pixels 4..5 of rows 4..5: alpha 15 there, 0 beyond the image.
  const size_t b = 128 + (1 * 2 + 1) * 16;
  for (int row = 0; row < 4; ++row) {
    const uint16_t word = U16(dxt3, b + 2 * row);
    EXPECT_EQ(word, row < 2 ? 0x00FF : 0) << row;
  }
  // White is the only colour: s0 = s1 = 765, so pixels outside take index 1, inside 0.
  EXPECT_EQ(uint8_t(dxt3[b + 8 + 4]), 0b01010000);
  EXPECT_EQ(uint8_t(dxt3[b + 8 + 6]), 0b01010101);
}

TEST(DDSWriter, LevelsFollowTheRoundedChain) {
  // 18 x 4: the header says 20 wide; level 2 is 5 wide in the chain (2 blocks) although
  // the image itself is 4 wide there (1 block); the second block stays zero.
  Ref<TPixmap> p = Filled(18, 4, 0xFF00FF00);
  const std::string f = EncodeDDS(p.get(), 1, kDDSMipmaps);
  EXPECT_EQ(U32(f, 16), 20u);
  ASSERT_EQ(U32(f, 28), 5u);  // trunc(log2(18) + 1.5)
  // Chain widths 20, 10, 5, 2, 1 over heights 4, 2, 1, 1, 1: 5, 3, 2, 1, 1 blocks.
  ASSERT_EQ(f.size(), 128u + (5 + 3 + 2 + 1 + 1) * 8u);
  const size_t level2 = 128 + (5 + 3) * 8;
  EXPECT_EQ(U16(f, level2), 0x07E0);
  EXPECT_EQ(U32(f, level2 + 8), 0u);
  EXPECT_EQ(U32(f, level2 + 12), 0u);
  // Uncompressed: rows at the rounded pitch of each level.
  Ref<TPixmap> q = Filled(5, 2, 0x11223344);
  const std::string u = EncodeDDS(q.get(), 0, kDDSMipmaps);
  EXPECT_EQ(U32(u, 8), 0x100Fu);
  EXPECT_EQ(U32(u, 16), 8u);
  EXPECT_EQ(U32(u, 20), 8u * 4u);
  EXPECT_EQ(U32(u, 80), 0x41u);
  EXPECT_EQ(U32(u, 88), 32u);
  ASSERT_EQ(U32(u, 28), 3u);  // trunc(log2(5) + 1.5)
  ASSERT_EQ(u.size(), 128u + (8 * 4 + 4 * 2 + 2 * 1) * 4u);
  EXPECT_EQ(U32(u, 128 + 4 * 4), 0x11223344u);          // pixel 4 of row 0 (B, G, R, A)
  EXPECT_EQ(U32(u, 128 + 5 * 4), 0u);                   // beyond the image
  EXPECT_EQ(U32(u, 128 + 8 * 4 + 4 * 4), 0x11223344u);  // row 1 is inside the 2-row image
  EXPECT_EQ(U32(u, 128 + 2 * 8 * 4), 0u);               // rows 2 and 3 are padding
  EXPECT_EQ(U32(u, 128 + 8 * 4 * 4), 0x11223344u);      // level 1 starts after 8 x 4 pixels
}

TEST(DDSWriter, OpaquePixmapsWithoutAlphaAreTwentyFourBits) {
  const std::string u = EncodeDDS(Filled(4, 4, 0xFF010203, PF_RGB888).get(), 0, 0);
  EXPECT_EQ(U32(u, 80), 0x40u);
  EXPECT_EQ(U32(u, 88), 24u);
  ASSERT_EQ(u.size(), 128u + 4u * 4u * 3u);
  EXPECT_EQ(u.substr(128, 3), std::string("\x03\x02\x01", 3));
  EXPECT_EQ(EncodeDDS(Filled(1, 1, 0).get(), 9, 0), "");
  EXPECT_EQ(U32(EncodeDDS(Filled(1, 1, 0).get(), 5, kDDSMipmaps), 28), 1u);
  EXPECT_EQ(U32(EncodeDDS(Filled(256, 64, 0).get(), 5, kDDSMipmaps), 28), 9u);
}

TEST(DDSWriter, DownsamplingWrapsOrClampsAndWeightsByAlpha) {
  // A one-pixel-wide column: column x + 1 wraps (or clamps) to column 0.
  Ref<TPixmap> column = CreatePixmap(1, 2, PF_RGBA8888);
  column->WritePixel(0, 0, int(0xFF000000));
  column->WritePixel(0, 1, int(0xFF0000FF));
  for (int flags : {0, int(kDDSClampX)})
    EXPECT_EQ(uint32_t(DownsampleTexel(column.get(), 0, 0, flags)), 0xFF00007Fu) << flags;
  // 3 x 3 with wrapping reads column 0 again at x = 3; clamping reads column 2.
  Ref<TPixmap> p = CreatePixmap(3, 1, PF_RGBA8888);
  p->WritePixel(0, 0, int(0xFF000000));
  p->WritePixel(2, 0, int(0xFF0000C8));
  EXPECT_EQ(ReadPixelWrapped(p.get(), 3, 0, 0), int(0xFF000000));
  EXPECT_EQ(ReadPixelWrapped(p.get(), 3, 0, kDDSClampX), int(0xFF0000C8));
  EXPECT_EQ(ReadPixelWrapped(p.get(), -1, 0, 0), int(0xFF0000C8));
  // Alpha weighting: a transparent red beside an opaque blue gives pure blue.
  Ref<TPixmap> q = CreatePixmap(2, 2, PF_RGBA8888);
  q->WritePixel(0, 0, int(0x00FF0000));
  q->WritePixel(1, 0, int(0xFF0000FF));
  q->WritePixel(0, 1, int(0x00FF0000));
  q->WritePixel(1, 1, int(0xFF0000FF));
  EXPECT_EQ(uint32_t(DownsampleTexel(q.get(), 0, 0, kDDSAlphaWeighted)), 0xFF0000FFu);
  EXPECT_EQ(uint32_t(DownsampleTexel(q.get(), 0, 0, 0)), 0x7F7F007Fu);
  Ref<TPixmap> half = DownsamplePixmap(CreatePixmap(8, 8, PF_RGBA8888).get(), 0);
  EXPECT_EQ(half->width, 4);
  EXPECT_EQ(half->height, 4);
  // Fading halfway to the average.
  Ref<TPixmap> two = CreatePixmap(2, 1, PF_RGBA8888);
  two->WritePixel(0, 0, int(0xFF000000));
  two->WritePixel(1, 0, int(0xFF0000C8));
  Ref<TPixmap> faded = FadeToAverage(two.get(), 0.5f);
  EXPECT_EQ(uint32_t(faded->ReadPixel(0, 0)), 0xFF000032u);
  EXPECT_EQ(uint32_t(faded->ReadPixel(1, 0)), 0xFF000096u);
}

TEST(ImageWriters, BMPOfWidthOneHasFourByteRows) {
  Ref<TPixmap> p = CreatePixmap(1, 3, PF_RGBA8888);
  p->WritePixel(0, 0, int(0xFF112233));  // top row
  p->WritePixel(0, 2, int(0xFF445566));  // bottom row
  const std::string b = EncodeBMP(p.get());
  ASSERT_EQ(b.size(), 4u * 3u + 54u);
  EXPECT_EQ(b.substr(0, 2), "BM");
  const uint32_t expect[][2] = {{2, 66}, {6, 0},   {10, 54},   {14, 40},   {18, 1}, {22, 3},
                                {30, 0}, {34, 12}, {38, 2834}, {42, 2834}, {46, 0}, {50, 0}};
  for (const auto& e : expect) EXPECT_EQ(U32(b, e[0]), e[1]) << "offset " << e[0];
  EXPECT_EQ(U16(b, 26), 1);
  EXPECT_EQ(U16(b, 28), 24);
  EXPECT_EQ(b.substr(54, 4), std::string("\x66\x55\x44\x00", 4));  // bottom row first, padded
  EXPECT_EQ(b.substr(62, 4), std::string("\x33\x22\x11\x00", 4));
}

TEST(ImageWriters, TGAIsBottomUpWithOpaqueAlpha) {
  Ref<TPixmap> p = CreatePixmap(2, 2, PF_RGBA8888);
  p->WritePixel(0, 0, int(0x00112233));  // transparent, top left
  p->WritePixel(1, 1, int(0x80445566));
  const std::string t = EncodeTGA(p.get());
  ASSERT_EQ(t.size(), 18u + 16u);
  EXPECT_EQ(t.substr(0, 12), std::string("\0\0\x02\0\0\0\0\0\0\0\0\0", 12));
  EXPECT_EQ(U16(t, 12), 2);
  EXPECT_EQ(U16(t, 14), 2);
  EXPECT_EQ(uint8_t(t[16]), 32);
  EXPECT_EQ(uint8_t(t[17]), 8);
  EXPECT_EQ(U32(t, 18 + 4), 0xFF445566u);  // bottom row, pixel 1
  EXPECT_EQ(U32(t, 18 + 8), 0xFF112233u);  // top row, pixel 0
  for (size_t at = 18; at < t.size(); at += 4) EXPECT_EQ(uint8_t(t[at + 3]), 255) << at;
}

// Writes that fail (the file size limit reached, its signal ignored) fail the save, the
// bytes buffered until the close among them; within the limit the same saves succeed.
TEST(ImageWriters, SavesWhoseWritesFailReportFailure) {
  test::TempDir dir;
  Ref<TPixmap> pixmap = Filled(8, 8, int(0xFF336699));
  using Save = int (*)(TPixmap*, const std::string&);
  const std::pair<const char*, Save> savers[] = {
      {"bmp", SavePixmapBMP},
      {"tga", SavePixmapTGA},
      {"dds", [](TPixmap* p, const std::string& path) { return SaveDDS(p, path, 5, kDDSMipmaps); }},
  };
  for (const rlim_t room : {rlim_t(64), rlim_t(1) << 20}) {
    int results[3];
    {
      test::FileSizeLimit limit(room);
      ASSERT_TRUE(limit.ok());
      for (int i = 0; i < 3; ++i)
        results[i] = savers[i].second(pixmap.get(), dir / (std::string("a.") + savers[i].first));
    }
    for (int i = 0; i < 3; ++i) EXPECT_EQ(results[i], room == 64 ? 0 : 1) << savers[i].first << " " << room;
  }
}

}  // namespace
}  // namespace gh
