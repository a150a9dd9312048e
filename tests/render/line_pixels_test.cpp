// The pixels of a 2D line: one per step of the longer axis, both ends, nothing
// outside the area however long the line is.
#include "render/line_pixels.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace gh {
namespace {

TEST(LinePixels, OnePixelPerStepBothEndsAndNothingOutsideTheArea) {
  struct Case {
    int64_t x1, y1, x2, y2;
    int width, height;
    int expected;
  };
  const Case cases[] = {
      {0, 0, 10, 3, 100, 100, 11},
      {10, 3, 0, 0, 100, 100, 11},
      {0, 0, 0, 0, 100, 100, 1},
      {-5, 2, 5, 2, 3, 10, 3},
      {INT32_MIN, 0, INT32_MAX, 1, 16, 16, 16},
      {0, INT32_MIN, 0, INT32_MAX, 16, 16, 16},
      {50, 50, 60, 60, 10, 10, 0},
  };
  for (const Case& c : cases) {
    int count = 0;
    bool outside = false;
    LinePixels(c.x1, c.y1, c.x2, c.y2, c.width, c.height).ForEach([&](int x, int y) {
      ++count;
      outside |= x < 0 || y < 0 || x >= c.width || y >= c.height;
    });
    EXPECT_EQ(count, c.expected) << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;
    EXPECT_FALSE(outside);
  }
}

}  // namespace
}  // namespace gh
