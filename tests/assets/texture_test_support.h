#pragma once
// Shared by the texture and material tests: a small GL window with the engine module
// started, what the log printed during a call, and texels read back with glGetTexImage.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/engine_module.h"
#include "platform/window.h"

namespace gh::test {

// Opens the test window once per process (64 x 64) and starts the engine module.
inline void OpenTestWindow() {
  if (!GraphicsOpen()) {
    ASSERT_EQ(Graphics(64, 64), 1) << GraphicsError();
  }
  InitEngineModule();
}

// What the log printed while fn ran (an exception passes on, the capture ended).
inline std::string Printed(const std::function<void()>& fn) {
  testing::internal::CaptureStdout();
  try {
    fn();
  } catch (...) {
    testing::internal::GetCapturedStdout();
    throw;
  }
  return testing::internal::GetCapturedStdout();
}

inline size_t CountOf(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The RGBA8 texels of a level of the texture bound to target (a cube face target for
// cube maps), tightly packed.
inline std::vector<uint32_t> TexelsOf(GLenum target, int level, int w, int h) {
  std::vector<uint32_t> texels(size_t(w) * size_t(h));
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glGetTexImage(target, level, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());  // ARGB on little-endian
  return texels;
}

inline int TexParameter(GLenum target, GLenum name) {
  GLint v = 0;
  glGetTexParameteriv(target, name, &v);
  return v;
}

inline int LevelParameter(GLenum target, int level, GLenum name) {
  GLint v = 0;
  glGetTexLevelParameteriv(target, level, name, &v);
  return v;
}

inline int GetInt(GLenum name) {
  GLint v = 0;
  glGetIntegerv(name, &v);
  return v;
}

}  // namespace gh::test
