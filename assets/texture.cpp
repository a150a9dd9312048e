#include "assets/texture.h"

#include <GL/glew.h>

#include <algorithm>

#include "assets/texture_commands.h"
#include "assets/texture_formats.h"
#include "foundation/engine_globals.h"
#include "foundation/global_variables.h"
#include "foundation/log.h"
#include "platform/engine_error.h"
#include "platform/gl_caps.h"
#include "platform/window.h"
#include "scene/render_boundary.h"

namespace gh {

float textureanisotropy = 1.0f;
int texturetrilinear = 0;
int texturequality = 1;

std::map<std::string, Ref<TTextureReference>>& TextureReferenceMap() {
  static auto* map = new std::map<std::string, Ref<TTextureReference>>();
  return *map;
}

namespace {

// GL objects are only made and deleted while the window's context exists (unit tests
// and the end of the program have none).
bool HaveGL() { return GraphicsOpen(); }

int WrapMode(int clamp) { return clamp ? GL_CLAMP_TO_EDGE : GL_REPEAT; }

// AFilter is for surface textures seen at a slant. A pass texture is read texel for texel
// at screen positions, where an anisotropic footprint across a screen-sized buffer costs
// a software renderer many times the frame; a texture one texel wide or high has no second
// axis to filter along, and drivers have faulted compiling samplers for one.
int Anisotropy(const TTextureReference& r) {
  const bool oneTexel = r._target == GL_TEXTURE_1D || r._width == 1 || r._height == 1;
  return r.passtexture || oneTexel ? 1 : int(textureanisotropy);
}

}  // namespace

int BindTextureReference(TTextureReference& r, int unit) {
  if (!HaveGL()) return 0;
  const GLenum target = GLenum(r._target);
  if (unit != 0)
    glActiveTexture(GLenum(GL_TEXTURE0) + GLenum(unit));  // unsigned: a wild unit is a GL error, not an overflow
  glBindTexture(target, GLuint(r._index));
  if (AFilterSupported()) glTexParameteri(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, Anisotropy(r));
  switch (r.filter) {
    case 3:
      glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      break;
    case 2:
      glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      break;
    case 1:
      glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glTexParameteri(target, GL_TEXTURE_MIN_FILTER,
                      texturetrilinear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST);
      break;
    default: break;
  }
  glTexParameteri(target, GL_TEXTURE_WRAP_S, WrapMode(r.clampmode[0]));
  glTexParameteri(target, GL_TEXTURE_WRAP_T, WrapMode(r.clampmode[1]));
  glTexParameteri(target, GL_TEXTURE_WRAP_R, WrapMode(r.clampmode[2]));
  if (unit != 0) glActiveTexture(GL_TEXTURE0);
  return 0;
}

// ---- TTexture -------------------------------------------------------------------

TTexture::~TTexture() { Free(); }

int TTexture::Free() {
  if (!reference) return 0;
  Ref<TTextureReference> r = std::move(reference);
  if (!isweakreference) --r->refcount;
  if (r->refcount <= 0) r->Free();
  return 0;
}

int TTexture::IsValid() { return reference && reference->refcount != 0 && reference->_index > 0 ? 1 : 0; }

int TTexture::Draw(int x, int y, int width, int height) {
  if (!reference) return 0;
  return RenderBoundary::Get().DrawImage(this, x, y, width, height);
}

int TTexture::Index() { return reference ? reference->_index : 0; }
int TTexture::Target() { return reference ? reference->_target : 0; }
int TTexture::Width(int) { return reference ? reference->_width : 0; }
int TTexture::Height(int) { return reference ? reference->_height : 0; }
std::string TTexture::Name() { return reference ? reference->name : std::string(); }

int TTexture::Format(int level) {
  if (!reference || !HaveGL()) return 0;
  Bind(0);
  const GLenum target = reference->_target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X
                                                                  : GLenum(reference->_target);
  GLint format = 0;
  glGetTexLevelParameteriv(target, level, GL_TEXTURE_INTERNAL_FORMAT, &format);
  return format;
}

int TTexture::SetFilter(int mode) {
  if (!reference) return 0;
  reference->filter = mode;
  return Bind(0);
}

int TTexture::Clamp(int s, int t, int r) {
  if (!reference) return 0;
  reference->clampmode[0] = s;
  reference->clampmode[1] = t;
  reference->clampmode[2] = r;
  return Bind(0);
}

int TTexture::SetPixels(TPixmap* pixmap, int level, int face) {
  return reference ? reference->SetPixels(pixmap, level, face) : 0;
}

int TTexture::GenMipMaps() { return reference ? reference->GenMipmaps() : 0; }

int TTexture::Bind(int unit) { return reference ? BindTextureReference(*reference, unit) : 0; }

// ---- TTextureReference ------------------------------------------------------------

TTextureReference::TTextureReference() {
  if (HaveGL()) {
    GLuint id = 0;
    glGenTextures(1, &id);
    _index = int(id);
  }
}

TTextureReference::~TTextureReference() {
  const std::string& n = name.empty() ? freedName_ : name;
  if (!n.empty()) AppLog("Deleting texture reference \"" + n + "\"");
  Free();
}

TTextureReference* TTextureReference::Find(const std::string& key) {
  auto& map = TextureReferenceMap();
  auto it = map.find(key);
  return it == map.end() ? nullptr : it->second.get();
}

int TTextureReference::Free() {
  // The cache may hold the last count; a reference being destroyed has none left.
  Ref<TTextureReference> keep;
  if (RefCount() > 0) keep = this;
  if (!name.empty()) {
    auto& map = TextureReferenceMap();
    auto it = map.find(name);
    if (it != map.end() && it->second.get() == this) map.erase(it);
    if (GetGlobalObject(name) == this) SetGlobalObject(name, nullptr);
    freedName_ = name;
    name.clear();
  }
  if (HaveGL()) {
    if (_index) {
      GLuint id = GLuint(_index);
      glDeleteTextures(1, &id);
    }
    for (int i = 0; i < 6; ++i) {
      if (framebuffer[i] && glDeleteFramebuffersEXT) {
        GLuint f = GLuint(framebuffer[i]);
        glDeleteFramebuffersEXT(1, &f);
      }
      if (renderbuffer[i] && glDeleteRenderbuffersEXT) {
        GLuint b = GLuint(renderbuffer[i]);
        glDeleteRenderbuffersEXT(1, &b);
      }
    }
  }
  _index = 0;
  std::fill(std::begin(framebuffer), std::end(framebuffer), 0);
  std::fill(std::begin(renderbuffer), std::end(renderbuffer), 0);
  return 0;
}

int TTextureReference::GenMipmaps() {
  if (!HaveGL()) return 0;
  BindTextureReference(*this, 0);
  if (GPUVendor() == 2)
    glTexParameteri(GLenum(_target), GL_GENERATE_MIPMAP, 1);
  else if (glGenerateMipmapEXT)
    glGenerateMipmapEXT(GLenum(_target));
  return 0;
}

Ref<TTexture> TTextureReference::Instance() {
  Ref<TTexture> handle = New<TTexture>();
  handle->reference = this;
  ++refcount;
  return handle;
}

// ---- Creation -------------------------------------------------------------------

namespace {

bool SizeAllowed(int width, int height) {
  return width > 0 && height > 0 && width <= GLMaxTextureSize() && height <= GLMaxTextureSize();
}

}  // namespace

Ref<TTexture> CreateTexture(int width, int height, int format) {
  if (!HaveGL() || !SizeAllowed(width, height)) return nullptr;
  const TextureFormatInfo f = TextureFormatFor(format, GPUVendor(), ShaderModel4Supported != 0,
                                               GLExtensionSupported("GL_EXT_packed_float") != 0);
  if (f.status == TextureFormatInfo::kUnsupported) return nullptr;
  if (f.status == TextureFormatInfo::kInvalid) throw ScriptError("Invalid texture format specified.");
  Ref<TTextureReference> r = New<TTextureReference>();
  r->leformat = format;
  r->_target = height == 1 ? GL_TEXTURE_1D : GL_TEXTURE_2D;
  Ref<TTexture> texture = r->Instance();
  texture->Bind(0);
  // Errors left by earlier calls would be taken for this upload's.
  while (glGetError() != GL_NO_ERROR) {
  }
  // The texels start undefined, so GL allocates the level without an upload buffer.
  if (height == 1)
    glTexImage1D(GL_TEXTURE_1D, 0, f.internalFormat, width, 0, GLenum(f.uploadFormat), GL_UNSIGNED_BYTE, nullptr);
  else
    glTexImage2D(GL_TEXTURE_2D, 0, f.internalFormat, width, height, 0, GLenum(f.uploadFormat), GL_UNSIGNED_BYTE,
                 nullptr);
  glFinish();
  // Without an upload buffer of our own, the driver's allocation is the one that can fail;
  // the texture is let go with its handle.
  if (glGetError() == GL_OUT_OF_MEMORY) throw ScriptError("Null buffer");
  r->_width = width;
  r->_height = height;
  texture->SetFilter(2);
  r->format = f.internalFormat;
  return texture;
}

Ref<TTexture> CreateCubemap(int width, int height, int) {
  if (!HaveGL() || !SizeAllowed(width, height)) return nullptr;
  Ref<TTextureReference> r = New<TTextureReference>();
  r->_target = GL_TEXTURE_CUBE_MAP;
  Ref<TTexture> texture = r->Instance();
  texture->Bind(0);
  texture->Clamp(1, 1, 1);
  r->_width = width;
  r->_height = height;
  return texture;
}

}  // namespace gh
