#pragma once
// A current world for tests of bodies as scripts make them: collision type 1 collides
// with itself (and the table is cleared afterwards), boxes of type 1 (or another), a floor.
#include "math/tvec.h"
#include "physics/body.h"
#include "physics/body_commands.h"
#include "physics/collision_types.h"
#include "tests/scene/scene_fixtures.h"

namespace gh::test {

class BodySceneTest : public SceneTest {
protected:
  void SetUp() override {
    SceneTest::SetUp();
    ClearCollisions();
    Collisions(1, 1, 1);
  }
  void TearDown() override {
    ClearCollisions();
    SceneTest::TearDown();
  }
  // A box of full sizes s at p; dynamic when mass > 0.
  static Ref<TBody> Box(Vec3f s, Vec3f p, float mass, int collisionType = 1) {
    Ref<TBody> b = CreateBodyBox(s.x, s.y, s.z, nullptr);
    b->SetPositionf(p.x, p.y, p.z, 1);
    b->collisiontype = collisionType;
    if (mass > 0) b->SetMass(mass);
    return b;
  }
  // 40 x 40 m, its top at y = 0.
  static Ref<TBody> Floor() { return Box({40, 1, 40}, {0, -0.5f, 0}, 0); }
};

}  // namespace gh::test
