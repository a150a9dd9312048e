/*
 * Turns a pixmap into the bytes of a BMP or TGA file and writes them to a path through the stream
 * layer. Each Save function refuses a null pixmap, encodes the whole image into one string in
 * memory, then hands it to WriteFileBytes, which answers 0 when the path cannot be opened, the
 * write raises an engine error, or closing reports a failure.
 */
#include "assets/image_writers.h"

#include <cstdint>

#include "platform/pixmap.h"
#include "platform/stream_factory.h"

namespace gh {

namespace {

// Little-endian, low byte first: 0x1234 puts 0x34 then 0x12.
void Put16(std::string& out, uint32_t v) {
  out.push_back(char(v & 255));
  out.push_back(char((v >> 8) & 255));
}

void Put32(std::string& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

}  // namespace

int WriteFileBytes(const std::string& path, const std::string& bytes) {
  Ref<TStream> stream = WriteStream(path);
  if (!stream) return 0;
  int ok = 1;
  try {
    // A failed write only marks the result; the stream is still closed below.
    stream->WriteBytes(bytes.data(), int64_t(bytes.size()));
  } catch (const EngineError&) {
    ok = 0;
  }
  // Buffered bytes that never reach the file fail the save too.
  if (stream->Close() != 0) ok = 0;
  return ok;
}

std::string EncodeBMP(TPixmap* pixmap) {
  const int w = pixmap->width, h = pixmap->height;
  // Three bytes per pixel, rounded up to a multiple of 4: a width of 5 gives 15, then (15 + 3) / 4
  // * 4 = 16. The 64-bit product keeps a large width from overflowing before the division.
  const uint32_t rowSize = uint32_t((int64_t(w) * 3 + 3) / 4 * 4);
  const uint32_t dataSize = rowSize * uint32_t(h);
  std::string out;
  out.reserve(54 + dataSize);
  out += "BM";
  // File size: the 14-byte file header and the 40-byte info header make the 54, followed by the
  // pixel data.
  Put32(out, dataSize + 54);
  Put32(out, 0);
  Put32(out, 54);
  Put32(out, 40);
  Put32(out, uint32_t(w));
  // A positive height marks the rows as stored bottom-up, which is why the loop below starts at
  // row h - 1.
  Put32(out, uint32_t(h));
  Put16(out, 1);
  Put16(out, 24);
  Put32(out, 0);
  Put32(out, dataSize);
  Put32(out, 2834);
  Put32(out, 2834);
  Put32(out, 0);
  Put32(out, 0);
  // One buffer reused for every row; only the first 3 * w bytes are overwritten, so the padding
  // stays zero.
  std::string row(rowSize, '\0');
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < w; ++x)
      ARGBToPixel(pixmap->ReadPixel(x, y), reinterpret_cast<unsigned char*>(row.data()) + 3 * size_t(x), PF_BGR888);
    out += row;
  }
  return out;
}

std::string EncodeTGA(TPixmap* source) {
  // The Ref holds either the caller's pixmap or the converted copy, so the copy lives until the
  // function returns.
  Ref<TPixmap> pixmap = source->format == PF_RGB888 ? Ref<TPixmap>(source) : ConvertPixmap(source, PF_RGB888);
  const int w = pixmap->width, h = pixmap->height;
  std::string out;
  out.reserve(18 + size_t(w) * size_t(h) * 4);
  out.push_back(0);  // identification length
  out.push_back(0);  // no colour map
  out.push_back(2);  // uncompressed true colour
  Put16(out, 0);
  Put16(out, 0);
  out.push_back(0);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, uint32_t(w));
  Put16(out, uint32_t(h));
  out.push_back(32);
  out.push_back(8);  // 8 alpha bits, origin bottom-left
  for (int y = h - 1; y >= 0; --y)
    for (int x = 0; x < w; ++x) Put32(out, uint32_t(pixmap->ReadPixel(x, y)));
  return out;
}

int SavePixmapBMP(TPixmap* pixmap, const std::string& path) {
  if (!pixmap) return 0;
  return WriteFileBytes(path, EncodeBMP(pixmap));
}

int SavePixmapTGA(TPixmap* pixmap, const std::string& path) {
  if (!pixmap) return 0;
  return WriteFileBytes(path, EncodeTGA(pixmap));
}

}  // namespace gh
