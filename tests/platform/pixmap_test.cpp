/*
 * Checks that pixmaps store and read pixels as ARGB in every format, that conversion and flipping
 * keep what a format can hold, and that image files load back or are refused. Test images start
 * from the 3 x 2 card written pixel by pixel, or from file bytes built by hand: little-endian
 * fields are appended, and big-endian fields are overwritten in place inside bytes the module
 * itself encoded. Encoded saves through a bank-backed stream, so tests can damage, truncate or pad
 * those bytes before loading them from memory or from a file.
 */
#include "platform/pixmap.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>

#include "platform/memory_stream.h"
#include "platform/stream_factory.h"
#include "support/read_watch.h"
#include "support/temp_dir.h"

namespace gh {
namespace {

// A 3 x 2 test card: red, green, blue / white, black, half-transparent grey.
const int kCard[2][3] = {{int(0xFFFF0000), int(0xFF00FF00), int(0xFF0000FF)},
                         {int(0xFFFFFFFF), int(0xFF000000), int(0x80808080)}};

// The card is written through WritePixel, so each format stores its own reduction of the ARGB
// values and ReadPixel shows what survived.
Ref<TPixmap> Card(int format) {
  Ref<TPixmap> p = CreatePixmap(3, 2, format);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) p->WritePixel(x, y, kCard[y][x]);
  return p;
}

void AppendLE(std::string& s, uint32_t v, int bytes) {
  // Appends the lowest byte first, e.g. v = 0x0102 with bytes = 2 gives 02 01.
  for (int i = 0; i < bytes; ++i) s.push_back(char((v >> (8 * i)) & 255));
}

TEST(Pixmap, FormatsStoreAndReadPixelsAsARGB) {
  struct Case {
    int format;
    int bpp;
    // Each row is padded up to a multiple of 4: one byte a pixel gives 3 bytes, padded to 4; three
    // bytes a pixel give 9, padded to 12; four give exactly 12.
    int pitch;  // 3 pixels, rows aligned to 4 bytes
    // Pure blue as stored and read back: the grey format reads 0xFF555555, a third of full
    // intensity, and the alpha-only format reads opaque white.
    int expectedBlue;
    // The half-transparent grey: formats without alpha read it as opaque 0xFF808080, and the
    // alpha-only format keeps 0x80 over white.
    int expectedTranslucent;
  } cases[] = {
      {PF_I8, 1, 4, int(0xFF555555), int(0xFF808080)},        {PF_A8, 1, 4, int(0xFFFFFFFF), int(0x80FFFFFF)},
      {PF_BGR888, 3, 12, int(0xFF0000FF), int(0xFF808080)},   {PF_RGB888, 3, 12, int(0xFF0000FF), int(0xFF808080)},
      {PF_BGRA8888, 4, 12, int(0xFF0000FF), int(0x80808080)}, {PF_RGBA8888, 4, 12, int(0xFF0000FF), int(0x80808080)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    Ref<TPixmap> p = Card(c.format);
    EXPECT_EQ(BytesPerPixel(c.format), c.bpp);
    EXPECT_EQ(p->pitch, c.pitch);
    EXPECT_EQ(p->ReadPixel(2, 0), c.expectedBlue);
    EXPECT_EQ(p->ReadPixel(2, 1), c.expectedTranslucent);
  }
  // Byte order within a pixel.
  Ref<TPixmap> bgra = Card(PF_BGRA8888);
  // In the BGRA format the bytes of a pixel are blue, green, red, alpha.
  EXPECT_EQ(bgra->PixelPtr(0, 0)[2], 0xFF);  // red is the third byte
  Ref<TPixmap> rgb = Card(PF_RGB888);
  EXPECT_EQ(rgb->PixelPtr(0, 0)[0], 0xFF);
  // Column 3 is one past the last column of a 3-wide card.
  EXPECT_THROW(rgb->ReadPixel(3, 0), EngineError);
  EXPECT_THROW(rgb->WritePixel(0, -1, 0), EngineError);
  // A format number outside the known formats is refused rather than giving a pixmap.
  EXPECT_THROW(CreatePixmap(1, 1, 7), EngineError);
}

TEST(Pixmap, ConvertKeepsEveryPixelAFormatCanHold) {
  Ref<TPixmap> source = Card(PF_RGBA8888);
  for (int format : {PF_BGRA8888, PF_RGBA8888}) {
    Ref<TPixmap> c = source->Convert(format);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) EXPECT_EQ(c->ReadPixel(x, y), kCard[y][x]) << format;
  }
  Ref<TPixmap> rgb = ConvertPixmap(source.get(), PF_BGR888);
  EXPECT_EQ(rgb->ReadPixel(2, 1), int(0xFF808080));  // alpha dropped
  Ref<TPixmap> flipped = YFlipPixmap(source.get());
  EXPECT_EQ(flipped->ReadPixel(0, 0), kCard[1][0]);
  EXPECT_EQ(flipped->ReadPixel(0, 1), kCard[0][0]);
  // The fourth argument sets the row alignment; with 1, five one-byte pixels give a pitch of
  // exactly 5 and no padding.
  Ref<TPixmap> one = CreatePixmap(5, 1, PF_I8, 1);
  EXPECT_EQ(one->pitch, 5);
  one->ClearPixels(int(0xFF303030));
  EXPECT_EQ(one->ReadPixel(4, 0), int(0xFF303030));
}

TEST(Pixmap, PngAndJpegWrittenByUsReadBack) {
  test::TempDir dir;
  for (int format : {PF_RGBA8888, PF_RGB888, PF_I8, PF_BGRA8888}) {
    SCOPED_TRACE(format);
    Ref<TPixmap> card = Card(format);
    std::string path = dir / "card.png";
    ASSERT_EQ(SavePixmapPNG(card.get(), path, 9), 1);
    Ref<TPixmap> back = LoadPixmap(path);
    ASSERT_TRUE(back);
    // The loaded format follows what the file keeps: grey stays PF_I8, three-channel RGB stays
    // PF_RGB888, and both four-channel formats come back as PF_RGBA8888.
    EXPECT_EQ(back->format, format == PF_I8 ? PF_I8 : format == PF_RGB888 ? PF_RGB888 : PF_RGBA8888);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) EXPECT_EQ(back->ReadPixel(x, y), card->ReadPixel(x, y));
  }
  // JPEG is lossy: a flat 16 x 16 colour survives within a small tolerance.
  Ref<TPixmap> flat = CreatePixmap(16, 16, PF_RGBA8888);
  flat->ClearPixels(int(0xFF3C64C8));
  std::string path = dir / "flat.jpg";
  ASSERT_EQ(SavePixmapJPG(flat.get(), path, 95), 1);
  Ref<TPixmap> back = LoadPixmap(path);
  ASSERT_TRUE(back);
  // A JPEG has no alpha, so a colour image comes back as PF_RGB888 and, below, a grey one as
  // PF_I8.
  EXPECT_EQ(back->format, PF_RGB888);
  int argb = back->ReadPixel(8, 8);
  EXPECT_NEAR((argb >> 16) & 255, 0x3C, 3);
  EXPECT_NEAR((argb >> 8) & 255, 0x64, 3);
  EXPECT_NEAR(argb & 255, 0xC8, 3);
  Ref<TPixmap> grey = CreatePixmap(8, 8, PF_I8);
  grey->ClearPixels(int(0xFF404040));
  ASSERT_EQ(SavePixmapJPG(grey.get(), dir / "grey.jpg", 90), 1);
  back = LoadPixmap(dir / "grey.jpg");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->format, PF_I8);
  // The save fails with 0, without throwing, when the folder does not exist.
  EXPECT_EQ(SavePixmapPNG(flat.get(), dir / "nofolder/x.png"), 0);
}

// The card as a 24-bit BMP, rows bottom-up, each padded to 4 bytes.
std::string CardBmp() {
  std::string bmp = "BM";
  // File size: the 54-byte headers plus 24 bytes of pixels, that is two rows of 3 x 3 bytes each
  // padded from 9 to 12.
  AppendLE(bmp, 54 + 24, 4);
  AppendLE(bmp, 0, 4);
  // Offset of the pixel data, just past the 14-byte file header and the 40-byte info header.
  AppendLE(bmp, 54, 4);
  AppendLE(bmp, 40, 4);
  AppendLE(bmp, 3, 4);
  AppendLE(bmp, 2, 4);
  AppendLE(bmp, 1, 2);
  AppendLE(bmp, 24, 2);
  for (uint32_t v : {0u, 24u, 2835u, 2835u, 0u, 0u}) AppendLE(bmp, v, 4);
  for (int y = 1; y >= 0; --y) {
    // Masking off alpha and writing 3 little-endian bytes gives blue, green, red, the order BMP
    // stores.
    for (int x = 0; x < 3; ++x) AppendLE(bmp, uint32_t(kCard[y][x]) & 0xFFFFFF, 3);  // B G R
    // Three zero bytes pad the 9-byte row to 12.
    AppendLE(bmp, 0, 3);
  }
  return bmp;
}

// The card as a 32-bit TGA, origin bottom-left; run-length coded as one packet a pixel.
std::string CardTga(bool runs = false) {
  std::string tga;
  // Image type 2 is uncompressed true-colour and 10 is its run-length form.
  for (int b : {0, 0, runs ? 10 : 2, 0, 0, 0, 0, 0, 0, 0, 0, 0}) tga.push_back(char(b));
  AppendLE(tga, 3, 2);
  AppendLE(tga, 2, 2);
  // 32 bits a pixel, followed by a descriptor saying 8 of them are alpha.
  tga.push_back(char(32));
  tga.push_back(char(8));
  for (int y = 1; y >= 0; --y)
    for (int x = 0; x < 3; ++x) {
      // The packet header holds the pixel count minus one, so 0 is a raw packet of one pixel.
      if (runs) tga.push_back(0);               // a raw packet of one pixel
      AppendLE(tga, uint32_t(kCard[y][x]), 4);  // B G R A
    }
  return tga;
}

TEST(Pixmap, BmpAndTgaWrittenByHandRead) {
  const std::string bmp = CardBmp(), tga = CardTga();
  test::TempDir dir;
  for (auto [name, bytes, alpha] : {std::tuple{"card.bmp", bmp, false}, std::tuple{"card.tga", tga, true}}) {
    SCOPED_TRACE(name);
    Ref<TPixmap> p = LoadPixmap(dir.Write(name, bytes));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->format, alpha ? PF_RGBA8888 : PF_RGB888);
    ASSERT_EQ(p->width, 3);
    ASSERT_EQ(p->height, 2);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) {
        // BMP has no alpha here, so every expected pixel is forced opaque, and the grey 0x80808080
        // is expected as 0xFF808080.
        int expected = alpha ? kCard[y][x] : (kCard[y][x] | int(0xFF000000));
        EXPECT_EQ(p->ReadPixel(x, y), expected) << x << "," << y;
      }
  }
}

TEST(Pixmap, DamagedOrForeignDataGivesNull) {
  test::TempDir dir;
  Ref<TPixmap> card = Card(PF_RGB888);
  Ref<TBankStream> png = TBankStream::Create(nullptr);
  ASSERT_EQ(SavePixmapPNG(card.get(), png.get()), 1);
  Ref<TBankStream> jpg = TBankStream::Create(nullptr);
  ASSERT_EQ(SavePixmapJPG(card.get(), jpg.get()), 1);
  // The encoded bytes are taken from the bank behind the stream, then cut short below to make
  // files that begin as valid PNG or JPEG but end too soon.
  std::string pngBytes(reinterpret_cast<char*>(png->Bank()->Buf()), size_t(png->Size()));
  std::string jpgBytes(reinterpret_cast<char*>(jpg->Bank()->Buf()), size_t(jpg->Size()));
  for (std::string bytes : {std::string("not an image at all"), pngBytes.substr(0, pngBytes.size() / 2),
                            jpgBytes.substr(0, 20), std::string()}) {
    EXPECT_FALSE(LoadPixmap(dir.Write("bad.img", bytes)));
  }
  EXPECT_FALSE(LoadPixmap(dir / "missing.png"));
  // Saving left the position at the end of the stream; loading from the stream starts where the
  // position is.
  png->Seek(0);
  EXPECT_TRUE(LoadPixmap(png.get()));  // from an open stream
}

std::string Encoded(TPixmap* p, bool png) {
  Ref<TBankStream> s = TBankStream::Create(nullptr);
  EXPECT_EQ(png ? SavePixmapPNG(p, s.get(), 9) : SavePixmapJPG(p, s.get(), 75), 1);
  return std::string(reinterpret_cast<char*>(s->Bank()->Buf()), size_t(s->Size()));
}

void PutBE(std::string& s, size_t at, uint32_t v, int bytes) {
  // Overwrites existing bytes starting at at, highest byte first, so the string must already be
  // long enough.
  for (int i = 0; i < bytes; ++i) s[at + size_t(i)] = char((v >> (8 * (bytes - 1 - i))) & 255);
}

// A PNG whose header claims width x height, followed by the data of a 1 x 1 image.
std::string PngClaiming(uint32_t width, uint32_t height) {
  std::string png = Encoded(CreatePixmap(1, 1, PF_RGBA8888).get(), true);
  // Bytes 16 to 23 are the width and height inside the IHDR chunk.
  PutBE(png, 16, width, 4);
  PutBE(png, 20, height, 4);
  // The chunk's CRC covers its 4-byte type and 13 data bytes, starting at offset 12, and sits at
  // offset 29 just after them, so the edited header still passes the checksum and only the size
  // claims are wrong.
  PutBE(png, 29, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(png.data() + 12), 17)), 4);
  return png;
}

std::string TgaClaiming(int width, int height, int type, size_t dataBytes) {
  std::string tga;
  for (int b : {0, 0, type, 0, 0, 0, 0, 0, 0, 0, 0, 0}) tga.push_back(char(b));
  AppendLE(tga, uint32_t(width), 2);
  AppendLE(tga, uint32_t(height), 2);
  tga.push_back(char(32));
  tga.push_back(char(8));
  // 18 header bytes, then dataBytes of filler, so the first case is 18 + 22 = 40 bytes in all.
  return tga + std::string(dataBytes, '\x7F');
}

std::string BmpClaiming(int width, int height, size_t dataBytes) {
  std::string bmp = "BM";
  // File size, reserved, pixel offset 54, info header size 40, then the claimed width and height.
  for (uint32_t v : {uint32_t(54 + dataBytes), 0u, 54u, 40u, uint32_t(width), uint32_t(height)}) AppendLE(bmp, v, 4);
  AppendLE(bmp, 1, 2);
  AppendLE(bmp, 24, 2);
  for (uint32_t v : {0u, 0u, 2835u, 2835u, 0u, 0u}) AppendLE(bmp, v, 4);
  return bmp + std::string(dataBytes, '\x40');
}

// The start-of-frame of a baseline JPEG holds its height and width.
std::string JpegClaiming(int width, int height) {
  Ref<TPixmap> p = CreatePixmap(16, 16, PF_RGB888);
  p->ClearPixels(int(0xFF808080));
  std::string jpg = Encoded(p.get(), false);
  size_t sof = jpg.find("\xFF\xC0");
  // After the FF C0 marker come a 2-byte length and a 1-byte precision, so the height is at +5 and
  // the width at +7.
  PutBE(jpg, sof + 5, uint32_t(height), 2);
  PutBE(jpg, sof + 7, uint32_t(width), 2);
  return jpg;
}

TEST(Pixmap, ImagesBeyondTheSideLimitOrTheirFileAreRefusedAndTruncationIsAnError) {
  Ref<TPixmap> flat = CreatePixmap(1000, 1000, PF_RGB888);
  flat->ClearPixels(int(0xFF000000));
  const std::string flatPng = Encoded(flat.get(), true), flatJpg = Encoded(flat.get(), false);
  Ref<TPixmap> card = CreatePixmap(64, 64, PF_RGB888);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) card->WritePixel(x, y, int(0xFF000000u | uint32_t(x * 4) << 16 | uint32_t(y * 4)));
  const std::string cardPng = Encoded(card.get(), true), cardJpg = Encoded(card.get(), false);
  const struct {
    const char* name;
    std::string bytes;
    // The expected width: 16384 a side is accepted and 16385 refused, and an image whose data ends
    // before its claimed size is refused too, never loaded in part.
    int width;  // 0: refused
  } cases[] = {
      {"40-byte TGA claiming 17142 x 28673", TgaClaiming(17142, 28673, 2, 22), 0},
      {"TGA of 16385 x 1 with all its data", TgaClaiming(16385, 1, 2, 16385 * 4), 0},
      {"TGA of 16384 x 1 with all its data", TgaClaiming(16384, 1, 2, 16384 * 4), 16384},
      {"TGA claiming more than its data", TgaClaiming(100, 100, 2, 100 * 99 * 4), 0},
      {"run-length TGA claiming 1000 x 1000 in 100 bytes", TgaClaiming(1000, 1000, 10, 100), 0},
      {"BMP claiming 10000 x 10000", BmpClaiming(10000, 10000, 64), 0},
      {"BMP rows stored top-down, claiming more than its data", BmpClaiming(100, -100, 300 * 99), 0},
      {"69-byte PNG claiming 2^31 - 1 per side", PngClaiming(0x7FFFFFFF, 0x7FFFFFFF), 0},
      {"PNG claiming 16385 x 1", PngClaiming(16385, 1), 0},
      {"PNG claiming 4000 x 4000 in a few bytes", PngClaiming(4000, 4000), 0},
      {"flat 1000 x 1000 PNG", flatPng, 1000},
      {"truncated PNG", cardPng.substr(0, cardPng.size() * 3 / 4), 0},
      {"JPEG claiming 65000 x 65000", JpegClaiming(65000, 65000), 0},
      {"JPEG claiming 16000 x 16000 in a few bytes", JpegClaiming(16000, 16000), 0},
      {"flat 1000 x 1000 JPEG", flatJpg, 1000},
      {"truncated JPEG", cardJpg.substr(0, cardJpg.size() * 3 / 4), 0},
      {"whole JPEG", cardJpg, 64},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Ref<TPixmap> p = LoadPixmapFromMemory(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size());
    // A refused image loads as null and is counted as width 0.
    EXPECT_EQ(p ? p->width : 0, c.width);
  }
}

// An image followed by zeros (a hole in a sparse file) is read to its own end and gives
// the image; data that begins no image is refused after its first bytes. Reading the
// whole of each file would take 64 MiB.
TEST(Pixmap, AFileIsReadNoFurtherThanItsImage) {
  test::TempDir dir;
  Ref<TPixmap> card = Card(PF_RGB888);
  Ref<TPixmap> wide = CreatePixmap(300, 200, PF_RGB888);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x) wide->WritePixel(x, y, int(0xFF000000u | uint32_t(x * 7 + y * 3) * 0x10101u));
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"card.png", Encoded(card.get(), true)},
      {"wide.png", Encoded(wide.get(), true)},
      {"card.jpg", Encoded(card.get(), false)},
      {"wide.jpg", Encoded(wide.get(), false)},
      {"card.bmp", CardBmp()},
      {"card.tga", CardTga()},
      {"runs.tga", CardTga(true)},
      {"zeros.png", ""},
      {"text.png", "not an image at all"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / c.name;
    // Writes the bytes and then a zero tail of 64 MiB, so a loader that reads the whole file is
    // caught by the byte count.
    test::WriteWithZeroTail(path, c.bytes, int64_t{64} << 20);
    // The same bytes loaded from memory, without the tail, give the result the file load must
    // match.
    Ref<TPixmap> alone = LoadPixmapFromMemory(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size());
    Ref<TPixmap> p;
    const test::ReadCost cost = test::MeasureRead(path, std::chrono::seconds(20), [&] { p = LoadPixmap(path); });
    // 64 KiB of slack allow reading ahead in blocks past the image's own end.
    EXPECT_LE(cost.bytesRead, int64_t(c.bytes.size()) + 65536);
    ASSERT_EQ(bool(p), bool(alone));
    if (!p) continue;
    ASSERT_EQ(p->width, alone->width);
    ASSERT_EQ(p->height, alone->height);
    for (int y = 0; y < p->height; ++y)
      for (int x = 0; x < p->width; ++x) ASSERT_EQ(p->ReadPixel(x, y), alone->ReadPixel(x, y)) << x << "," << y;
  }
}

}  // namespace
}  // namespace gh
