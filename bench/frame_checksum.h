#pragma once
// What a GL side drew: a checksum of the pixels of the bound framebuffer, read back
// outside the timing.
#include <GL/glew.h>

#include <cstdint>
#include <vector>

#include "checksum.h"

namespace bench {

inline uint64_t FrameChecksum(int width, int height) {
  std::vector<unsigned char> pixels(size_t(width) * size_t(height) * 4);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  Checksum sum;
  sum.AddBytes(pixels.data(), pixels.size());
  return sum.Value();
}

}  // namespace bench
