/*
 * Thin helpers: a wire box drawn by DrawAABB as an AABB centred on the origin, wrappers for
 * texture binding and unit selection, and a memcmp that tolerates Null.
 */
#include "render/gl_utility.h"

#include <GL/glew.h>

#include <cstring>

#include "math/box.h"
#include "scene/draw_box.h"

namespace gh {

int DrawWireBox(float width, float height, float depth) {
  AABBf box;
  box.x0 = -width / 2, box.x1 = width / 2;
  box.y0 = -height / 2, box.y1 = height / 2;
  box.z0 = -depth / 2, box.z1 = depth / 2;
  return DrawAABB(box, 0);
}

int GLBindTexture(int target, int id) {
  glBindTexture(GLenum(target), GLuint(id));
  return 0;
}

int GLActiveTexture(int unit) {
  glActiveTextureARB(GLenum(GL_TEXTURE0 + unsigned(unit)));
  return 0;
}

int CompareBytes(const void* a, const void* b, int n) {
  if (n <= 0) return 1;
  // Two Null pointers count as equal; a single Null counts as different.
  if (!a || !b) return a == b ? 1 : 0;
  return std::memcmp(a, b, size_t(n)) == 0 ? 1 : 0;
}

}  // namespace gh
