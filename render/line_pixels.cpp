#include "render/line_pixels.h"

#include <algorithm>
#include <cstdlib>

namespace gh {

namespace {

// floor(a / b) for b > 0.
__int128 FloorDiv(__int128 a, __int128 b) {
  __int128 q = a / b;
  if ((a % b != 0) && (a < 0)) --q;
  return q;
}

}  // namespace

LinePixels::LinePixels(int64_t x1, int64_t y1, int64_t x2, int64_t y2, int width, int height) {
  const int64_t dx = x2 - x1, dy = y2 - y1;
  xMajor_ = std::llabs(dx) >= std::llabs(dy);
  const int64_t majorDelta = xMajor_ ? dx : dy;
  major1_ = xMajor_ ? x1 : y1;
  minor1_ = xMajor_ ? y1 : x1;
  minorDelta_ = xMajor_ ? dy : dx;
  majorStep_ = majorDelta < 0 ? -1 : 1;
  steps_ = std::llabs(majorDelta);
  const int64_t majorLimit = std::max(0, xMajor_ ? width : height);
  minorLimit_ = std::max(0, xMajor_ ? height : width);
  // Steps i with 0 <= major1 + i * step < majorLimit, within 0 .. steps.
  if (majorStep_ > 0) {
    span_.first = std::max<int64_t>(0, -major1_);
    span_.last = std::min<int64_t>(steps_, majorLimit - 1 - major1_);
  } else {
    span_.first = std::max<int64_t>(0, major1_ - (majorLimit - 1));
    span_.last = std::min<int64_t>(steps_, major1_);
  }
}

int64_t LinePixels::Minor(int64_t i) const {
  if (steps_ == 0) return minor1_;
  // minor1 + round(i * delta / steps), halves rounded up; 128 bits hold the product.
  const __int128 n = steps_;
  return minor1_ + int64_t(FloorDiv(2 * __int128(i) * minorDelta_ + n, 2 * n));
}

}  // namespace gh
