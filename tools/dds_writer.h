#pragma once
// Builds uncompressed DDS files (a 128-byte header and one level of pixels) for the
// generators in tools/. Header-only so that every small tool can include it.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace gh::tools {

inline void PutLE32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// pixels: width x height texels, rows top to bottom, BGR (24 bits) or BGRA (32 bits)
// byte order, tightly packed.
inline std::string MakeUncompressedDDS(uint32_t width, uint32_t height, int bitsPerPixel, const std::string& pixels) {
  if (bitsPerPixel != 24 && bitsPerPixel != 32) throw std::invalid_argument("DDS: 24 or 32 bits");
  const uint32_t bytesPerPixel = static_cast<uint32_t>(bitsPerPixel) / 8;
  if (pixels.size() != static_cast<size_t>(width) * height * bytesPerPixel)
    throw std::invalid_argument("DDS: pixel data does not match the size");
  const bool alpha = bitsPerPixel == 32;

  std::string out;
  out.reserve(128 + pixels.size());
  out += "DDS ";
  PutLE32(out, 124);     // header size
  PutLE32(out, 0x100F);  // caps, height, width, pitch, pixel format
  PutLE32(out, height);
  PutLE32(out, width);
  PutLE32(out, width * bytesPerPixel);           // pitch
  PutLE32(out, 0);                               // depth
  PutLE32(out, 1);                               // one mip level
  for (int i = 0; i < 11; ++i) PutLE32(out, 0);  // reserved
  PutLE32(out, 32);                              // pixel format size
  PutLE32(out, alpha ? 0x41u : 0x40u);           // RGB, plus alpha pixels
  PutLE32(out, 0);                               // no four-character code
  PutLE32(out, static_cast<uint32_t>(bitsPerPixel));
  PutLE32(out, 0xFF0000);
  PutLE32(out, 0xFF00);
  PutLE32(out, 0xFF);
  PutLE32(out, alpha ? 0xFF000000u : 0u);
  PutLE32(out, 0x1000);                         // caps: texture
  for (int i = 0; i < 4; ++i) PutLE32(out, 0);  // caps 2 to 4, texture stage
  out += pixels;
  return out;
}

}  // namespace gh::tools
