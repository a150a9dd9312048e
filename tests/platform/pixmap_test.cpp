#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/memory_stream.h"
#include "platform/pixmap.h"
#include "platform/stream_factory.h"
#include "support/temp_dir.h"

namespace gh {
namespace {

// A 3 x 2 test card: red, green, blue / white, black, half-transparent grey.
const int kCard[2][3] = {{int(0xFFFF0000), int(0xFF00FF00), int(0xFF0000FF)},
                         {int(0xFFFFFFFF), int(0xFF000000), int(0x80808080)}};

Ref<TPixmap> Card(int format) {
  Ref<TPixmap> p = CreatePixmap(3, 2, format);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) p->WritePixel(x, y, kCard[y][x]);
  return p;
}

void AppendLE(std::string& s, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s.push_back(char((v >> (8 * i)) & 255));
}

TEST(Pixmap, FormatsStoreAndReadPixelsAsARGB) {
  struct Case {
    int format;
    int bpp;
    int pitch;  // 3 pixels, rows aligned to 4 bytes
    int expectedBlue;
    int expectedTranslucent;
  } cases[] = {
      {PF_I8, 1, 4, int(0xFF555555), int(0xFF808080)},
      {PF_A8, 1, 4, int(0xFFFFFFFF), int(0x80FFFFFF)},
      {PF_BGR888, 3, 12, int(0xFF0000FF), int(0xFF808080)},
      {PF_RGB888, 3, 12, int(0xFF0000FF), int(0xFF808080)},
      {PF_BGRA8888, 4, 12, int(0xFF0000FF), int(0x80808080)},
      {PF_RGBA8888, 4, 12, int(0xFF0000FF), int(0x80808080)},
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
  EXPECT_EQ(bgra->PixelPtr(0, 0)[2], 0xFF);  // red is the third byte
  Ref<TPixmap> rgb = Card(PF_RGB888);
  EXPECT_EQ(rgb->PixelPtr(0, 0)[0], 0xFF);
  EXPECT_THROW(rgb->ReadPixel(3, 0), EngineError);
  EXPECT_THROW(rgb->WritePixel(0, -1, 0), EngineError);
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
  EXPECT_EQ(SavePixmapPNG(flat.get(), dir / "nofolder/x.png"), 0);
}

TEST(Pixmap, BmpAndTgaWrittenByHandRead) {
  // 24-bit BMP, rows bottom-up, each padded to 4 bytes.
  std::string bmp = "BM";
  AppendLE(bmp, 54 + 24, 4);
  AppendLE(bmp, 0, 4);
  AppendLE(bmp, 54, 4);
  AppendLE(bmp, 40, 4);
  AppendLE(bmp, 3, 4);
  AppendLE(bmp, 2, 4);
  AppendLE(bmp, 1, 2);
  AppendLE(bmp, 24, 2);
  for (uint32_t v : {0u, 24u, 2835u, 2835u, 0u, 0u}) AppendLE(bmp, v, 4);
  for (int y = 1; y >= 0; --y) {
    for (int x = 0; x < 3; ++x) AppendLE(bmp, uint32_t(kCard[y][x]) & 0xFFFFFF, 3);  // B G R
    AppendLE(bmp, 0, 3);
  }
  // 32-bit TGA, origin bottom-left.
  std::string tga;
  for (int b : {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0}) tga.push_back(char(b));
  AppendLE(tga, 3, 2);
  AppendLE(tga, 2, 2);
  tga.push_back(char(32));
  tga.push_back(char(8));
  for (int y = 1; y >= 0; --y)
    for (int x = 0; x < 3; ++x) AppendLE(tga, uint32_t(kCard[y][x]), 4);  // B G R A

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
  std::string pngBytes(reinterpret_cast<char*>(png->Bank()->Buf()), size_t(png->Size()));
  std::string jpgBytes(reinterpret_cast<char*>(jpg->Bank()->Buf()), size_t(jpg->Size()));
  for (std::string bytes : {std::string("not an image at all"), pngBytes.substr(0, pngBytes.size() / 2),
                            jpgBytes.substr(0, 20), std::string()}) {
    EXPECT_FALSE(LoadPixmap(dir.Write("bad.img", bytes)));
  }
  EXPECT_FALSE(LoadPixmap(dir / "missing.png"));
  png->Seek(0);
  EXPECT_TRUE(LoadPixmap(png.get()));  // from an open stream
}

}  // namespace
}  // namespace gh
