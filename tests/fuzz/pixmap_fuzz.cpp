// The pixmap readers (BMP, TGA, PNG, JPEG, tried in turn) over the input's bytes. An
// image that loads must be within the readers' limits and readable at its corners.
// Read from a stream of the input and zeros after it, the image's own bytes load as the
// input with the zeros does, pixel for pixel (the readers never needed a byte past
// them), and data that begins no image is read no further than its first bytes.
#include <algorithm>
#include <vector>

#include "platform/image_extent.h"
#include "platform/pixmap.h"
#include "support/fuzz_support.h"

using namespace gh;

namespace {

bool Same(TPixmap* a, TPixmap* b) {
  if (a->width != b->width || a->height != b->height || a->format != b->format) return false;
  for (int y = 0; y < a->height; ++y)
    for (int x = 0; x < a->width; ++x)
      if (a->ReadPixel(x, y) != b->ReadPixel(x, y)) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Rejecting([&] {
    Ref<TPixmap> p = LoadPixmapFromMemory(data, size);
    if (p) {
      if (p->width <= 0 || p->height <= 0 || p->width > 16384 || p->height > 16384) fuzz::Fail("image size");
      p->ReadPixel(0, 0);
      p->ReadPixel(p->width - 1, p->height - 1);
    }
  });
  fuzz::Rejecting([&] {
    constexpr size_t kZeros = 70000;  // past one read of 64 KiB
    std::vector<unsigned char> whole(data, data + size);
    whole.resize(size + kZeros);
    const int64_t step = 1 + (size ? data[size - 1] % 5000 : 0);
    Ref<fuzz::PiecewiseStream> stream = New<fuzz::PiecewiseStream>(data, size, step, int64_t(kZeros));
    std::vector<unsigned char> image;
    if (!ReadImageFile(stream.get(), image)) {
      if (LoadPixmapFromMemory(whole.data(), whole.size())) fuzz::Fail("an image that loads is not found");
      if (stream->given > 4096 + 18) fuzz::Fail("data that begins no image is read past its first bytes");
      return;
    }
    if (image.size() > whole.size() || !std::equal(image.begin(), image.end(), whole.begin()))
      fuzz::Fail("the image's bytes are not the stream's first bytes");
    Ref<TPixmap> q = LoadPixmapFromMemory(image.data(), image.size());
    if (!q) return;
    Ref<TPixmap> all = LoadPixmapFromMemory(whole.data(), whole.size());
    if (!all || !Same(all.get(), q.get())) fuzz::Fail("the image's own bytes load otherwise than the whole stream");
  });
  GCCollect();
  return 0;
}
