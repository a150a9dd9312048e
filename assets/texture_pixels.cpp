// Texture pixels: read-back into pixmaps, uploads from pixmaps, and saving by extension.
#include <GL/glew.h>

#include <algorithm>
#include <vector>

#include "assets/dds_writer.h"
#include "assets/image_writers.h"
#include "assets/pixel_store.h"
#include "assets/texture.h"
#include "platform/filesystem.h"
#include "platform/message_box.h"
#include "platform/pixmap.h"
#include "platform/text.h"
#include "platform/window.h"

namespace gh {

namespace {

// For a cube map the face selects POSITIVE_X + face; any other target ignores face.
GLenum LevelTarget(const TTextureReference& r, int face) {
  return r._target == GL_TEXTURE_CUBE_MAP ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face) : GLenum(r._target);
}

// Only cube maps restrict the face, to 0..5; other targets accept any value because it is ignored.
bool FaceAllowed(const TTextureReference& r, int face) {
  return r._target != GL_TEXTURE_CUBE_MAP || (face >= 0 && face < 6);
}

struct ReadBack {
  int pixmapFormat = 0;
  GLenum readFormat = 0;
  bool depth = false;  // read as depth, stored as grey RGB
};

// Maps a GL internal format to the pixmap format and read-back format. DXT formats are read back
// decompressed as 8-bit RGB or RGBA. A format without a case answers false.
bool ReadBackFor(int internalFormat, ReadBack* out) {
  switch (internalFormat) {
    case GL_ALPHA:
    case GL_ALPHA8: *out = {PF_A8, GL_ALPHA}; return true;
    case GL_LUMINANCE:
    case GL_LUMINANCE8: *out = {PF_I8, GL_LUMINANCE}; return true;
    case GL_RGB:
    case GL_RGB8:
    case GL_COMPRESSED_RGB_S3TC_DXT1_EXT: *out = {PF_RGB888, GL_RGB}; return true;
    // 24-bit depth is read as one byte per texel and spread into grey RGB.
    case GL_DEPTH_COMPONENT24: *out = {PF_RGB888, GL_DEPTH_COMPONENT, true}; return true;
    case GL_RGBA:
    case GL_RGBA8:
    case GL_COMPRESSED_RGBA_S3TC_DXT1_EXT:
    case GL_COMPRESSED_RGBA_S3TC_DXT3_EXT:
    case GL_COMPRESSED_RGBA_S3TC_DXT5_EXT: *out = {PF_RGBA8888, GL_RGBA}; return true;
    default: return false;
  }
}

struct Upload {
  GLint internalFormat;
  GLenum dataFormat;
};

// BGR and BGRA pixmaps keep their byte order in the upload format, so the stored texture is RGB or
// RGBA either way.
bool UploadFor(int pixmapFormat, Upload* out) {
  switch (pixmapFormat) {
    case PF_I8: *out = {GL_LUMINANCE, GL_LUMINANCE}; return true;
    case PF_A8: *out = {GL_ALPHA, GL_ALPHA}; return true;
    case PF_BGR888: *out = {GL_RGB, GL_BGR}; return true;
    case PF_RGB888: *out = {GL_RGB, GL_RGB}; return true;
    case PF_BGRA8888: *out = {GL_RGBA, GL_BGRA}; return true;
    case PF_RGBA8888: *out = {GL_RGBA, GL_RGBA}; return true;
    default: return false;
  }
}

}  // namespace

Ref<TPixmap> TTexture::GetPixels(int level, int face) {
  if (!reference || !GraphicsOpen()) return nullptr;
  TTextureReference& r = *reference;
  // Format and the level queries below read the texture bound on unit 0, so the bind comes first.
  Bind(0);
  ReadBack how;
  // The format is checked before the face and level. An unreadable format therefore shows its
  // message even when the face or level is bad, and a bad face or level then returns Null
  // silently.
  if (!ReadBackFor(Format(level), &how)) {
    Notify("Unknown texture format.", 1);
    return nullptr;
  }
  if (!FaceAllowed(r, face) || level < 0) return nullptr;
  const GLenum target = LevelTarget(r, face);
  GLint width = 0, height = 0;
  glGetTexLevelParameteriv(target, level, GL_TEXTURE_WIDTH, &width);
  glGetTexLevelParameteriv(target, level, GL_TEXTURE_HEIGHT, &height);
  // A level that was never defined reports 0 x 0 and gives Null.
  if (width <= 0 || height <= 0) return nullptr;
  Ref<TPixmap> pixmap = CreatePixmap(width, height, how.pixmapFormat);
  if (how.depth) {
    // Depth is read tightly packed into its own buffer, one byte per texel, then copied row by row
    // into the three-byte pixmap.
    std::vector<unsigned char> depth(size_t(width) * size_t(height));
    {
      PixelStoreScope store(PixelStoreScope::kPack);
      glGetTexImage(target, level, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE, depth.data());
      glFinish();
    }
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const unsigned char v = depth[size_t(y) * size_t(width) + size_t(x)];
        unsigned char* p = pixmap->PixelPtr(x, y);
        p[0] = p[1] = p[2] = v;
      }
    return pixmap;
  }
  // The pack state follows the pixmap's width, bytes per pixel and pitch, so rows land at the
  // pixmap's pitch.
  PixelStoreScope store(PixelStoreScope::kPack, width, BytesPerPixel(how.pixmapFormat), pixmap->pitch);
  glGetTexImage(target, level, how.readFormat, GL_UNSIGNED_BYTE, pixmap->pixels);
  glFinish();
  return pixmap;
}

int TTextureReference::SetPixels(TPixmap* pixmap, int level, int face) {
  if (!pixmap || !GraphicsOpen()) return 0;
  BindTextureReference(*this, 0);
  _width = pixmap->width;
  _height = pixmap->height;
  Upload how;
  if (!UploadFor(pixmap->format, &how)) {
    Notify("Unknown pixmap format.", 1);
    return 0;
  }
  if (!FaceAllowed(*this, face) || level < 0) return 0;
  const int bpp = BytesPerPixel(pixmap->format);
  const unsigned char* data = pixmap->pixels;
  std::vector<unsigned char> tight;
  PixelStoreScope store(PixelStoreScope::kUnpack, pixmap->width, bpp, pixmap->pitch);
  // Otherwise each row's width * bpp bytes are copied: for example, width 10 RGB888 with pitch 40
  // copies 30 bytes of each row.
  if (!store.Fits()) {
    // A pitch GL cannot describe: upload a tightly packed copy of the rows.
    const size_t row = size_t(pixmap->width) * size_t(bpp);
    tight.resize(row * size_t(pixmap->height));
    for (int y = 0; y < pixmap->height; ++y)
      std::copy_n(pixmap->pixels + int64_t(y) * pixmap->pitch, row, tight.data() + row * size_t(y));
    data = tight.data();
  }
  format = how.internalFormat;
  // A 1D texture ignores face and the pixmap's height.
  if (_target == GL_TEXTURE_1D)
    glTexImage1D(GL_TEXTURE_1D, level, how.internalFormat, pixmap->width, 0, how.dataFormat, GL_UNSIGNED_BYTE, data);
  else
    glTexImage2D(LevelTarget(*this, face), level, how.internalFormat, pixmap->width, pixmap->height, 0,
                 how.dataFormat, GL_UNSIGNED_BYTE, data);
  glFinish();
  return 0;
}

int TTexture::Save(const std::string& path) {
  if (!reference) return 0;
  const std::string extension = ToLower(ExtractExt(path));
  // Other extensions return before anything is read back from GL.
  if (extension != "jpg" && extension != "png" && extension != "bmp" && extension != "tga" && extension != "dds")
    return 0;
  // Only level 0 of face 0 is saved, so a cube map writes its positive-x face.
  Ref<TPixmap> pixmap = GetPixels(0, 0);
  if (!pixmap) return 0;
  if (extension == "jpg") return SavePixmapJPG(pixmap.get(), path, 75);
  if (extension == "png") return SavePixmapPNG(pixmap.get(), path, 5);
  if (extension == "bmp") return SavePixmapBMP(pixmap.get(), path);
  if (extension == "tga") return SavePixmapTGA(pixmap.get(), path);
  // Only dds is left at this point.
  return SaveDDS(pixmap.get(), path, 5, kDDSMipmaps);
}

}  // namespace gh
