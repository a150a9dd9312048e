/*
 * Implements pixel formats, per-pixel ARGB conversion and the pixmap operations built on them.
 * Create fixes the pitch and fills zeroed storage, and pixels points into that storage. Convert
 * sends each source pixel through ARGB into the target format, or copies rows when the formats
 * match. Copy and YFlip both start from Create. The free functions forward to the methods,
 * returning null for a null pixmap.
 */
#include "platform/pixmap.h"

#include <cstddef>
#include <cstring>
#include <string>

namespace gh {

int BytesPerPixel(int format) {
  switch (format) {
    case PF_I8:
    case PF_A8: return 1;
    case PF_BGR888:
    case PF_RGB888: return 3;
    case PF_BGRA8888:
    case PF_RGBA8888: return 4;
    default: return 0;
  }
}

int PixelToARGB(const unsigned char* p, int format) {
  uint32_t a = 255, r, g, b;
  switch (format) {
    case PF_I8: r = g = b = p[0]; break;
    case PF_A8:
      a = p[0];
      r = g = b = 255;
      break;
    case PF_BGR888: b = p[0], g = p[1], r = p[2]; break;
    case PF_RGB888: r = p[0], g = p[1], b = p[2]; break;
    case PF_BGRA8888: b = p[0], g = p[1], r = p[2], a = p[3]; break;
    case PF_RGBA8888: r = p[0], g = p[1], b = p[2], a = p[3]; break;
    default: return 0;
  }
  // Alpha fills the top byte, so any alpha of 128 or more gives a negative int: opaque red
  // 0xFFFF0000 reads as -65536.
  return static_cast<int>((a << 24) | (r << 16) | (g << 8) | b);
}

void ARGBToPixel(int argb, unsigned char* p, int format) {
  auto v = static_cast<uint32_t>(argb);
  unsigned char a = v >> 24, r = (v >> 16) & 255, g = (v >> 8) & 255, b = v & 255;
  switch (format) {
    // Grey is the truncated mean of the channels and alpha is dropped: pure red gives (255+0+0)/3
    // = 85.
    case PF_I8: p[0] = static_cast<unsigned char>((r + g + b) / 3); break;
    case PF_A8: p[0] = a; break;
    case PF_BGR888: p[0] = b, p[1] = g, p[2] = r; break;
    case PF_RGB888: p[0] = r, p[1] = g, p[2] = b; break;
    case PF_BGRA8888: p[0] = b, p[1] = g, p[2] = r, p[3] = a; break;
    case PF_RGBA8888: p[0] = r, p[1] = g, p[2] = b, p[3] = a; break;
    // An unknown format writes nothing.
    default: break;
  }
}

Ref<TPixmap> TPixmap::Create(int width, int height, int format, int align) {
  int bpp = BytesPerPixel(format);
  if (bpp == 0) RuntimeError("Unknown pixmap format " + std::to_string(format));
  if (width < 0 || height < 0) RuntimeError("Illegal pixmap size");
  if (align < 1) align = 1;
  Ref<TPixmap> p = New<TPixmap>();
  // The pitch is the row's bytes rounded up to a multiple of align: width 5 in RGB888 with align 4
  // gives 15 bytes, rounded up to (15+3)/4*4 = 16.
  int64_t pitch = (int64_t(width) * bpp + align - 1) / align * align;
  // The pitch must fit an int and the whole image 2^40 bytes.
  if (pitch > INT32_MAX || pitch * height > int64_t(1) << 40) RuntimeError("Illegal pixmap size");
  p->width = width;
  p->height = height;
  p->format = format;
  p->pitch = int(pitch);
  // pixels points into storage_, so any reassignment of storage_ would leave it dangling.
  p->storage_.assign(size_t(pitch * height), 0);
  p->pixels = p->storage_.data();
  return p;
}

int TPixmap::ReadPixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) RuntimeError("Pixel coordinates out of range");
  return PixelToARGB(pixels + int64_t(y) * pitch + int64_t(x) * BytesPerPixel(format), format);
}

void TPixmap::WritePixel(int x, int y, int argb) {
  if (x < 0 || y < 0 || x >= width || y >= height) RuntimeError("Pixel coordinates out of range");
  ARGBToPixel(argb, PixelPtr(x, y), format);
}

void TPixmap::ClearPixels(int argb) {
  // Four bytes hold one pixel of the widest format.
  unsigned char px[4];
  ARGBToPixel(argb, px, format);
  int bpp = BytesPerPixel(format);
  for (int y = 0; y < height; ++y) {
    unsigned char* row = pixels + int64_t(y) * pitch;
    // Only width times bpp bytes per row are set; alignment padding stays as it was.
    for (int x = 0; x < width; ++x) std::memcpy(row + std::ptrdiff_t(x) * bpp, px, size_t(bpp));
  }
}

Ref<TPixmap> TPixmap::Convert(int newFormat) const {
  // Create uses the default 4-byte alignment, so out's pitch may differ from the source's; each
  // row is therefore addressed with its own pitch.
  Ref<TPixmap> out = Create(width, height, newFormat);
  int from = BytesPerPixel(format), to = BytesPerPixel(newFormat);
  for (int y = 0; y < height; ++y) {
    const unsigned char* src = pixels + int64_t(y) * pitch;
    unsigned char* dst = out->pixels + int64_t(y) * out->pitch;
    if (newFormat == format) {
      // Same format: the row's pixel bytes are copied, without padding.
      std::memcpy(dst, src, size_t(width) * size_t(from));
      continue;
    }
    for (int x = 0; x < width; ++x)
      ARGBToPixel(PixelToARGB(src + std::ptrdiff_t(x) * from, format), dst + std::ptrdiff_t(x) * to, newFormat);
  }
  return out;
}

Ref<TPixmap> TPixmap::Copy() const { return Convert(format); }

Ref<TPixmap> TPixmap::YFlip() const {
  Ref<TPixmap> out = Create(width, height, format);
  size_t rowBytes = size_t(width) * size_t(BytesPerPixel(format));
  for (int y = 0; y < height; ++y) {
    // Row y lands at height-1-y: with height 3, row 0 becomes row 2.
    std::memcpy(out->pixels + int64_t(height - 1 - y) * out->pitch, pixels + int64_t(y) * pitch, rowBytes);
  }
  return out;
}

Ref<TPixmap> CreatePixmap(int width, int height, int format, int align) {
  return TPixmap::Create(width, height, format, align);
}

Ref<TPixmap> ConvertPixmap(TPixmap* pixmap, int format) { return pixmap ? pixmap->Convert(format) : nullptr; }

Ref<TPixmap> YFlipPixmap(TPixmap* pixmap) { return pixmap ? pixmap->YFlip() : nullptr; }

}  // namespace gh
