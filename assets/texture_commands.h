#pragma once
// The texture script commands and global texture settings (LoadTexture is in
// assets/texture_loading.h; CreateTexture and CreateCubemap in assets/texture.h). A
// texture argument may be a handle without a reference: such calls answer 0 or "".
#include <string>

namespace gh {

class TTexture;

// 1 when GL_EXT_texture_filter_anisotropic is there (asked once).
int AFilterSupported();
// The GPU's largest anisotropy, 1 without the extension (asked once).
int MaxAFilter();
// Sets the anisotropy every Bind applies: the larger of 1 and level, when level is at
// most MaxAFilter; otherwise nothing changes.
int AFilter(int level);
// Tests stand in for another GPU's maximum anisotropy (0 asks GL again).
void SetMaxAFilterForTesting(int maximum);
// Trilinear minification of mipmapped textures (mode 1), from their next Bind.
int TFilter(int mode);
// The DDS reader skips large top levels while level < quality - 1 (1: none).
int SetTextureQuality(int quality);

int TextureFilter(TTexture* texture, int mode);
std::string TextureName(TTexture* texture);
int TextureWidth(TTexture* texture);
int TextureHeight(TTexture* texture);
// The CreateTexture format code (0 for other textures).
int TextureFormat(TTexture* texture);
int SaveTexture(TTexture* texture, const std::string& path);
int ClampTexture(TTexture* texture, int s, int t, int r);
// Binds on a unit; Null unbinds every 1D, 2D, 3D and cube-map texture of that unit.
int BindTexture(TTexture* texture, int unit);
// The smaller of 32 and the GPU's texture image units.
int MaxTextureUnits();
int MaxTextureSize();

}  // namespace gh
