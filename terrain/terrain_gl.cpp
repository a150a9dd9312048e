/*
 * GL helpers for the terrain's maps: a scope that binds a texture on a chosen unit, transfers of
 * whole R x R maps or clipped rectangles of them under a matching pixel-store scope, and a
 * render-buffer pass. TerrainBufferPass saves the enabled state, both matrices and the current
 * buffer in its constructor and restores them in reverse order in its destructor, so draws made
 * through it leave no state behind. Callers open a TerrainTextureUnit or a pass, transfer or draw,
 * and let the scope end.
 */
#include "terrain/terrain_gl.h"

#include <GL/glew.h>

#include <cstdint>

#include "assets/pixel_store.h"
#include "assets/shader_commands.h"
#include "assets/texture.h"
#include "foundation/engine_globals.h"
#include "render/buffer.h"
#include "render/buffer_commands.h"

namespace gh {

TerrainTextureUnit::TerrainTextureUnit(int unit, TTexture& texture) {
  // The unit is selected first so the bind below lands on it, not on whichever unit was active.
  glActiveTexture(GLenum(GL_TEXTURE0) + GLenum(unit));
  glBindTexture(GLenum(texture.Target()), GLuint(texture.Index()));
}

// Leaving unit 0 active means later binds that do not name a unit go to unit 0.
TerrainTextureUnit::~TerrainTextureUnit() { glActiveTexture(GL_TEXTURE0); }

bool ClipTexelRect(int& x, int& y, int& w, int& h, int R) {
  // Nothing to upload for an empty rectangle or grid.
  if (w <= 0 || h <= 0 || R <= 0) return false;
  // The origin is clamped without shrinking the size, so with R = 8, x = -3, w = 5 gives x = 0, w
  // = 5, and x = 10, w = 4 gives x = 7, w = 1.
  x = x < 0 ? 0 : (x > R - 1 ? R - 1 : x);
  y = y < 0 ? 0 : (y > R - 1 ? R - 1 : y);
  // The sum is taken in 64 bits so a huge width cannot overflow; with R = 8, x = 6, w = 5 the
  // width becomes 2.
  if (int64_t(x) + w > R) w = R - x;
  if (int64_t(y) + h > R) h = R - y;
  return true;
}

void UploadTexels(int internalFormat, int format, int type, int R, const void* data, int bytesPerTexel) {
  // The pixel-store state describes rows of R texels of bytesPerTexel bytes for as long as the
  // scope lives.
  PixelStoreScope store(PixelStoreScope::kUnpack, R, bytesPerTexel, R * bytesPerTexel);
  glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, R, R, 0, GLenum(format), GLenum(type), data);
}

void UploadTexelRect(int format, int type, int R, const void* data, int bytesPerTexel, int x, int y, int w, int h) {
  if (!ClipTexelRect(x, y, w, h, R)) return;
  PixelStoreScope store(PixelStoreScope::kUnpack, R, bytesPerTexel, R * bytesPerTexel);
  // Offset of the rectangle's first texel in the full array: with R = 8, x = 2, y = 3 and 2 bytes
  // per texel it is (24 + 2) * 2 = 52 bytes.
  const auto* first = static_cast<const unsigned char*>(data) + (size_t(y) * R + x) * size_t(bytesPerTexel);
  glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, w, h, GLenum(format), GLenum(type), first);
}

void ReadTexels(int format, int type, int R, void* data, int bytesPerTexel) {
  PixelStoreScope store(PixelStoreScope::kPack, R, bytesPerTexel, R * bytesPerTexel);
  glGetTexImage(GL_TEXTURE_2D, 0, GLenum(format), GLenum(type), data);
}

void SetFilterOnUnit(TTexture* texture, int unit, int mode) {
  // Without a texture or its reference there is nothing to set, and no unit is touched.
  if (!texture || !texture->reference) return;
  texture->reference->filter = mode;
  texture->Bind(unit);
}

TerrainBufferPass::TerrainBufferPass(TBuffer* buffer) {
  // Enabled, colour, depth, viewport, current and polygon state are pushed so the destructor's pop
  // returns them as they were.
  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_VIEWPORT_BIT | GL_CURRENT_BIT |
               GL_POLYGON_BIT);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  // The previous buffer is captured before MakeCurrent replaces the global.
  previous_ = currentbuffer.get();
  buffer->MakeCurrent();
  width_ = buffer->Width();
  height_ = buffer->Height();
  glDisable(GL_BLEND);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_CULL_FACE);
  glDepthMask(GL_FALSE);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

TerrainBufferPass::~TerrainBufferPass() {
  // Pops run in reverse order of the pushes, and the matrix mode ends on modelview.
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopAttrib();
  // The earlier buffer is bound again; the projection and viewport came back above.
  currentbuffer = previous_;
  if (currentbuffer) currentbuffer->Restore();
}

void TerrainBufferPass::DrawRect(int x, int y, int w, int h) const {
  // The far corner in double: a script's rectangle may reach past the int range.
  const float x0 = float(x), y0 = float(y), x1 = float(double(x) + w), y1 = float(double(y) + h);
  glBegin(GL_QUADS);
  // Texture v runs opposite to the pixel y: the top edge (y0) gets v = 1.
  glTexCoord2f(0, 1);
  glVertex2f(x0, y0);
  glTexCoord2f(0, 0);
  glVertex2f(x0, y1);
  glTexCoord2f(1, 0);
  glVertex2f(x1, y1);
  glTexCoord2f(1, 1);
  glVertex2f(x1, y0);
  glEnd();
}

void TerrainBufferPass::Clear(float r, float g, float b, float a) const {
  glClearColor(r, g, b, a);
  // Only the colour buffer is cleared; depth is left alone.
  glClear(GL_COLOR_BUFFER_BIT);
}

}  // namespace gh
