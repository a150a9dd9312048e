/*
 * Turns a pixmap into DDS file bytes. EncodeDDS converts the source to RGBA8888 and lays out a
 * 128-byte header and every level's offset by the rounded chain. It then makes each level by
 * down-sampling the one before, optionally faded toward its average colour. Each level is written
 * as BGR(A) rows or as 4 x 4 blocks through the block encoders. Texel and PutTexel move ARGB
 * values, going straight to memory for RGBA8888 and through the pixmap otherwise, and SaveDDS
 * passes the encoded bytes to the file layer.
 */
#include "assets/dds_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "assets/image_writers.h"
#include "platform/pixmap.h"

namespace gh {

namespace {

constexpr uint32_t kMagic = 0x20534444;  // "DDS "

// Channels of a 32-bit ARGB value, with alpha in the top byte. Sum is the brightness the block
// encoder orders colours by, from 0 to 765.
inline int Red(uint32_t c) { return int((c >> 16) & 255); }
inline int Green(uint32_t c) { return int((c >> 8) & 255); }
inline int Blue(uint32_t c) { return int(c & 255); }
inline int Alpha(uint32_t c) { return int(c >> 24); }
inline int Sum(uint32_t c) { return Red(c) + Green(c) + Blue(c); }

// A pixel as ARGB; RGBA8888 (every level the writer makes) is read directly.
inline uint32_t Texel(const TPixmap* p, int x, int y) {
  if (p->format == PF_RGBA8888) {
    const unsigned char* s = p->pixels + int64_t(y) * p->pitch + int64_t(x) * 4;
    // Memory holds the bytes as R, G, B, A, and they are rearranged into ARGB.
    return uint32_t(s[3]) << 24 | uint32_t(s[0]) << 16 | uint32_t(s[1]) << 8 | s[2];
  }
  return uint32_t(p->ReadPixel(x, y));
}

inline void PutTexel(TPixmap* p, int x, int y, uint32_t argb) {
  if (p->format == PF_RGBA8888) {
    unsigned char* d = p->pixels + int64_t(y) * p->pitch + int64_t(x) * 4;
    d[0] = uint8_t(argb >> 16), d[1] = uint8_t(argb >> 8), d[2] = uint8_t(argb), d[3] = uint8_t(argb >> 24);
    return;
  }
  p->WritePixel(x, y, int(argb));
}

// Writes v little-endian starting at byte at, so out must already hold at + 4 bytes.
inline void Put32(std::string& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = char((v >> (8 * i)) & 255);
}

inline int Clamp255(int64_t v) { return int(std::clamp<int64_t>(v, 0, 255)); }

// Clamps to the edge or wraps around, and size must be at least 1. Wrapping -1 in a size of 8: -1
// % 8 is -1, plus 8 gives 7.
int Wrap(int v, int size, bool clamp) {
  if (clamp) return std::clamp(v, 0, size - 1);
  v %= size;
  return v < 0 ? v + size : v;
}

// The index of the palette entry nearest to value; a tie keeps the lower index.
int Nearest(const int* palette, int count, int value) {
  int best = 0, bestDistance = std::abs(palette[0] - value);
  for (int i = 1; i < count; ++i) {
    int d = std::abs(palette[i] - value);
    if (d < bestDistance) best = i, bestDistance = d;
  }
  return best;
}

int64_t CeilDiv4(int v) { return (int64_t(v) + 3) / 4; }

}  // namespace

// Scales the channels to 5, 6 and 5 bits with rounding and packs red highest. Mid grey 128 gives
// 16, 32 and 16, which packs to 33808.
int ColorTo565(int argb) {
  const uint32_t c = uint32_t(argb);
  const int r5 = int(std::lround(Red(c) * 31 / 255.0));
  const int g6 = int(std::lround(Green(c) * 63 / 255.0));
  const int b5 = int(std::lround(Blue(c) * 31 / 255.0));
  return r5 * 2048 + g6 * 32 + b5;
}

int MaxChannel(int argb) { return std::max({Red(uint32_t(argb)), Green(uint32_t(argb)), Blue(uint32_t(argb))}); }
int ChannelSum(int argb) { return Sum(uint32_t(argb)); }
int AlphaOf(int argb) { return Alpha(uint32_t(argb)); }

int MakeARGB(int red, int green, int blue, int alpha) {
  return int(uint32_t(alpha & 255) << 24 | uint32_t(red & 255) << 16 | uint32_t(green & 255) << 8 |
             uint32_t(blue & 255));
}

// Only the first character of each string is used, and an empty string gives a zero byte.
int FourCC(const std::string& a, const std::string& b, const std::string& c, const std::string& d) {
  auto code = [](const std::string& s) { return s.empty() ? 0u : uint32_t(uint8_t(s[0])); };
  return int(code(a) | code(b) << 8 | code(c) << 16 | code(d) << 24);
}

int ReadPixelWrapped(TPixmap* pixmap, int x, int y, int flags) {
  return int(Texel(pixmap, Wrap(x, pixmap->width, flags & kDDSClampX), Wrap(y, pixmap->height, flags & kDDSClampY)));
}

// A 2 x 2 box filter whose right and lower neighbours wrap or clamp as the flags say. With alpha
// weighting, two opaque red and two transparent black pixels give opaque red. Without it, the same
// four give red 127 and alpha 127.
int DownsampleTexel(TPixmap* pixmap, int x, int y, int flags) {
  const uint32_t c[4] = {
      uint32_t(ReadPixelWrapped(pixmap, x, y, flags)), uint32_t(ReadPixelWrapped(pixmap, x + 1, y, flags)),
      uint32_t(ReadPixelWrapped(pixmap, x, y + 1, flags)), uint32_t(ReadPixelWrapped(pixmap, x + 1, y + 1, flags))};
  int64_t alphaSum = 0;
  int alphaMax = 0;
  for (uint32_t v : c) alphaSum += Alpha(v), alphaMax = std::max(alphaMax, Alpha(v));
  int64_t r = 0, g = 0, b = 0;
  // When all four alphas are 0 the weighted mean would divide by zero, so the plain mean is used.
  if ((flags & kDDSAlphaWeighted) && alphaSum != 0) {
    for (uint32_t v : c)
      r += int64_t(Red(v)) * Alpha(v), g += int64_t(Green(v)) * Alpha(v), b += int64_t(Blue(v)) * Alpha(v);
    return MakeARGB(Clamp255(r / alphaSum), Clamp255(g / alphaSum), Clamp255(b / alphaSum), alphaMax);
  }
  for (uint32_t v : c) r += Red(v), g += Green(v), b += Blue(v);
  return MakeARGB(Clamp255(r / 4), Clamp255(g / 4), Clamp255(b / 4), Clamp255(alphaSum / 4));
}

Ref<TPixmap> DownsamplePixmap(TPixmap* pixmap, int flags) {
  // Odd sides drop their last column or row: 5 x 1 gives 2 x 1 from source columns 0 to 3. The
  // second source row wraps or clamps back to row 0.
  const int w = std::max(1, pixmap->width / 2), h = std::max(1, pixmap->height / 2);
  Ref<TPixmap> out = CreatePixmap(w, h, pixmap->format);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) PutTexel(out.get(), i, j, uint32_t(DownsampleTexel(pixmap, 2 * i, 2 * j, flags)));
  return out;
}

int AverageColor(TPixmap* pixmap) {
  const int64_t n = int64_t(pixmap->width) * pixmap->height;
  // An empty pixmap averages to 0; otherwise each channel's mean is truncated.
  if (n <= 0) return 0;
  int64_t a = 0, r = 0, g = 0, b = 0;
  for (int y = 0; y < pixmap->height; ++y)
    for (int x = 0; x < pixmap->width; ++x) {
      const uint32_t c = Texel(pixmap, x, y);
      a += Alpha(c), r += Red(c), g += Green(c), b += Blue(c);
    }
  return MakeARGB(int(r / n), int(g / n), int(b / n), int(a / n));
}

Ref<TPixmap> FadeToAverage(TPixmap* pixmap, float t) {
  const uint32_t avg = uint32_t(AverageColor(pixmap));
  Ref<TPixmap> out = CreatePixmap(pixmap->width, pixmap->height, pixmap->format);
  // A linear blend in which t 0 keeps the pixel and t 1 gives the average.
  auto fade = [t](int channel, int average) {
    return Clamp255(int64_t(float(channel) * (1.0f - t) + float(average) * t));
  };
  for (int y = 0; y < pixmap->height; ++y)
    for (int x = 0; x < pixmap->width; ++x) {
      const uint32_t c = Texel(pixmap, x, y);
      PutTexel(out.get(), x, y,
               uint32_t(MakeARGB(fade(Red(c), Red(avg)), fade(Green(c), Green(avg)), fade(Blue(c), Blue(avg)),
                                 fade(Alpha(c), Alpha(avg)))));
    }
  return out;
}

void EncodeColorBlock(const uint32_t pixels[16], const bool inside[16], bool dxt1, uint8_t out[8]) {
  // The endpoints are the brightest and darkest pixels inside the image, found by channel sum;
  // pixels outside are ignored.
  uint32_t cmax = 0, cmin = 0xFFFFFFFFu;
  int maxSum = 0, minSum = 765;
  for (int i = 0; i < 16; ++i) {
    if (!inside[i]) continue;
    const int s = Sum(pixels[i]);
    if (s > maxSum) maxSum = s, cmax = pixels[i];
    if (s < minSum) minSum = s, cmin = pixels[i];
  }
  if (int32_t(cmin) > int32_t(cmax)) std::swap(cmin, cmax);
  // For DXT1 the two endpoints are swapped, which reverses the order they are stored in.
  if (dxt1) std::swap(cmin, cmax);
  const int c0 = ColorTo565(int(cmax)), c1 = ColorTo565(int(cmin));
  // Both 565 endpoints are stored little-endian in bytes 0 to 3.
  out[0] = uint8_t(c0), out[1] = uint8_t(c0 >> 8), out[2] = uint8_t(c1), out[3] = uint8_t(c1 >> 8);
  const int s0 = Sum(cmax), s1 = Sum(cmin);
  int palette[4];
  // Palette entries are brightness sums, not colours. With s0 600 and s1 300 they are 600, 300,
  // 500 and 400, and a pixel of sum 460 takes index 2.
  if (s0 > s1) {
    palette[0] = s0, palette[1] = s1, palette[2] = (2 * s0 + s1) / 3, palette[3] = (s0 + 2 * s1) / 3;
  } else {
    // Equal or reversed endpoints give the midpoint in slot 2.
    palette[0] = s0, palette[1] = s1, palette[2] = (s0 + s1) / 2, palette[3] = 48;
  }
  // When the two thirds-points are less than 8 apart, index 3 is folded into 2.
  const bool closeInterpolants = s0 > s1 && std::abs(palette[2] - palette[3]) < 8;
  for (int ty = 0; ty < 4; ++ty) {
    uint8_t row = 0;
    for (int tx = 0; tx < 4; ++tx) {
      const int i = ty * 4 + tx;
      int index;
      if (inside[i]) {
        index = Nearest(palette, 4, Sum(pixels[i]));
        if (closeInterpolants && index == 3) index = 2;
      } else {
        // Pixels outside the image take the index of the endpoint with the smaller sum, or 1 when
        // the sums are equal.
        index = s0 < s1 ? 0 : 1;
      }
      // Two bits per pixel, leftmost in the lowest bits, with one byte per row in bytes 4 to 7.
      row = uint8_t(row | index << (2 * tx));
    }
    out[4 + ty] = row;
  }
}

void EncodeExplicitAlphaBlock(const uint32_t pixels[16], const bool inside[16], uint8_t out[8]) {
  for (int ty = 0; ty < 4; ++ty) {
    uint32_t word = 0;
    for (int tx = 0; tx < 4; ++tx) {
      const int i = ty * 4 + tx;
      const int a = inside[i] ? Alpha(pixels[i]) : 0;
      // Alpha is scaled to 4 bits with rounding: 200 gives 12 and 255 gives 15, and pixels outside
      // count as 0. Each row is a 16-bit little-endian word with the leftmost pixel in the low
      // nibble.
      const int a4 = std::min(15, int(std::lround(a / 17.0)));
      word |= uint32_t(a4) << (4 * tx);
    }
    out[2 * size_t(ty)] = uint8_t(word), out[2 * size_t(ty) + 1] = uint8_t(word >> 8);
  }
}

void EncodeInterpolatedAlphaBlock(const uint32_t pixels[16], const bool inside[16], uint8_t out[8]) {
  int amax = 0, amin = 255;
  for (int i = 0; i < 16; ++i) {
    if (!inside[i]) continue;
    amax = std::max(amax, Alpha(pixels[i]));
    amin = std::min(amin, Alpha(pixels[i]));
  }
  out[0] = uint8_t(amax), out[1] = uint8_t(amin);
  int palette[8];
  palette[0] = amax, palette[1] = amin;
  // Distinct endpoints give six interpolants in sevenths: 210 and 140 give 200 and 190 in slots 2
  // and 3. Equal endpoints give four in fifths plus 0 and 255.
  if (amax > amin) {
    for (int k = 1; k <= 6; ++k) palette[1 + k] = ((7 - k) * amax + k * amin) / 7;
  } else {
    for (int k = 1; k <= 4; ++k) palette[1 + k] = ((5 - k) * amax + k * amin) / 5;
    palette[6] = 0, palette[7] = 255;
  }
  uint64_t bits = 0;
  for (int i = 0; i < 16; ++i) {
    const int a = inside[i] ? Alpha(pixels[i]) : 0;
    // Three bits per pixel, pixel 0 lowest, with the 48 bits stored little-endian in bytes 2 to 7.
    // Pixels outside take the entry nearest 0.
    bits |= uint64_t(Nearest(palette, 8, a)) << (3 * i);
  }
  for (int b = 0; b < 6; ++b) out[2 + b] = uint8_t(bits >> (8 * b));
}

std::string EncodeDDS(TPixmap* source, int format, int flags) {
  // Formats 2 and above carry alpha and DXT1 never does; format 0 keeps alpha only when the source
  // format has it.
  if (!source || source->width < 1 || source->height < 1 || format < 0 || format > 5) return {};
  const bool compressed = format != 0;
  const bool alpha = (format >= 2) || (format == 0 && (source->format == PF_A8 || source->format == PF_BGRA8888 ||
                                                       source->format == PF_RGBA8888));
  const int blockBytes = format == 1 ? 8 : 16;
  const int pixelBytes = alpha ? 4 : 3;
  // Every level is read as RGBA8888, and a source already in that format is used directly rather
  // than converted.
  Ref<TPixmap> level = source->format == PF_RGBA8888 ? Ref<TPixmap>(source) : ConvertPixmap(source, PF_RGBA8888);
  int width = level->width, height = level->height;

  // The chain length is log2 of the longer side rounded to the nearest whole number, plus one: 256
  // gives 9 levels and 5 gives 3.
  const int count = (flags & kDDSMipmaps) ? int(std::log(double(std::max(width, height))) / std::log(2.0) + 1.5) : 1;
  // The rounded chain: every level's place and size.
  const int roundedWidth = (width + 3) / 4 * 4, roundedHeight = (height + 3) / 4 * 4;
  std::vector<int64_t> offset(size_t(count) + 1), chainWidth(static_cast<size_t>(count)),
      chainHeight(static_cast<size_t>(count));
  offset[0] = 128;
  // Offsets follow the rounded chain. A 5 x 3 RGB source with mipmaps rounds to 8 x 4 and gets
  // levels of 8 x 4, 4 x 2 and 2 x 1, taking 96, 24 and 6 bytes, so the file is 254 bytes.
  for (int i = 0, w = roundedWidth, h = roundedHeight; i < count;
       ++i, w = std::max(1, w / 2), h = std::max(1, h / 2)) {
    chainWidth[size_t(i)] = w;
    chainHeight[size_t(i)] = h;
    const int64_t bytes = compressed ? CeilDiv4(w) * CeilDiv4(h) * blockBytes : int64_t(w) * h * pixelBytes;
    offset[size_t(i) + 1] = offset[size_t(i)] + bytes;
  }
  // The string starts zeroed, so the bytes around each level's real pixels stay 0.
  std::string out(static_cast<size_t>(offset.back()), '\0');

  // The fields sit where IDDSInfo places them after the magic: height at 12, width at 16, pitch or
  // linear size at 20, mip count at 28, pixel format from 76 and caps at 108.
  Put32(out, 0, kMagic);
  Put32(out, 4, 124);
  Put32(out, 8, compressed ? 0x81007 : 0x100F);
  Put32(out, 12, uint32_t(roundedHeight));
  Put32(out, 16, uint32_t(roundedWidth));
  Put32(out, 20,
        compressed ? uint32_t(std::max(1, roundedWidth / 4) * std::max(1, roundedHeight / 4) * blockBytes)
                   : uint32_t(roundedWidth * pixelBytes));
  Put32(out, 28, uint32_t(count));
  Put32(out, 76, 32);
  // The FourCC flag is set for compressed data; otherwise the flags mark RGB, plus alpha pixels
  // when there is alpha. The masks below match the B, G, R, A byte order written to each row.
  Put32(out, 80, compressed ? 4 : (alpha ? 0x41 : 0x40));
  // The FourCC is DXT followed by the format's digit.
  if (compressed) Put32(out, 84, uint32_t(FourCC("D", "X", "T", std::string(1, char('0' + format)))));
  Put32(out, 88, compressed ? 0 : (alpha ? 32 : 24));
  Put32(out, 92, 0x00FF0000);
  Put32(out, 96, 0x0000FF00);
  Put32(out, 100, 0x000000FF);
  Put32(out, 104, 0xFF000000u);
  Put32(out, 108, 0x1000);

  for (int i = 0; i < count; ++i) {
    if (i > 0) {
      // width and height track the real pixels, while chainWidth and chainHeight give the rounded
      // layout.
      width = std::max(1, width / 2);
      height = std::max(1, height / 2);
      level = DownsamplePixmap(level.get(), flags);
      // Fading starts at the fourth level with t = (i + 1) / count. With 9 levels, level 3 uses t
      // 4/9 and the last level becomes its average colour. Each faded level is also the source of
      // the next one.
      if ((flags & kDDSFade) && i + 1 >= 4) level = FadeToAverage(level.get(), float(i + 1) / float(count));
    }
    char* base = out.data() + offset[size_t(i)];
    if (!compressed) {
      // Rows sit at the pitch of the rounded width, with only the real width filled.
      const int64_t pitch = chainWidth[size_t(i)] * pixelBytes;
      for (int y = 0; y < height; ++y) {
        char* row = base + y * pitch;
        for (int x = 0; x < width; ++x) {
          const uint32_t c = Texel(level.get(), x, y);
          row[x * pixelBytes + 0] = char(Blue(c));
          row[x * pixelBytes + 1] = char(Green(c));
          row[x * pixelBytes + 2] = char(Red(c));
          if (alpha) row[x * pixelBytes + 3] = char(Alpha(c));
        }
      }
      continue;
    }
    const int64_t blocksPerRow = CeilDiv4(int(chainWidth[size_t(i)]));
    // Only blocks that cover real pixels are encoded, but block rows are still spaced by the
    // rounded chain's block count.
    for (int by = 0; by < CeilDiv4(height); ++by) {
      for (int bx = 0; bx < CeilDiv4(width); ++bx) {
        uint32_t pixels[16];
        bool inside[16];
        for (int ty = 0; ty < 4; ++ty)
          for (int tx = 0; tx < 4; ++tx) {
            const int x = bx * 4 + tx, y = by * 4 + ty, k = ty * 4 + tx;
            inside[k] = x < width && y < height;
            pixels[k] = inside[k] ? Texel(level.get(), x, y) : 0;
          }
        uint8_t* block = reinterpret_cast<uint8_t*>(base + (by * blocksPerRow + bx) * blockBytes);
        // DXT1 holds colour only. The other formats put an alpha block first and the colour block
        // at byte 8, with explicit alpha for formats 2 and 3 and interpolated alpha for 4 and 5.
        if (format == 1) {
          EncodeColorBlock(pixels, inside, true, block);
        } else {
          if (format <= 3)
            EncodeExplicitAlphaBlock(pixels, inside, block);
          else
            EncodeInterpolatedAlphaBlock(pixels, inside, block);
          EncodeColorBlock(pixels, inside, false, block + 8);
        }
      }
    }
  }
  return out;
}

int SaveDDS(TPixmap* pixmap, const std::string& path, int format, int flags) {
  const std::string bytes = EncodeDDS(pixmap, format, flags);
  // Returns 0 without writing when encoding gave nothing; otherwise returns the result of
  // WriteFileBytes.
  return bytes.empty() ? 0 : WriteFileBytes(path, bytes);
}

Ref<TPixmap> AlphaBleed(TPixmap* pixmap, int minAlpha) {
  Ref<TPixmap> out = pixmap->Copy();
  const int w = pixmap->width, h = pixmap->height;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t c = Texel(pixmap, x, y);
      if (Alpha(c) >= minAlpha) continue;
      // The search moves outward by distance, trying left, right, up and down in that order. It
      // reads the original, so bled colours do not spread further, and a pixel with no match on
      // its row or column keeps its colour.
      for (int d = 1; d < std::max(w, h); ++d) {
        const int candidates[4][2] = {{x - d, y}, {x + d, y}, {x, y - d}, {x, y + d}};
        bool found = false;
        for (const auto& p : candidates) {
          if (p[0] < 0 || p[0] >= w || p[1] < 0 || p[1] >= h) continue;
          const uint32_t n = Texel(pixmap, p[0], p[1]);
          if (Alpha(n) < minAlpha) continue;
          PutTexel(out.get(), x, y, (c & 0xFF000000u) | (n & 0x00FFFFFFu));
          found = true;
          break;
        }
        if (found) break;
      }
    }
  return out;
}

int AlphaToGrey(TPixmap* pixmap, int x, int y) {
  // Reads through ReadPixel, whatever the pixmap's format.
  const int a = AlphaOf(pixmap->ReadPixel(x, y));
  return MakeARGB(a, a, a, a);
}

}  // namespace gh
