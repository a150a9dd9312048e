// The pixmap readers (BMP, TGA, PNG, JPEG, tried in turn) over the input's bytes. An
// image that loads must be within the readers' limits and readable at its corners.
#include "platform/pixmap.h"
#include "support/fuzz_support.h"

using namespace gh;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Rejecting([&] {
    Ref<TPixmap> p = LoadPixmapFromMemory(data, size);
    if (!p) return;
    if (p->width <= 0 || p->height <= 0 || p->width > 16384 || p->height > 16384) fuzz::Fail("image size");
    p->ReadPixel(0, 0);
    p->ReadPixel(p->width - 1, p->height - 1);
  });
  GCCollect();
  return 0;
}
