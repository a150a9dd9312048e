/*
 * Implements material handles and the shared references behind them. Instance makes a handle and
 * counts it on the reference; a handle's destruction takes the count back and, at zero, Free
 * clears the reference and removes it from the path cache. Enable applies the reference's
 * textures, render states, colour and shading values to GL and the shader globals; Disable undoes
 * them, so the two are called as a pair around each draw.
 */
#include "assets/material.h"

#include <GL/glew.h>

#include <algorithm>

#include "assets/pixel_store.h"
#include "assets/shader.h"
#include "assets/texture.h"
#include "foundation/engine_globals.h"
#include "foundation/global_variables.h"
#include "foundation/log.h"
#include "math/tvec.h"
#include "platform/gl_caps.h"
#include "platform/window.h"

namespace gh {

// Even rows are 0x55 and odd rows 0xAA, so the set bits shift by one pixel from row to row.
unsigned char stipplemask[32][4];

void FillStippleMask() {
  for (int row = 0; row < 32; ++row)
    for (int byte = 0; byte < 4; ++byte) stipplemask[row][byte] = (row % 2 == 0) ? 0x55 : 0xAA;
}

std::map<std::string, Ref<TMaterialReference>>& MaterialReferenceMap() {
  // Allocated once and never deleted, so the cache outlives static destruction.
  static auto* map = new std::map<std::string, Ref<TMaterialReference>>();
  return *map;
}

namespace {

bool IndexAllowed(int index) { return index >= 0 && index < TMaterialReference::maxTextures; }

// If GL reports 16 image units, Enable and Disable never touch units 16 to 31, whatever they hold.
int TextureUnits() { return std::min(TMaterialReference::maxTextures, GLMaxTextureImageUnits()); }

TTexture* TaggedTexture(const std::string& tag) { return DownCast<TTexture>(GetGlobalObject(tag)); }

GLint Wrap(bool clamp) { return clamp ? GL_CLAMP_TO_EDGE : GL_REPEAT; }

const GLenum kWrapAxes[3] = {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R};

}  // namespace

// ---- TMaterialReference ----------------------------------------------------------

TMaterialReference::TMaterialReference() : color(Vec4(1, 1, 1, 1)) {}

TMaterialReference::~TMaterialReference() {
  if (!name.empty()) AppLog("Deleting material reference \"" + name + "\"");
  Free();
}

int TMaterialReference::Free() {
  keys.clear();
  color = nullptr;
  shader = nullptr;
  shadowshader = nullptr;
  if (!name.empty()) {
    auto& map = MaterialReferenceMap();
    auto it = map.find(name);
    // Erasing may drop the last count; a reference being destroyed has none left.
    if (it != map.end() && it->second.get() == this) {
      // keep holds the object alive while the cache's Ref is erased, so the texture loop below
      // still runs on a live object; no Ref is made when the count is already zero, since the
      // object is then inside its destructor.
      Ref<TMaterialReference> keep;
      if (RefCount() > 0) keep = this;
      map.erase(it);
    }
  }
  for (Ref<TTexture>& t : texture) t = nullptr;
  return 0;
}

Ref<TMaterial> TMaterialReference::Instance() {
  Ref<TMaterial> handle = New<TMaterial>();
  handle->reference = this;
  // refcount counts handles, not Refs: the cache's own Ref does not count, so a cached reference
  // whose handles are all gone is freed.
  ++refcount;
  return handle;
}

TMaterialReference* TMaterialReference::Find(const std::string& key) {
  auto& map = MaterialReferenceMap();
  auto it = map.find(key);
  return it == map.end() ? nullptr : it->second.get();
}

// ---- TMaterial --------------------------------------------------------------------

TMaterial::~TMaterial() {
  if (!reference) return;
  // Moving the reference out first leaves the handle empty before Free runs, while r keeps the
  // reference alive through Free.
  Ref<TMaterialReference> r = std::move(reference);
  if (--r->refcount <= 0) r->Free();
}

int TMaterial::SetKey(const std::string& key, const std::string& value) {
  if (!reference) return 0;
  if (value.empty())
    reference->keys.erase(key);
  else
    reference->keys[key] = value;
  return 0;
}

std::string TMaterial::GetKey(const std::string& key, const std::string& defaultValue) {
  if (!reference) return defaultValue;
  auto it = reference->keys.find(key);
  // A key stored with an empty value answers the default as well.
  return it == reference->keys.end() || it->second.empty() ? defaultValue : it->second;
}

int TMaterial::SetShader(TShader* s, int flag) {
  if (!reference) return 0;
  (flag ? reference->shadowshader : reference->shader) = s;
  return 0;
}

TShader* TMaterial::GetShader(int flag) {
  if (!reference) return nullptr;
  return (flag ? reference->shadowshader : reference->shader).get();
}

int TMaterial::SetColor(const float* rgba) {
  if (!reference || !rgba) return 0;
  reference->color = Vec4(rgba[0], rgba[1], rgba[2], rgba[3]);
  return 0;
}

int TMaterial::SetTexture(TTexture* t, int index) {
  if (!reference || !IndexAllowed(index)) return 0;
  reference->texturetag[index].clear();
  reference->texture[index] = t;
  return 0;
}

TTexture* TMaterial::GetTexture(int index) {
  if (!reference || !IndexAllowed(index)) return nullptr;
  return reference->texture[index].get();
}

std::string TMaterial::GetName() { return reference ? reference->name : std::string(); }

int TMaterial::Enable() {
  if (!reference || !GraphicsOpen()) return 0;
  TMaterialReference& r = *reference;
  for (int i = 0, units = TextureUnits(); i < units; ++i) {
    // Enable prefers the stored texture and falls back to the tag; Disable below checks the tag
    // first.
    TTexture* t = r.texture[i] ? r.texture[i].get()
                               : (r.texturetag[i].empty() ? nullptr : TaggedTexture(r.texturetag[i]));
    // A unit without a texture, or whose texture has no reference, is skipped and keeps its
    // current binding.
    if (!t || !t->reference) continue;
    glActiveTexture(GLenum(GL_TEXTURE0 + i));
    t->Bind(0);
    for (int axis = 0; axis < 3; ++axis)
      glTexParameteri(GLenum(t->Target()), kWrapAxes[axis],
                      Wrap(r.clampMode[i][axis] == 1 || t->reference->clampmode[axis] == 1));
  }
  // Later GL calls expect unit 0 to be active.
  glActiveTexture(GL_TEXTURE0);
  if (r.overlay) {
    glEnable(GL_POLYGON_OFFSET_FILL);
    // Negative offsets pull the overlay's depth toward the viewer, so it wins the depth test over
    // a coplanar surface.
    glPolygonOffset(-1.0f, -10.0f);
  }
  // Only a value of 0 changes state here, and Disable turns each back on under the same tests.
  if (r.depthmask == 0) glDepthMask(GL_FALSE);
  if (r.cullface == 0) glDisable(GL_CULL_FACE);
  if (r.depthtest == 0) glDisable(GL_DEPTH_TEST);
  if (r.blendmode != 0) {
    glEnable(GL_BLEND);
    // An unknown mode enables blending with whatever blend function is currently set.
    switch (r.blendmode) {
      case 1: glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); break;
      case 2: glBlendFunc(GL_ONE, GL_ONE); break;
      case 3: glBlendFunc(GL_ZERO, GL_SRC_COLOR); break;
      case 4: glBlendFunc(GL_DST_COLOR, GL_SRC_COLOR); break;
      default: break;
    }
  }
  if (r.stipple) {
    glEnable(GL_POLYGON_STIPPLE);
    // The mask is 32 rows of 4 bytes: rows aligned to 4, no row length of their own.
    PixelStoreScope store = PixelStoreScope::Aligned(PixelStoreScope::kUnpack, 4);
    glPolygonStipple(&stipplemask[0][0]);
  }
  if (r.color) glColor4f(r.color->x, r.color->y, r.color->z, r.color->w);
  // Per-buffer masks need the indexed extension and its loaded function; Disable turns colour
  // writes back on for every buffer with plain glColorMask.
  if (DrawBuffers2Supported && glColorMaskIndexedEXT)
    for (int i = 0; i < 4; ++i)
      if (r.colormask[i] == 0) glColorMaskIndexedEXT(GLuint(i), GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  if (r.EnableCallback) r.EnableCallback(this, nullptr);
  // Shading values are passed through globals; Disable puts bumpscale and specular back to 1 but
  // leaves gloss as set.
  shaderbumpscale = r.bumpscale;
  shaderspecular = r.specular;
  shadergloss = r.gloss;
  return 0;
}

int TMaterial::Disable() {
  if (!reference || !GraphicsOpen()) return 0;
  TMaterialReference& r = *reference;
  if (r.overlay) glDisable(GL_POLYGON_OFFSET_FILL);
  if (r.depthmask == 0) glDepthMask(GL_TRUE);
  if (r.cullface == 0) glEnable(GL_CULL_FACE);
  if (r.depthtest == 0) glEnable(GL_DEPTH_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  if (r.stipple) glDisable(GL_POLYGON_STIPPLE);
  if (r.blendmode != 0) glDisable(GL_BLEND);
  for (int i = 0, units = TextureUnits(); i < units; ++i) {
    TTexture* t = !r.texturetag[i].empty() ? TaggedTexture(r.texturetag[i]) : r.texture[i].get();
    if (!t || !t->reference) continue;
    glActiveTexture(GLenum(GL_TEXTURE0 + i));
    for (int axis = 0; axis < 3; ++axis)
      glTexParameteri(GLenum(t->Target()), kWrapAxes[axis], Wrap(t->reference->clampmode[axis] == 1));
  }
  glActiveTexture(GL_TEXTURE0);
  glColor4f(1, 1, 1, 1);
  if (r.DisableCallback) r.DisableCallback(this, nullptr);
  shaderbumpscale = 1.0f;
  shaderspecular = 1.0f;
  return 0;
}

}  // namespace gh
