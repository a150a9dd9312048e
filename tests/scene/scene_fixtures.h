#pragma once
// Shared fixtures of the scene tests: a fresh current world per test, the scene test
// objects and comparisons with a tolerance.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "foundation/engine_globals.h"
#include "physics/world_creation.h"
#include "platform/object.h"
#include "scene/world.h"
#include "scene/world_commands.h"
#include "tests/scene/scene_test_objects.h"

namespace gh::test {

// A world made current for the test and cleared afterwards.
class SceneTest : public ::testing::Test {
protected:
  void SetUp() override {
    world = CreateWorld();
    ASSERT_TRUE(world);
  }
  void TearDown() override {
    if (world) world->Clear();
    world = nullptr;
    currentworld = nullptr;
    GCCollect();
  }
  Ref<TWorld> world;
};

inline void ExpectNear(const Vec3f& a, const Vec3f& b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

inline void ExpectMatNear(const Mat4f& a, const Mat4f& b, float eps = 1e-4f) {
  const float* x = a.data();
  const float* y = b.data();
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(x[i], y[i], eps) << "element " << i;
}

}  // namespace gh::test
