#pragma once
// Textures: GL texture objects shared through handles. A TTexture is a small handle on
// a reference-counted TTextureReference that owns the GL texture name, its target,
// size, filter and clamp modes, and the framebuffer and renderbuffer names that render
// targets attach. File textures are cached by resolved path (LoadTexture,
// assets/texture_loading.h); textures made in code (CreateTexture, CreateCubemap) are
// unnamed and uncached.
//
// Counting: every strong handle adds one to the reference's refcount, a weak handle
// (isweakreference = 1) adds nothing. The last strong handle's Free, or its
// destruction by the collector, frees the reference: its GL objects are deleted and it
// leaves the cache; the collector later destroys the reference object, which logs
// "Deleting texture reference "<name>"" for a named texture.
//
// A handle without a reference (NewTTexture in a script) answers 0, "" or Null to
// everything. All operations need the GL context of the main thread.
#include <map>
#include <string>

#include "platform/object.h"

namespace gh {

class TPixmap;
class TTextureReference;

class TTexture : public Object {
  GH_OBJECT(TTexture, Object)

public:
  ~TTexture() override;

  Ref<TTextureReference> reference;
  int isweakreference = 0;  // 1: this handle does not count towards the refcount

  // Releases this handle's count (unless weak) and drops the reference; the reference
  // is freed when no strong handle is left.
  int Free();
  // 1 when the handle has a live reference with a GL texture.
  int IsValid();
  // Draws the texture as a 2D image at x, y with that size (the 2D drawing module's
  // DrawImage, through the render boundary); 0 while no drawing module is there.
  int Draw(int x, int y, int width, int height);
  int Index();   // the GL texture name
  int Target();  // GL_TEXTURE_1D, GL_TEXTURE_2D or GL_TEXTURE_CUBE_MAP
  // The size of level 0 (the level argument is not read).
  int Width(int level = 0);
  int Height(int level = 0);
  std::string Name();
  // The GL internal format of a level (of the positive-x face for a cube map); binds.
  int Format(int level = 0);
  // Writes GetPixels(0, 0) by the lower-cased extension of path: "jpg" (quality 75),
  // "png" (compression 5), "bmp", "tga", "dds" (DXT5 with mipmaps). 1 when written; 0
  // for any other extension or a texture whose format cannot be read back.
  int Save(const std::string& path);
  // mode: 1 mipmapped, 2 linear, 3 nearest, 0 leaves the GL filters. Binds (unit 0).
  int SetFilter(int mode);
  // Clamp flags of the s, t and r axes (non-zero: clamp to edge, 0: repeat). Binds.
  int Clamp(int s, int t, int r);
  // Uploads a pixmap as a level (of a cube face); see TTextureReference::SetPixels.
  int SetPixels(TPixmap* pixmap, int level = 0, int face = 0);
  // Reads a level (of a cube face, 0 to 5 from positive x) back into a new pixmap:
  // A8, I8, RGB888 (depth as grey) or RGBA8888 by the internal format, with rows
  // aligned to 4 bytes and the level's own size. Null, after the serious message box
  // "Unknown texture format.", for formats without 8-bit channels (float, 32-bit
  // depth, packed float).
  Ref<TPixmap> GetPixels(int level = 0, int face = 0);
  int GenMipMaps();
  // Binds on a texture unit (0 to 31; unit 0 stays active afterwards) and applies the
  // texture's anisotropy, filters and wrap modes. The anisotropy is AFilter's for
  // surface textures; pass textures and textures one texel wide or high get none.
  int Bind(int unit = 0);
};

class TTextureReference : public Object {
  GH_OBJECT(TTextureReference, Object)

public:
  TTextureReference();  // generates the GL texture name
  ~TTextureReference() override;

  int refcount = 0;         // strong handles
  std::string name;         // resolved path of a file texture: its key in the cache
  int _target = 0x0DE1;     // GL_TEXTURE_2D
  int _index = 0;           // the GL texture name
  int framebuffer[6] = {};  // attached by render-target code, deleted with the texture
  int renderbuffer[6] = {};
  int filter = 0;  // 1 mipmapped, 2 linear, 3 nearest, 0 leaves the GL filters
  int format = 0;  // GL internal format of level 0
  int _width = 0, _height = 0;
  int clampmode[3] = {};  // s, t, r: 1 clamps to the edge
  std::string tagname;
  int leformat = 0;  // the CreateTexture format code (0 for other textures)
  // Read by the renderer's passes at screen positions, texel for texel: a render target
  // (attaching sets it) or a pass's own lookup texture. Bind never filters it
  // anisotropically.
  bool passtexture = false;

  // The cached reference of a resolved path (exact key), or Null.
  static TTextureReference* Find(const std::string& name);
  // Leaves the cache (and the global object of its name, when that is this texture)
  // and deletes the GL texture, framebuffers and renderbuffers.
  int Free();
  // glGenerateMipmap, or GL_GENERATE_MIPMAP on vendor class 2.
  int GenMipmaps();
  // A new strong handle.
  Ref<TTexture> Instance();
  // Uploads a pixmap as a level: I8 as luminance, A8 as alpha, BGR888 and RGB888 as RGB,
  // BGRA8888 and RGBA8888 as RGBA (any pitch). The texture takes the pixmap's size.
  // Another pixmap format shows the serious message box "Unknown pixmap format.".
  int SetPixels(TPixmap* pixmap, int level = 0, int face = 0);

private:
  std::string freedName_;  // the name Free cleared, for the deletion line
};

// TTexture::Bind on the reference itself (for code that holds no handle).
int BindTextureReference(TTextureReference& reference, int unit);

// The texture reference cache: resolved path -> reference.
std::map<std::string, Ref<TTextureReference>>& TextureReferenceMap();

// Global texture settings.
extern float textureanisotropy;  // anisotropy every Bind applies (AFilter); 1.0
extern int texturetrilinear;     // mode 1 minifies with LINEAR_MIPMAP_LINEAR when set (TFilter)
extern int texturequality;       // the DDS reader skips large top levels by it (SetTextureQuality); 1

// A texture of width x height with undefined texels: 1D when height is 1, else 2D,
// linear filtering. format is a code of assets/texture_formats.h. Null for sizes of 0
// or less or above GL_MAX_TEXTURE_SIZE, and for packed float (9) without
// GL_EXT_packed_float; other codes raise "Invalid texture format specified." (a Lua
// error in a script call).
Ref<TTexture> CreateTexture(int width, int height, int format);
// A cube map clamped on all axes, without face storage (render targets fill the
// faces). Null for sizes of 0 or less or above GL_MAX_TEXTURE_SIZE. The script command
// passes a third number that is not read.
Ref<TTexture> CreateCubemap(int width, int height, int unused = 0);

}  // namespace gh
