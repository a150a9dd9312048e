/*
 * Parses a DDS file's bytes into a DDSLayout without touching GL. ParseDDS checks the magic and
 * header and picks the GL format. It then walks every face's mip chain from byte 128, checks each
 * level against the end of the data and decides which levels are uploaded. DDSExtent reads the
 * same header to work out how many bytes the file should span. Both copy the header into IDDSInfo
 * with memcpy and size levels with LevelBytes.
 */
#include "assets/dds_reader.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstring>

namespace gh {

namespace {

constexpr uint32_t kMagic = 0x20534444;  // "DDS "
constexpr uint32_t kFourCCFlag = 0x4, kAlphaPixels = 0x1;
constexpr uint32_t kComplex = 0x8, kCubeMap = 0x200, kVolume = 0x200000;
constexpr uint32_t kFaceFlags[6] = {0x400, 0x800, 0x1000, 0x2000, 0x4000, 0x8000};

// Packs four characters with the first in the lowest byte, the form the header's FourCC field is
// compared in.
constexpr uint32_t Code(char a, char b, char c, char d) {
  return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

DDSLayout Refused() { return DDSLayout{}; }

// Compressed levels count whole 4 x 4 blocks, rounding each side up: a 5 x 3 DXT1 level is 2 x 1
// blocks of 8 bytes, so 16 bytes. Uncompressed levels are tightly packed pixels.
int64_t LevelBytes(int64_t w, int64_t h, bool compressed, int unitBytes) {
  return compressed ? ((w + 3) / 4) * ((h + 3) / 4) * unitBytes : w * h * unitBytes;
}

// Bytes per 4 x 4 block of a compressed format, 0 for one the reader does not take.
int BlockBytes(uint32_t fourCC) {
  switch (fourCC) {
    case Code('D', 'X', 'T', '1'): return 8;
    case Code('D', 'X', 'T', '3'):
    case Code('D', 'X', 'T', '5'): return 16;
    default: return 0;
  }
}

DDSLayout Damaged(std::string message) {
  DDSLayout d;
  d.status = DDSLayout::kDamaged;
  d.message = std::move(message);
  return d;
}

}  // namespace

DDSLayout ParseDDS(const uint8_t* data, size_t size, int maxTextureSize, int quality) {
  // Fewer than 4 bytes or a wrong magic is refused with no message. A right magic with less than
  // the 128-byte header is reported as damaged.
  if (size < 4) return Refused();
  uint32_t magic;
  std::memcpy(&magic, data, 4);
  if (magic != kMagic) return Refused();
  if (size < 128) return Damaged("header cut short, file size " + std::to_string(size));
  IDDSInfo h;
  std::memcpy(&h, data + 4, sizeof h);

  DDSLayout out;
  out.compressed = (h.ddpf_dwFlags & kFourCCFlag) != 0;
  const bool alpha = (h.ddpf_dwFlags & kAlphaPixels) != 0;
  const bool volume = (h.ddsCaps2 & kVolume) != 0;
  out.cube = (h.ddsCaps1 & kComplex) && (h.ddsCaps2 & kCubeMap);
  if (h.dwWidth == 0 || h.dwHeight == 0) return Refused();
  if (int64_t(h.dwWidth) > maxTextureSize || int64_t(h.dwHeight) > maxTextureSize) return Refused();
  // Volume textures are refused, and so are 2D textures one pixel high.
  if (volume || (!out.cube && h.dwHeight == 1)) return Refused();
  // GL takes square cube faces only: other faces would leave an empty texture.
  if (out.cube && h.dwWidth != h.dwHeight) return Refused();
  out.width = int(h.dwWidth);
  out.height = int(h.dwHeight);
  // A zero mip count means one level, and larger counts are capped at the int range.
  out.mipCount = h.dwMipMapCount < 1 ? 1 : int(std::min<uint32_t>(h.dwMipMapCount, 0x7FFFFFFF));

  int unitBytes;  // per 4 x 4 block, or per pixel
  if (out.compressed) {
    unitBytes = BlockBytes(h.ddpf_dwFourCC);
    switch (h.ddpf_dwFourCC) {
      case Code('D', 'X', 'T', '1'):
        out.internalFormat = alpha ? GL_COMPRESSED_RGBA_S3TC_DXT1_EXT : GL_COMPRESSED_RGB_S3TC_DXT1_EXT;
        break;
      case Code('D', 'X', 'T', '3'): out.internalFormat = GL_COMPRESSED_RGBA_S3TC_DXT3_EXT; break;
      case Code('D', 'X', 'T', '5'): out.internalFormat = GL_COMPRESSED_RGBA_S3TC_DXT5_EXT; break;
      // Any other FourCC is refused, so unitBytes is never 0 past this switch.
      default: return Refused();
    }
  } else {
    out.internalFormat = alpha ? GL_RGBA8 : GL_RGB8;
    out.dataFormat = alpha ? GL_BGRA : GL_BGR;
    unitBytes = alpha ? 4 : 3;
  }

  const int faces = out.cube ? 6 : 1;
  // Levels start right after the 128-byte header and follow one another across faces with no
  // padding.
  int64_t offset = 128;
  const int64_t fileSize = int64_t(size);
  for (int face = 0; face < faces; ++face) {
    // A cube map must name all six faces in caps2.
    if (out.cube && !(h.ddsCaps2 & kFaceFlags[face])) return Refused();
    int w = out.width, hgt = out.height, uploaded = 0;
    for (int i = 0; i < out.mipCount; ++i) {
      const int64_t levelSize = LevelBytes(w, hgt, out.compressed, unitBytes);
      // Every level is checked here, even skipped ones and those past 32, so every recorded offset
      // lies inside the data.
      if (offset + levelSize > fileSize)
        return Damaged(std::to_string(offset) + ", " + std::to_string(levelSize) + ", " + std::to_string(fileSize));
      const bool skippable = !(out.cube && out.compressed);
      // i + 1 < quality is i < quality - 1 without overflow at the lowest quality.
      const bool skip = skippable && i + 1 < quality && i != out.mipCount - 1 && w > 64 && hgt > 64;
      DDSLevel level;
      level.face = face;
      level.level = i;
      level.width = w;
      level.height = hgt;
      level.offset = offset;
      level.size = levelSize;
      // Example: quality 3 and a 512 x 512 DXT5 2D texture. Levels 0 and 1 are skipped (i + 1 < 3,
      // sides above 64), level 2 becomes GL level 0, and uploadedWidth is 128.
      if (!skip && i < 32) {
        level.glLevel = uploaded++;
        if (face == 0 && level.glLevel == 0) out.uploadedWidth = w, out.uploadedHeight = hgt;
      }
      // GL has no levels past 31; later ones are only checked against the data.
      if (i < 32) out.levels.push_back(level);
      offset += levelSize;
      w = w / 2 > 0 ? w / 2 : 1;
      hgt = hgt / 2 > 0 ? hgt / 2 : 1;
    }
    // Skipping depends only on the level index and its size, so each face gives the same count.
    out.uploadedLevels = uploaded;
  }
  out.status = DDSLayout::kOk;
  return out;
}

// Unlike ParseDDS, a wrong magic returns 4 (the magic alone) and a header the reader refuses
// returns 128.
int64_t DDSExtent(const uint8_t* data, size_t size) {
  if (size < 128) return -1;
  uint32_t magic;
  std::memcpy(&magic, data, 4);
  if (magic != kMagic) return 4;
  IDDSInfo h;
  std::memcpy(&h, data + 4, sizeof h);
  const bool compressed = (h.ddpf_dwFlags & kFourCCFlag) != 0;
  const int unitBytes = compressed ? BlockBytes(h.ddpf_dwFourCC) : (h.ddpf_dwFlags & kAlphaPixels) ? 4 : 3;
  // No side GL takes is this large: such a texture is refused on its header.
  constexpr uint32_t kLargestSide = 1u << 16;
  if (unitBytes == 0 || h.dwWidth == 0 || h.dwHeight == 0 || h.dwWidth > kLargestSide || h.dwHeight > kLargestSide)
    return 128;
  const int64_t levels = h.dwMipMapCount < 1 ? 1 : std::min<int64_t>(h.dwMipMapCount, 0x7FFFFFFF);
  int64_t w = h.dwWidth, hgt = h.dwHeight, face = 0, i = 0;
  // Sums the levels until the size reaches 1 x 1, then counts the rest at once, so a huge mip
  // count never loops that often. Example: 256 x 256 DXT1 with 9 levels gives 32768 + 8192 + 2048
  // + 512 + 128 + 32 + 8 + 8, plus one 1 x 1 level of 8, which is 43704 bytes per face.
  for (; i < levels && (w > 1 || hgt > 1); ++i) {
    face += LevelBytes(w, hgt, compressed, unitBytes);
    w = std::max<int64_t>(w / 2, 1);
    hgt = std::max<int64_t>(hgt / 2, 1);
  }
  face += (levels - i) * LevelBytes(1, 1, compressed, unitBytes);  // the 1 x 1 levels that remain
  const bool cube = (h.ddsCaps1 & kComplex) && (h.ddsCaps2 & kCubeMap);
  // Cube faces each repeat the whole level chain.
  return 128 + face * (cube ? 6 : 1);
}

}  // namespace gh
