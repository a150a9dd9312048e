// Answers a benchmark compares between the engine and its Bullet or raw GL baseline.
#pragma once

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <GL/glew.h>

#include <vector>

namespace bench {

// The nearest hit of a ray against a Bullet triangle shape, as a fraction of the ray
// (above 1: no hit). Use: shape.performRaycast(&hit, hit.m_from, hit.m_to).
struct ClosestTriangleHit : btTriangleRaycastCallback {
  ClosestTriangleHit(const btVector3& from, const btVector3& to) : btTriangleRaycastCallback(from, to) {}
  btScalar reportHit(const btVector3&, btScalar fraction, int, int) override {
    if (fraction < best) best = fraction;
    return fraction;
  }
  btScalar best = 2;
};

// Whether GL buffers a and b hold the same bytes (a not empty).
inline bool SameBuffer(GLenum target, GLuint a, GLuint b) {
  GLint size[2] = {};
  std::vector<char> bytes[2];
  const GLuint both[2] = {a, b};
  for (int side = 0; side < 2; ++side) {
    glBindBuffer(target, both[side]);
    glGetBufferParameteriv(target, GL_BUFFER_SIZE, &size[side]);
    bytes[side].resize(size_t(size[side]));
    glGetBufferSubData(target, 0, size[side], bytes[side].data());
  }
  glBindBuffer(target, 0);
  return size[0] > 0 && bytes[0] == bytes[1];
}

}  // namespace bench
