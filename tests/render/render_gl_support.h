#pragma once
// Shared by the render GL tests: a window of a given size with the engine module and
// the Lua state started, the back buffer current, the alpha function the renderer
// start-up sets, and pixels read back top-down.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "assets/shader_commands.h"
#include "engine/engine_module.h"
#include "foundation/engine_globals.h"
#include "platform/pixmap.h"
#include "platform/window.h"
#include "render/buffer.h"
#include "render/buffer_commands.h"
#include "render/draw2d.h"
#include "render/renderer_startup.h"
#include "script/lua_state.h"

namespace gh::test {

using Rgba = std::array<int, 4>;

inline std::string Text(const Rgba& c) {
  std::string text = "(";
  for (size_t i = 0; i < c.size(); ++i) {
    if (i) text += ", ";
    text += std::to_string(c[i]);
  }
  return text += ")";
}

// Opens (or resizes) the window, starts the engine and makes the back buffer current
// with the GL and 2D state at their start values, whatever the test before drew.
inline void OpenRenderWindow(int width, int height) {
  if (!GraphicsOpen() || GraphicsWidth() != width || GraphicsHeight() != height) {
    ASSERT_EQ(Graphics(width, height), 1) << GraphicsError();
    // The GL drawable takes a window's new size when a frame is presented: grown past
    // the size it was made with, it would keep only that much of every frame.
    Flip(0);
  }
  InitEngineModule();
  if (!GlobalLuaState) InitScripting(0);
  SetShader(nullptr);
  glUseProgram(0);
  SetBaseGLState();
  glColor4f(1, 1, 1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  SetBuffer(BackBuffer());
  SetBlend(0);
  SetColorf(1, 1, 1, 1);
  SetViewport(nullptr);
}

inline int GetInt(GLenum name) {
  GLint v = 0;
  glGetIntegerv(name, &v);
  return v;
}

inline void RunLua(const std::string& lua) { ASSERT_EQ(GlobalLuaState->DoString(lua), 1) << lua; }

// A top-down image of RGBA values.
struct Image {
  int width = 0, height = 0;
  std::vector<Rgba> pixels;

  Image() = default;
  Image(int w, int h, Rgba fill = {0, 0, 0, 0}) : width(w), height(h), pixels(size_t(w) * size_t(h), fill) {}
  Rgba& at(int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
  const Rgba& at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

inline Rgba FromARGB(int argb) {
  const uint32_t v = uint32_t(argb);
  return {int((v >> 16) & 255), int((v >> 8) & 255), int(v & 255), int(v >> 24)};
}

// A pixmap as an image; bottomUp pixmaps (render textures) are turned over.
inline Image FromPixmap(TPixmap& p, bool bottomUp) {
  Image image(p.width, p.height);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) image.at(x, y) = FromARGB(p.ReadPixel(x, bottomUp ? p.height - 1 - y : y));
  return image;
}

// What the bound framebuffer holds, top-down (the current buffer's height).
inline Image ReadBound(int width, int height) {
  std::vector<unsigned char> bytes(size_t(width) * size_t(height) * 4);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
  Image image(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const unsigned char* p = &bytes[(size_t(height - 1 - y) * size_t(width) + size_t(x)) * 4];
      image.at(x, y) = {p[0], p[1], p[2], p[3]};
    }
  return image;
}

// Every pixel within tolerance in each of the first `channels` channels; reports the
// first few that are not.
inline ::testing::AssertionResult SameImage(const Image& want, const Image& got, int tolerance = 0,
                                            int channels = 4) {
  if (want.width != got.width || want.height != got.height)
    return ::testing::AssertionFailure()
           << "size " << got.width << " x " << got.height << ", want " << want.width << " x " << want.height;
  int bad = 0;
  ::testing::AssertionResult result = ::testing::AssertionFailure();
  for (int y = 0; y < want.height; ++y)
    for (int x = 0; x < want.width; ++x)
      for (int c = 0; c < channels; ++c)
        if (std::abs(want.at(x, y)[size_t(c)] - got.at(x, y)[size_t(c)]) > tolerance) {
          if (bad < 8)
            result << "at " << x << "," << y << ": " << Text(got.at(x, y)) << ", want " << Text(want.at(x, y))
                   << "\n";
          ++bad;
          break;
        }
  if (bad == 0) return ::testing::AssertionSuccess();
  return result << bad << " pixels differ";
}

}  // namespace gh::test
