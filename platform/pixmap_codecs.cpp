// Image readers and writers behind LoadPixmap and SavePixmapPNG/JPG. libpng and
// libjpeg report errors with longjmp, so the functions that call them keep only plain
// pointers and a Ref that is not changed after setjmp.
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include "platform/image_extent.h"
#include "platform/pixmap.h"
#include "platform/stream.h"
#include "platform/stream_factory.h"

// stb_image, restricted to the two formats it reads for us.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_FAILURE_USERMSG
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#endif
#include <stb_image.h>
#pragma GCC diagnostic pop

namespace gh {

namespace {

// --- limits ----------------------------------------------------------------------
// A header may claim any size. Before anything is allocated, an image is refused when
// a side exceeds kMaxPixmapSide or when the file is too small to hold its pixels: the data
// a reader would decode is bounded by the file's size times the best ratio its
// encoding can reach.

// Deflate expands at most 1032 times; one run-length packet of a TGA (a count byte and
// one pixel) stands for up to 128 pixels; a JPEG needs at least one bit for each 8 x 8
// block (1024 leaves room for the chroma blocks of subsampled images).
constexpr int64_t kDeflateRatio = 1032;
constexpr int64_t kTgaRunPixels = 128;
constexpr int64_t kJpegPixelsPerByte = 1024;

bool SidesAllowed(int64_t width, int64_t height) {
  return width > 0 && height > 0 && width <= kMaxPixmapSide && height <= kMaxPixmapSide;
}

uint32_t Little16(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t Little32(const unsigned char* p) { return Little16(p) | Little16(p + 2) << 16; }
uint32_t Big32(const unsigned char* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// The header of a TGA or BMP that stb_image would accept, checked against the file.
bool StbSizeAllowed(const unsigned char* data, size_t size) {
  const int64_t bytes = int64_t(size);
  if (size < 18) return false;  // shorter than any header: stb would read zeros past the end
  if (data[0] == 'B' && data[1] == 'M') {
    if (size < 30) return false;
    int64_t width = int32_t(Little32(data + 18));
    int64_t height = int32_t(Little32(data + 22));
    if (height < 0) height = -height;  // rows stored top-down
    int64_t bits = Little16(data + 28);
    int64_t rowBytes = (width * bits + 31) / 32 * 4;
    return SidesAllowed(width, height) && rowBytes * height <= bytes;
  }
  int type = data[2];
  int64_t width = Little16(data + 12), height = Little16(data + 14);
  int64_t pixelBytes = std::max<int64_t>((data[16] + 7) / 8, 1);
  int64_t pixels = width * height;
  int64_t dataBytes = bytes - 18;
  if (!SidesAllowed(width, height)) return false;
  if (type >= 9) return (pixels + kTgaRunPixels - 1) / kTgaRunPixels * (1 + pixelBytes) <= dataBytes;
  return pixels * pixelBytes <= dataBytes;
}

// --- BMP and TGA ---------------------------------------------------------------

Ref<TPixmap> ReadWithStb(const unsigned char* data, size_t size) {
  if (size > size_t(INT32_MAX)) return nullptr;
  if (!StbSizeAllowed(data, size)) return nullptr;
  int w = 0, h = 0, channels = 0;
  unsigned char* img = stbi_load_from_memory(data, int(size), &w, &h, &channels, 0);
  if (!img) return nullptr;
  int format = channels == 1 ? PF_I8 : channels == 3 ? PF_RGB888 : PF_RGBA8888;
  Ref<TPixmap> p = TPixmap::Create(w, h, format);
  for (int y = 0; y < h; ++y) {
    const unsigned char* src = img + size_t(y) * size_t(w) * size_t(channels);
    unsigned char* dst = p->PixelPtr(0, y);
    if (channels == 2) {  // grey and alpha
      for (size_t x = 0; x < size_t(w); ++x) {
        dst[4 * x] = dst[4 * x + 1] = dst[4 * x + 2] = src[2 * x];
        dst[4 * x + 3] = src[2 * x + 1];
      }
    } else {
      std::memcpy(dst, src, size_t(w) * size_t(channels));
    }
  }
  stbi_image_free(img);
  return p;
}

// --- PNG -------------------------------------------------------------------------

// The first chunk of a PNG is its header: the size, bit depth and colour type. The
// filtered rows (a filter byte and the packed samples each) must fit in what the
// file's deflate data can expand to.
bool PngSizeAllowed(const unsigned char* data, size_t size) {
  if (size < 33) return false;
  int64_t width = Big32(data + 16), height = Big32(data + 20);
  int64_t depth = data[24];
  static const int kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
  int64_t channels = data[25] < 7 ? kChannels[data[25]] : 0;
  if (!SidesAllowed(width, height) || channels == 0) return false;
  int64_t rowBytes = 1 + (width * channels * depth + 7) / 8;
  return rowBytes * height <= int64_t(size) * kDeflateRatio;
}

Ref<TPixmap> ReadPng(const unsigned char* data, size_t size) {
  if (size < 8 || png_sig_cmp(data, 0, 8) != 0) return nullptr;
  if (!PngSizeAllowed(data, size)) return nullptr;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, size)) return nullptr;
  bool alpha = image.format & PNG_FORMAT_FLAG_ALPHA;
  bool colour = image.format & PNG_FORMAT_FLAG_COLOR;
  int format;
  if (alpha) {
    image.format = PNG_FORMAT_RGBA;
    format = PF_RGBA8888;
  } else if (colour) {
    image.format = PNG_FORMAT_RGB;
    format = PF_RGB888;
  } else {
    image.format = PNG_FORMAT_GRAY;
    format = PF_I8;
  }
  Ref<TPixmap> p = TPixmap::Create(int(image.width), int(image.height), format);
  if (!png_image_finish_read(&image, nullptr, p->pixels, p->pitch, nullptr)) {
    png_image_free(&image);
    return nullptr;
  }
  return p;
}

void PngWrite(png_structp png, png_bytep data, size_t length) {
  auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void PngFlush(png_structp) {}

// source is I8, RGB888 or RGBA8888.
bool EncodePng(TPixmap* source, int compression, std::vector<unsigned char>& out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  int colourType = source->format == PF_I8       ? PNG_COLOR_TYPE_GRAY
                   : source->format == PF_RGB888 ? PNG_COLOR_TYPE_RGB
                                                 : PNG_COLOR_TYPE_RGB_ALPHA;
  png_set_write_fn(png, &out, PngWrite, PngFlush);
  png_set_compression_level(png, compression < 0 ? 0 : (compression > 9 ? 9 : compression));
  png_set_IHDR(png, info, png_uint_32(source->width), png_uint_32(source->height), 8, colourType, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < source->height; ++y) png_write_row(png, source->PixelPtr(0, y));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// --- JPEG ------------------------------------------------------------------------

struct JpegError {
  jpeg_error_mgr manager;
  jmp_buf jump;
};

void JpegErrorExit(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }
void JpegQuiet(j_common_ptr) {}
// Data that ends early is a warning to libjpeg, which goes on with grey blocks: here it
// is an error. Other warnings stay quiet.
void JpegWarning(j_common_ptr info, int level) {
  if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) JpegErrorExit(info);
}

// Decodes into out (the caller's Ref, so longjmp leaves no local in doubt).
bool DecodeJpeg(const unsigned char* data, size_t size, Ref<TPixmap>& out) {
  jpeg_decompress_struct info;
  JpegError error;
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = JpegErrorExit;
  error.manager.output_message = JpegQuiet;
  error.manager.emit_message = JpegWarning;
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  jpeg_read_header(&info, TRUE);
  if (!SidesAllowed(info.image_width, info.image_height) ||
      int64_t(info.image_width) * info.image_height > int64_t(size) * kJpegPixelsPerByte) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  bool grey = info.jpeg_color_space == JCS_GRAYSCALE;
  info.out_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_start_decompress(&info);
  if (!SidesAllowed(info.output_width, info.output_height) || info.output_components != (grey ? 1 : 3)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  out = TPixmap::Create(int(info.output_width), int(info.output_height), grey ? PF_I8 : PF_RGB888);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = out->PixelPtr(0, int(info.output_scanline));
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

Ref<TPixmap> ReadJpeg(const unsigned char* data, size_t size) {
  if (size < 3 || data[0] != 0xFF || data[1] != 0xD8 || size > 0xFFFFFFFFu) return nullptr;
  Ref<TPixmap> p;
  if (!DecodeJpeg(data, size, p)) return nullptr;
  return p;
}

// source is I8 or RGB888. out is allocated by libjpeg and freed by the caller.
bool EncodeJpeg(TPixmap* source, int quality, unsigned char** out, unsigned long* outSize) {
  jpeg_compress_struct info;
  JpegError error;
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = JpegErrorExit;
  error.manager.output_message = JpegQuiet;
  if (setjmp(error.jump)) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, out, outSize);
  info.image_width = JDIMENSION(source->width);
  info.image_height = JDIMENSION(source->height);
  info.input_components = source->format == PF_I8 ? 1 : 3;
  info.in_color_space = source->format == PF_I8 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality < 1 ? 1 : (quality > 100 ? 100 : quality), TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = source->PixelPtr(0, int(info.next_scanline));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

bool HasAlpha(int format) { return format == PF_A8 || format == PF_BGRA8888 || format == PF_RGBA8888; }

}  // namespace

Ref<TPixmap> LoadPixmapFromMemory(const unsigned char* data, size_t size) {
  if (!data || size == 0) return nullptr;
  if (Ref<TPixmap> p = ReadWithStb(data, size)) return p;
  if (Ref<TPixmap> p = ReadPng(data, size)) return p;
  return ReadJpeg(data, size);
}

Ref<TPixmap> LoadPixmap(TStream* stream) {
  if (!stream) return nullptr;
  std::vector<unsigned char> bytes;
  if (!ReadImageFile(stream, bytes)) return nullptr;
  return LoadPixmapFromMemory(bytes.data(), bytes.size());
}

Ref<TPixmap> LoadPixmap(const std::string& url) {
  Ref<TStream> stream = ReadStream(url);
  if (!stream) return nullptr;
  Ref<TPixmap> p = LoadPixmap(stream.get());
  stream->Close();
  return p;
}

int SavePixmapPNG(TPixmap* pixmap, TStream* stream, int compression) {
  if (!pixmap || !stream) return 0;
  int format = pixmap->format == PF_I8 ? PF_I8 : HasAlpha(pixmap->format) ? PF_RGBA8888 : PF_RGB888;
  Ref<TPixmap> source = pixmap->format == format ? Ref<TPixmap>(pixmap) : pixmap->Convert(format);
  std::vector<unsigned char> bytes;
  if (!EncodePng(source.get(), compression, bytes)) return 0;
  stream->WriteBytes(bytes.data(), int64_t(bytes.size()));
  return 1;
}

int SavePixmapJPG(TPixmap* pixmap, TStream* stream, int quality) {
  if (!pixmap || !stream) return 0;
  int format = pixmap->format == PF_I8 ? PF_I8 : PF_RGB888;
  Ref<TPixmap> source = pixmap->format == format ? Ref<TPixmap>(pixmap) : pixmap->Convert(format);
  unsigned char* bytes = nullptr;
  unsigned long size = 0;
  bool ok = EncodeJpeg(source.get(), quality, &bytes, &size);
  if (ok) {
    try {
      stream->WriteBytes(bytes, int64_t(size));
    } catch (...) {
      std::free(bytes);
      throw;
    }
  }
  std::free(bytes);
  return ok ? 1 : 0;
}

namespace {
template <class Writer>
int SaveToUrl(TPixmap* pixmap, const std::string& url, int setting, Writer writer) {
  if (!pixmap) return 0;
  Ref<TStream> stream = WriteStream(url);
  if (!stream) return 0;
  int result = 0;
  try {
    result = writer(pixmap, stream.get(), setting);
  } catch (const EngineError&) {
    result = 0;
  }
  // Buffered bytes that never reach the file fail the save too.
  if (stream->Close() != 0) result = 0;
  return result;
}
}  // namespace

int SavePixmapPNG(TPixmap* pixmap, const std::string& url, int compression) {
  return SaveToUrl(pixmap, url, compression, [](TPixmap* p, TStream* s, int c) { return SavePixmapPNG(p, s, c); });
}

int SavePixmapJPG(TPixmap* pixmap, const std::string& url, int quality) {
  return SaveToUrl(pixmap, url, quality, [](TPixmap* p, TStream* s, int q) { return SavePixmapJPG(p, s, q); });
}

}  // namespace gh
