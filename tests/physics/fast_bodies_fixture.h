#pragma once
// Shared by the tests of fast bodies: a fresh world with a terrain maker in which the
// collision types 1 and 1, and 1 and 2, collide, stepped an update at a time.
#include <algorithm>
#include <cmath>
#include <vector>

#include "assets/surface.h"
#include "physics/body.h"
#include "physics/collision_types.h"
#include "scene/world_commands.h"
#include "tests/assets/assets_fixtures.h"
#include "tests/terrain/terrain_fixture.h"

namespace gh::test {

class FastBodiesTest : public TerrainTest {
protected:
  void SetUp() override {
    TerrainTest::SetUp();
    ClearCollisions();
    Collisions(1, 1, 1);
    Collisions(1, 2, 1);
  }
  void TearDown() override {
    ClearCollisions();
    TerrainTest::TearDown();
  }
  static void Steps(int n) {
    for (int i = 0; i < n; ++i) UpdateWorld(1);
  }
  static Ref<TBody> Typed(Ref<TBody> b, int type = 1) {
    if (b) b->collisiontype = float(type);
    return b;
  }
};

// A convex hull of the corners of an x * y * z box about the origin.
inline Ref<TSurface> BoxHull(float x, float y, float z) {
  std::vector<float> corners;
  for (int i = 0; i < 8; ++i)
    for (float c : {i & 1 ? x / 2 : -x / 2, i & 2 ? y / 2 : -y / 2, i & 4 ? z / 2 : -z / 2}) corners.push_back(c);
  return MakeSurface(corners, {});
}

// The lowest point of a body's collision where it is.
inline float Bottom(TBody* body) {
  float m[16];
  NewtonBodyGetMatrix(body->LibraryBody(), m);
  float lowest = INFINITY;
  NewtonCollisionForEachPolygonDo(
      NewtonBodyGetCollision(body->LibraryBody()), m,
      [](void* data, int count, const float* v, int) {
        for (int i = 0; i < count; ++i)
          *static_cast<float*>(data) = std::min(*static_cast<float*>(data), v[3 * i + 1]);
      },
      &lowest);
  return lowest;
}

}  // namespace gh::test
