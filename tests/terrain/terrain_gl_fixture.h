#pragma once
// The terrain fixture with a GL window open before the world is made, so terrains get
// their GPU maps; and read-backs of those maps.
#include <GL/glew.h>

#include <array>
#include <vector>

#include "assets/texture.h"
#include "platform/pixmap.h"
#include "platform/window.h"
#include "script/lua_state.h"
#include "tests/render/render_gl_support.h"
#include "tests/terrain/terrain_fixture.h"

namespace gh::test {

class TerrainGLTest : public TerrainTest {
protected:
  void SetUp() override {
    // The size the camera tests open, so that tests of both kinds share one window.
    OpenRenderWindow(1360, 768);
    TerrainTest::SetUp();
  }
};


// An RGBA8 texture's texels by GL row (row 0 first).
struct Texels {
  int size = 0;
  std::vector<unsigned char> bytes;
  Rgba At(int column, int row) const {
    const unsigned char* p = &bytes[(size_t(row) * size + column) * 4];
    return {p[0], p[1], p[2], p[3]};
  }
};

inline Texels ReadTexture(TTexture& t) {
  Texels out;
  out.size = t.Width();
  out.bytes.resize(size_t(out.size) * out.size * 4);
  glBindTexture(GL_TEXTURE_2D, GLuint(t.Index()));
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.bytes.data());
  return out;
}

inline int ActiveUnit() {
  GLint unit = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
  return unit - GL_TEXTURE0;
}

}  // namespace gh::test
