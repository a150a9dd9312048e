// Reading a buffer's pixels back and saving them as an image file.
#include <GL/glew.h>

#include <algorithm>

#include "assets/image_writers.h"
#include "assets/pixel_store.h"
#include "assets/texture.h"
#include "foundation/engine_globals.h"
#include "platform/filesystem.h"
#include "platform/gl_caps.h"
#include "platform/pixmap.h"
#include "platform/text.h"
#include "platform/window.h"
#include "render/buffer.h"

namespace gh {

namespace {

Ref<TPixmap> ReadBackBuffer(int width, int height) {
  Ref<TPixmap> rows = CreatePixmap(width, height, PF_RGB888);
  {
    PixelStoreScope store(PixelStoreScope::kPack, width, 3, rows->pitch);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rows->pixels);
  }
  return YFlipPixmap(rows.get());  // GL reads bottom-up; row 0 is the top
}

// The image at the draw size: each pixel from the same place in the image, clamped to
// its edges.
Ref<TPixmap> FitToDrawSize(TPixmap& image, int width, int height) {
  Ref<TPixmap> fitted = CreatePixmap(width, height, PF_RGB888);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      fitted->WritePixel(x, y, image.ReadPixel(std::min(x, image.width - 1), std::min(y, image.height - 1)));
  return fitted;
}

}  // namespace

Ref<TPixmap> TBuffer::GetPixels() {
  if (!GraphicsOpen()) return nullptr;
  if (this == backbuffer.get()) {
    const Ref<TBuffer> previous = currentbuffer;
    if (previous.get() != this) MakeCurrent();
    Ref<TPixmap> pixels = ReadBackBuffer(Width(), Height());
    if (previous && previous.get() != this) previous->MakeCurrent();
    return pixels;
  }
  if (!colorbuffer[0]) return nullptr;
  Ref<TPixmap> image = colorbuffer[0]->GetPixels(0, 0);
  if (!image || (image->width == drawwidth && image->height == drawheight)) return image;
  // Scripts can write the draw size: no image beyond what a texture can hold.
  const int limit = GLMaxTextureSize();
  if (drawwidth <= 0 || drawheight <= 0 || drawwidth > limit || drawheight > limit) return nullptr;
  return FitToDrawSize(*image, drawwidth, drawheight);
}

int TBuffer::Save(const std::string& path, int quality) {
  const std::string extension = ToLower(ExtractExt(path));
  int (*writer)(TPixmap*, const std::string&, int) = nullptr;
  if (extension == "jpg")
    writer = [](TPixmap* p, const std::string& to, int q) { return SavePixmapJPG(p, to, q); };
  else if (extension == "png")
    writer = [](TPixmap* p, const std::string& to, int) { return SavePixmapPNG(p, to, 5); };
  else if (extension == "tga")
    writer = [](TPixmap* p, const std::string& to, int) { return SavePixmapTGA(p, to); };
  else if (extension == "bmp")
    writer = [](TPixmap* p, const std::string& to, int) { return SavePixmapBMP(p, to); };
  if (!writer) return 0;
  Ref<TPixmap> pixels = GetPixels();
  return pixels ? writer(pixels.get(), path, quality) : 0;
}

}  // namespace gh
