#pragma once
// Images in memory. A pixmap has a width, a height, a pixel format and a pitch (bytes
// from one row to the next). Pixels are read and written as 32-bit ARGB values
// (alpha in bits 24-31, red 16-23, green 8-15, blue 0-7); formats without alpha read
// as alpha 255, and A8 reads as white with its alpha.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/object.h"

namespace gh {

class TStream;

enum PixelFormat {
  PF_I8 = 1,
  PF_A8 = 2,
  PF_BGR888 = 3,
  PF_RGB888 = 4,
  PF_BGRA8888 = 5,
  PF_RGBA8888 = 6,
};

// Bytes per pixel of a format; 0 for an unknown format.
int BytesPerPixel(int format);

class TPixmap : public Object {
  GH_OBJECT(TPixmap, Object)

public:
  TPixmap() = default;

  // A new pixmap of zero bytes whose rows are aligned to align bytes (1, 2, 4, 8...).
  // Raises the runtime error for a negative size or an unknown format.
  static Ref<TPixmap> Create(int width, int height, int format, int align = 4);

  unsigned char* PixelPtr(int x, int y) { return pixels + int64_t(y) * pitch + int64_t(x) * BytesPerPixel(format); }

  // Out-of-range coordinates raise the runtime error.
  int ReadPixel(int x, int y) const;
  void WritePixel(int x, int y, int argb);
  void ClearPixels(int argb);

  // A new pixmap in another format (a copy when the format is the same).
  Ref<TPixmap> Convert(int format) const;
  Ref<TPixmap> Copy() const;
  // A new pixmap with the rows in reverse order.
  Ref<TPixmap> YFlip() const;

  int width = 0;
  int height = 0;
  int pitch = 0;
  int format = 0;
  unsigned char* pixels = nullptr;

private:
  std::vector<unsigned char> storage_;
};

// The free-function forms the engine's code uses.
Ref<TPixmap> CreatePixmap(int width, int height, int format, int align = 4);
Ref<TPixmap> ConvertPixmap(TPixmap* pixmap, int format);
Ref<TPixmap> YFlipPixmap(TPixmap* pixmap);

// Converts one pixel between ARGB and a format's bytes.
int PixelToARGB(const unsigned char* p, int format);
void ARGBToPixel(int argb, unsigned char* p, int format);

// Loads an image from a path (any stream protocol) or an open stream, trying the BMP,
// TGA, PNG and JPEG readers in that order. Grey images load as I8, colour images as
// RGB888, images with alpha as RGBA8888. Null when no reader accepts the data. A stream
// is read no further than the image file's own end (platform/image_extent.h), and not
// past its first bytes when they begin no image. An image with a side longer than
// kMaxPixmapSide is refused.
inline constexpr int64_t kMaxPixmapSide = 16384;
Ref<TPixmap> LoadPixmap(const std::string& url);
Ref<TPixmap> LoadPixmap(TStream* stream);
Ref<TPixmap> LoadPixmapFromMemory(const unsigned char* data, size_t size);

// PNG (compression 0-9) and JPEG (quality 1-100) writers; 1 when written, 0 when the
// path cannot be opened for writing or encoding fails.
int SavePixmapPNG(TPixmap* pixmap, const std::string& url, int compression = 5);
int SavePixmapJPG(TPixmap* pixmap, const std::string& url, int quality = 75);
int SavePixmapPNG(TPixmap* pixmap, TStream* stream, int compression = 5);
int SavePixmapJPG(TPixmap* pixmap, TStream* stream, int quality = 75);

}  // namespace gh
