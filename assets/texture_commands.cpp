/*
 * Backs the texture script commands. The global settings for anisotropy, trilinear minification
 * and DDS quality are plain writes to globals that later Binds and DDS loads read. The per-texture
 * commands forward to the handle and answer 0 or an empty string for a Null handle. Anisotropy
 * support and its maximum are asked of GL once, and only while graphics are open; they are kept in
 * a function-local static that a test can overwrite.
 */
#include "assets/texture_commands.h"

#include <GL/glew.h>

#include <algorithm>

#include "assets/texture.h"
#include "platform/gl_caps.h"
#include "platform/window.h"

namespace gh {

namespace {

// Filled lazily: supported is -1 until GL was asked, then 0 or 1; maximum is 0 until asked, then
// at least 1.
struct AnisotropyCache {
  int supported = -1;
  int maximum = 0;
};

AnisotropyCache& anisotropy() {
  static AnisotropyCache c;
  return c;
}

}  // namespace

int AFilterSupported() {
  int& s = anisotropy().supported;
  // Asked only while graphics are open. Before that it stays -1, the call answers 0 and the next
  // call asks again.
  if (s < 0 && GraphicsOpen()) s = GLExtensionSupported("GL_EXT_texture_filter_anisotropic");
  return s > 0 ? 1 : 0;
}

int MaxAFilter() {
  int& m = anisotropy().maximum;
  if (m == 0 && GraphicsOpen()) {
    // Set to 1 first, so without the extension the value counts as asked and GL is not queried
    // again. With the extension, a reported 16.0 is stored as 16.
    m = 1;
    if (AFilterSupported()) {
      GLfloat v = 1;
      glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &v);
      m = std::max(1, int(v));
    }
  }
  // Before graphics open, m is still 0 and the answer is 1.
  return std::max(1, m);
}

void SetMaxAFilterForTesting(int maximum) { anisotropy().maximum = maximum; }

int AFilter(int level) {
  // Example: with a maximum of 16, AFilter(8) sets 8.0, AFilter(0) or a negative level sets 1.0,
  // and AFilter(32) leaves the setting. Before graphics open the maximum is 1, so only levels up
  // to 1 take.
  if (level <= MaxAFilter()) textureanisotropy = float(std::max(1, level));
  return 0;
}

int TFilter(int mode) {
  texturetrilinear = mode;
  return 0;
}

int SetTextureQuality(int quality) {
  texturequality = quality;
  return 0;
}

int TextureFilter(TTexture* texture, int mode) { return texture ? texture->SetFilter(mode) : 0; }
std::string TextureName(TTexture* texture) { return texture ? texture->Name() : std::string(); }
int TextureWidth(TTexture* texture) { return texture ? texture->Width(0) : 0; }
int TextureHeight(TTexture* texture) { return texture ? texture->Height(0) : 0; }
int TextureFormat(TTexture* texture) { return texture && texture->reference ? texture->reference->leformat : 0; }
int SaveTexture(TTexture* texture, const std::string& path) { return texture ? texture->Save(path) : 0; }
int ClampTexture(TTexture* texture, int s, int t, int r) { return texture ? texture->Clamp(s, t, r) : 0; }

int BindTexture(TTexture* texture, int unit) {
  if (texture) return texture->Bind(unit);
  // A Null handle unbinds every target on the unit, which needs a GL context.
  if (!GraphicsOpen()) return 0;
  if (unit != 0)
    glActiveTexture(GLenum(GL_TEXTURE0) + GLenum(unit));  // unsigned: a wild unit is a GL error, not an overflow
  for (GLenum target : {GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP}) glBindTexture(target, 0);
  // Leaves unit 0 active, as TTexture::Bind does.
  if (unit != 0) glActiveTexture(GL_TEXTURE0);
  return 0;
}

// Capped at 32, the units Bind accepts (0 to 31).
int MaxTextureUnits() { return GraphicsOpen() ? std::min(32, GLMaxTextureImageUnits()) : 0; }
int MaxTextureSize() { return GraphicsOpen() ? GLMaxTextureSize() : 0; }

}  // namespace gh
