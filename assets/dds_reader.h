#pragma once
// The DDS reader's view of a file: the header checked, every face and level found in
// the data and checked against its end before anything reaches GL. The upload itself
// is LoadDDSTexture (assets/texture_loading.h).
//
// Accepted: S3TC DXT1 (RGB, or RGBA with the alpha-pixels flag), DXT3 and DXT5, and
// uncompressed 24-bit BGR or 32-bit BGRA (the alpha flag decides), as 2D textures or
// cube maps (faces +x, -x, +y, -y, +z, -z, square), with mipmap chains. Levels follow each
// other tightly, faces one after another; w and h halve per level (at least 1).
//
// Texture quality q skips a face's level i while i < q - 1, it is not the last level
// and both sides are above 64; compressed cube-map levels are never skipped. Every
// level, skipped or not, must lie inside the data.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace gh {

// The 124-byte header after the magic, as the file holds it.
struct IDDSInfo {
  uint32_t dwSize, dwFlags, dwHeight, dwWidth, lPitch, dwDepth, dwMipMapCount, dwAlphaBitDepth, dwReserved, lpSurface;
  uint32_t dddckCKDestOverlay[2], ddckCKDestBlt[2], ddckCKSrcOverlay[2], ddckCKSrcBlt[2];
  uint32_t ddpf_dwSize, ddpf_dwFlags, ddpf_dwFourCC, ddpf_BitCount, ddpf_BitMask_0, ddpf_BitMask_1, ddpf_BitMask_2,
      ddpf_BitMask_3;
  uint32_t ddsCaps1, ddsCaps2, ddsCaps3, ddsCaps4, dwTextureStage;
};
static_assert(sizeof(IDDSInfo) == 124);

struct DDSLevel {
  int face = 0;      // 0 for 2D textures; 0 to 5 for cube maps
  int level = 0;     // index in the file's chain
  int glLevel = -1;  // the GL level it is uploaded as; -1 when skipped
  int width = 0, height = 0;
  int64_t offset = 0;  // from the start of the file
  int64_t size = 0;
};

struct DDSLayout {
  enum Status {
    kOk,
    kRefused,  // not a texture the reader takes (no message of its own)
    kDamaged,  // the file is cut short; message says where
  };
  Status status = kRefused;
  std::string message;  // for kDamaged: what ran out ("128, 4096, 2000": offset, level size, file size)
  bool cube = false;
  bool compressed = false;
  int internalFormat = 0;                     // GL internal format
  int dataFormat = 0;                         // GL_BGR or GL_BGRA for uncompressed data
  int width = 0, height = 0;                  // the header's level-0 size
  int uploadedWidth = 0, uploadedHeight = 0;  // size of the first uploaded level
  int mipCount = 1;                           // levels per face (at least 1)
  int uploadedLevels = 0;                     // per face
  std::vector<DDSLevel> levels;               // the first 32 levels of every face (GL has no more)
};

// maxTextureSize: the largest side GL takes; quality: the texture quality (1 skips
// nothing).
DDSLayout ParseDDS(const uint8_t* data, size_t size, int maxTextureSize, int quality);

// How many bytes a DDS file's header says its faces and levels take, the header
// included; -1 while fewer than the header's bytes are given. A file the reader refuses
// on its header reaches no further than the header.
int64_t DDSExtent(const uint8_t* data, size_t size);

}  // namespace gh
