// TTerrain: the alpha map, the per-sample weights of layers 1 to 4 (red, green, blue,
// alpha). Texel (column c, row r) weighs sample (r, c): see terrain.h.
#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "assets/dds_writer.h"
#include "assets/image_writers.h"
#include "assets/shader_commands.h"
#include "assets/texture.h"
#include "assets/texture_loading.h"
#include "platform/engine_error.h"
#include "platform/filesystem.h"
#include "platform/pixmap.h"
#include "platform/text.h"
#include "render/buffer.h"
#include "terrain/terrain.h"
#include "terrain/terrain_gl.h"

namespace gh {

namespace {

// The colour channel of layers 1 to 4, or -1.
int LayerChannel(int layer) { return layer >= 1 && layer <= 4 ? layer - 1 : -1; }

int RequireLayerChannel(int layer) {
  const int c = LayerChannel(layer);
  if (c < 0) ScriptInputError("Invalid terrain layer index.");
  return c;
}

void MaskChannel(int channel) { glColorMask(channel == 0, channel == 1, channel == 2, channel == 3); }

unsigned char WeightByte(float alpha) {
  // Clamped first: the byte must not wrap (1.5 would give 126); NaN weighs nothing.
  const float a = alpha > 0 ? std::min(alpha, 1.0f) : 0.0f;
  return static_cast<unsigned char>(int(a * 255) & 255);
}

}  // namespace

int TTerrain::SetAlpha(int x, int y, float alpha, int layerIndex) {
  const unsigned char a8 = WeightByte(alpha);
  const int channel = LayerChannel(layerIndex);
  if (channel < 0 || !alphatexture || !alphabuffer) return 0;
  const int R = resolution;
  if (x != -1 && (x < 0 || y < 0 || x >= R || y >= R)) return 0;
  TerrainBufferPass pass(alphabuffer.get());
  SetShader(nullptr);
  MaskChannel(channel);
  glColor4ub(a8, a8, a8, a8);
  if (x == -1) {
    pass.DrawRect(0, 0, R, R);
  } else {
    // Texel column y, row x; the pass counts rows from the top.
    pass.DrawRect(y, R - 1 - x, 1, 1);
  }
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  return 0;
}

int TTerrain::SetAlphaData(const unsigned char* source) {
  if (!alphatexture || !source) return 0;
  TerrainTextureUnit unit(13, *alphatexture);
  UploadTexels(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, resolution, source, 4);
  return 0;
}

Ref<TPixmap> TTerrain::GetAlphamap() { return alphatexture ? alphatexture->GetPixels(0, 0) : nullptr; }

int TTerrain::SaveAlphaMap(const std::string& path) {
  Ref<TPixmap> p = GetAlphamap();
  if (!p) return 0;
  const std::string ext = ToLower(ExtractExt(path));
  if (ext == "png") return SavePixmapPNG(p.get(), path, 5);
  if (ext == "jpg") return SavePixmapJPG(p.get(), path, 75);
  if (ext == "tga") return SavePixmapTGA(p.get(), path);
  if (ext == "dds") return SaveDDS(p.get(), path, 0, 0);
  if (ext == "bmp") return SavePixmapBMP(p.get(), path);
  return 0;
}

namespace {

// The whole alpha map as RGBA bytes, row 0 first.
std::vector<unsigned char> ReadAlphaMap(TTexture& map, int R) {
  std::vector<unsigned char> rgba(size_t(R) * R * 4);
  TerrainTextureUnit unit(13, map);
  ReadTexels(GL_RGBA, GL_UNSIGNED_BYTE, R, rgba.data(), 4);
  return rgba;
}

}  // namespace

int TTerrain::GetLayerAlphaData(int layerIndex, unsigned char* destination) {
  const int channel = RequireLayerChannel(layerIndex);
  if (!alphatexture || !destination) return 0;
  const std::vector<unsigned char> rgba = ReadAlphaMap(*alphatexture, resolution);
  for (size_t i = 0, n = size_t(resolution) * resolution; i < n; ++i) destination[i] = rgba[i * 4 + size_t(channel)];
  return 0;
}

int TTerrain::SetLayerAlphaData(int layerIndex, const unsigned char* source) {
  const int channel = RequireLayerChannel(layerIndex);
  if (!alphatexture || !source) return 0;
  std::vector<unsigned char> rgba = ReadAlphaMap(*alphatexture, resolution);
  for (size_t i = 0, n = size_t(resolution) * resolution; i < n; ++i) rgba[i * 4 + size_t(channel)] = source[i];
  return SetAlphaData(rgba.data());
}

int TTerrain::ShiftAlphaChannelsLeft(int layerIndex) {
  if (!alphatexture) return 0;
  // Which old channel each of red, green and blue takes; alpha keeps its own.
  int from[3];
  switch (layerIndex) {
    case 0:
    case 1: from[0] = 1, from[1] = 2, from[2] = 3; break;
    case 2: from[0] = 0, from[1] = 2, from[2] = 3; break;
    case 3: from[0] = 0, from[1] = 1, from[2] = 3; break;
    default: return 0;
  }
  std::vector<unsigned char> rgba = ReadAlphaMap(*alphatexture, resolution);
  for (size_t i = 0, n = size_t(resolution) * resolution; i < n; ++i) {
    unsigned char* p = &rgba[i * 4];
    const unsigned char old[4] = {p[0], p[1], p[2], p[3]};
    for (int c = 0; c < 3; ++c) p[c] = old[from[c]];
  }
  return SetAlphaData(rgba.data());
}

int TTerrain::LoadAlphaMap(const std::string& path, int nearestWhileAttaching) {
  if (!alphatexture) return 0;
  Ref<TTexture> loaded = LoadTexture(path, 0);
  if (!loaded) return 0;
  if (loaded->Width(0) != resolution || loaded->Height(0) != resolution) return -1;
  // Copied into the terrain's own map: a cached texture would be shared by every
  // terrain that loads the file, and a compressed one cannot be drawn into.
  Ref<TPixmap> pixels = loaded->GetPixels(0, 0);
  if (!pixels) return 0;
  if (pixels->format != PF_RGBA8888) pixels = ConvertPixmap(pixels.get(), PF_RGBA8888);
  if (!pixels || pixels->width != resolution || pixels->height != resolution) return 0;
  std::vector<unsigned char> rgba(size_t(resolution) * resolution * 4);
  for (int r = 0; r < resolution; ++r)
    std::copy_n(pixels->PixelPtr(0, r), size_t(resolution) * 4, &rgba[size_t(r) * resolution * 4]);
  if (nearestWhileAttaching) alphatexture->SetFilter(3);
  SetAlphaData(rgba.data());
  alphatexture->SetFilter(2);
  alphatexture->Bind(13);
  alphatexture->Clamp(1, 1, 1);
  return 1;
}

}  // namespace gh
