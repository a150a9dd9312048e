#pragma once
// GL helpers of the terrain's maps: transfers of whole maps and rectangles of samples,
// passes drawn into one of the terrain's render buffers, and filters set on the texture
// unit a map is drawn from.
#include "platform/object.h"

namespace gh {

class TBuffer;
class TTexture;

// Binds the texture on the unit for one transfer; unit 0 is active again afterwards.
class TerrainTextureUnit {
public:
  TerrainTextureUnit(int unit, TTexture& texture);
  ~TerrainTextureUnit();
  TerrainTextureUnit(const TerrainTextureUnit&) = delete;
  TerrainTextureUnit& operator=(const TerrainTextureUnit&) = delete;
};

// Clips a rectangle of samples to the R x R grid as the heightmap upload does: x and y
// clamped to 0..R-1, w and h cut at the far edges. False when nothing is left.
bool ClipTexelRect(int& x, int& y, int& w, int& h, int R);
// Level 0 of the bound 2D texture respecified as R x R from rows of R texels.
void UploadTexels(int internalFormat, int format, int type, int R, const void* data, int bytesPerTexel);
// A rectangle of the bound texture from the R x R array (clipped; w or h < 1 uploads
// nothing).
void UploadTexelRect(int format, int type, int R, const void* data, int bytesPerTexel, int x, int y, int w, int h);
// Level 0 of the bound texture read back as R x R texels.
void ReadTexels(int format, int type, int R, void* data, int bytesPerTexel);

// The texture's filter (TTexture::SetFilter modes: 2 linear, 3 nearest) set while it is
// bound on that unit; unit 0 is active afterwards.
void SetFilterOnUnit(TTexture* texture, int unit, int mode);

// Makes the buffer current for a pass with no shader, blending, clipping or depth test,
// and the earlier buffer current again at the end.
class TerrainBufferPass {
public:
  explicit TerrainBufferPass(TBuffer* buffer);
  ~TerrainBufferPass();
  TerrainBufferPass(const TerrainBufferPass&) = delete;
  TerrainBufferPass& operator=(const TerrainBufferPass&) = delete;

  // A quad over (x, y, w, h) in the buffer's pixels (origin top-left, y down), texture
  // coordinates (0, 0) at its bottom-left and (1, 1) at its top-right corner.
  void DrawRect(int x, int y, int w, int h) const;
  // Fills the colour buffer.
  void Clear(float r, float g, float b, float a) const;

private:
  Ref<TBuffer> previous_;
  int width_ = 0, height_ = 0;
};

}  // namespace gh
