#pragma once
// The pixels of a 2D line, each once, both ends included, limited to the pixels of a
// width x height area (so a line of any length costs at most the area's size). Pixel
// i of n = max(|dx|, |dy|) steps lies i steps along the major axis and at the rounded
// fraction i / n along the other; the result does not depend on the area.
#include <cstdint>

namespace gh {

struct LinePixelSpan {
  int64_t first = 0, last = -1;  // steps of the major axis inside the area
};

class LinePixels {
public:
  LinePixels(int64_t x1, int64_t y1, int64_t x2, int64_t y2, int width, int height);

  // Calls fn(x, y) for each pixel inside the area, from the first end to the second.
  template <class F>
  void ForEach(F&& fn) const {
    for (int64_t i = span_.first; i <= span_.last; ++i) {
      const int64_t minor = Minor(i);
      if (minor < 0 || minor >= minorLimit_) continue;
      const int64_t major = major1_ + i * majorStep_;
      if (xMajor_)
        fn(int(major), int(minor));
      else
        fn(int(minor), int(major));
    }
  }

private:
  int64_t Minor(int64_t i) const;

  bool xMajor_ = true;
  int64_t major1_ = 0, majorStep_ = 1, minor1_ = 0, minorDelta_ = 0, steps_ = 0;
  int64_t minorLimit_ = 0;
  LinePixelSpan span_;
};

}  // namespace gh
