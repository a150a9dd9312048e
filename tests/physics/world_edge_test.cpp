// The world's edge: a body or a controller that leaves the world (SetWorldSize) stops
// at its edge, however fast it went: thrown at absurd speeds with and without swept
// collision, pushed by a force no speed can hold, a car on a spring of absurd
// stiffness, controllers given absurd speeds.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "math/tvec.h"
#include "physics/body.h"
#include "physics/body_commands.h"
#include "physics/collision_types.h"
#include "physics/controller.h"
#include "physics/physics_library.h"
#include "physics/vehicle.h"
#include "scene/world_commands.h"
#include "tests/physics/body_scene.h"

namespace gh {
namespace {

constexpr float kEdge = 50;  // the world is 100 m on each side

class WorldEdgeTest : public test::BodySceneTest {
protected:
  void SetUp() override {
    test::BodySceneTest::SetUp();
    Ref<TVec3> size = New<TVec3>(Vec3f{2 * kEdge, 2 * kEdge, 2 * kEdge});
    SetWorldSize(size.get());
  }
};

// Where an entity reaches along an axis, toward one side: a body's box, a controller's feet.
float Reach(TEntity* e, int axis, float side) {
  if (auto* c = DownCast<TController>(e)) {
    const Vec3f at = c->WorldPosition();
    return axis == 0 ? at.x : axis == 1 ? at.y : at.z;
  }
  float lo[3], hi[3];
  NewtonBodyGetAABB(static_cast<TBody*>(e)->LibraryBody(), lo, hi);
  return side > 0 ? hi[axis] : lo[axis];
}

// Whether it is still in the world: a controller's feet, some of a body's box.
bool InWorld(TEntity* e) {
  for (int axis = 0; axis < 3; ++axis) {
    for (float side : {-1.0f, 1.0f}) {
      const float nearSide = Reach(e, axis, -side);
      if (!std::isfinite(nearSide) || nearSide * side > kEdge + 0.01f) return false;
    }
  }
  return true;
}

TEST_F(WorldEdgeTest, WhatLeavesTheWorldStopsAtItsEdgeWhateverItsSpeed) {
  struct Case {
    std::string name;
    std::function<Ref<TEntity>()> make;
    int axis;
    float side;
    int steps;  // by which it has reached the edge
  };
  auto thrown = [](Vec3f velocity, int swept) {
    return [=]() -> Ref<TEntity> {
      Ref<TBody> b = Box({1, 1, 1}, {0, 0, 0}, 1);
      b->SetSweptCollisionMode(swept);
      b->SetVelocity(&velocity.x, 1);
      return b;
    };
  };
  std::vector<Case> cases;
  for (int swept : {0, 1}) {
    const std::string mode = swept ? ", swept" : ", not swept";
    cases.push_back({"a box up at 1e3 m/s" + mode, thrown({0, 1e3f, 0}, swept), 1, 1, 10});
    cases.push_back({"a box up at 1e30 m/s" + mode, thrown({0, 1e30f, 0}, swept), 1, 1, 1});
    cases.push_back({"a box down at 1e30 m/s" + mode, thrown({0, -1e30f, 0}, swept), 1, -1, 1});
    cases.push_back({"a box across at 1e20 m/s" + mode, thrown({-1e20f, 1e3f, 1e20f}, swept), 0, -1, 1});
  }
  cases.push_back({"a sphere up at 1e35 m/s",
                   [] {
                     Ref<TBody> b = CreateBodySphere(0.3f, nullptr);
                     b->SetMass(2);
                     const float v[3] = {0, 1e35f, 0};
                     b->SetVelocity(v, 1);
                     return Ref<TEntity>(b);
                   },
                   1, 1, 1});
  cases.push_back({"a gram pushed by a force no speed can hold",
                   [] {
                     Ref<TBody> b = Box({0.1f, 0.1f, 0.1f}, {0, 0, 0}, 0.001f);
                     b->AddForcef(3e38f, 0, 0, 1);
                     return Ref<TEntity>(b);
                   },
                   0, 1, 1});
  cases.push_back({"a car on springs of stiffness 1e30",
                   [] {
                     Floor();
                     Ref<TBody> chassis = Box({2, 0.5f, 4}, {0, 0.8f, 0}, 100);
                     Ref<TVehicle> car = CreateVehicle(chassis.get());
                     for (float x : {-0.9f, 0.9f}) {
                       for (float z : {-1.5f, 1.5f})
                         car->AddTire(New<TVec3>(Vec3f{x, -0.25f, z}).get(), 0.4f, 0.2f, 2000, 0);
                     }
                     // Made as no script can make it now.
                     for (auto& t : car->tire) t->springconstant = 1e30f;
                     return Ref<TEntity>(chassis);
                   },
                   1, 1, 10});
  cases.push_back({"a controller up at 1e30 m/s",
                   [] {
                     Ref<TController> c = CreateController(2, 0.5f, 0.5f, 45);
                     c->SetMass(1);
                     const float v[3] = {0, 1e30f, 0};
                     c->SetVelocity(v, 1);
                     return Ref<TEntity>(c);
                   },
                   1, 1, 1});
  cases.push_back({"a controller walking at 1e5 m/s",
                   [] {
                     Ref<TController> c = CreateController(2, 0.5f, 0.5f, 45);
                     c->SetMass(1);
                     c->Update(0, 1e5f, 0, 0, 1e30f, 1, 0);  // along +z
                     return Ref<TEntity>(c);
                   },
                   2, 1, 1});
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Ref<TEntity> e = k.make();
    auto* body = DownCast<TBody>(e.get());
    auto* controller = DownCast<TController>(e.get());
    for (int step = 1; step <= 60; ++step) {
      UpdateWorld(1);
      ASSERT_TRUE(InWorld(e.get())) << "step " << step << ": at " << e->WorldPosition().x << ", "
                                    << e->WorldPosition().y << ", " << e->WorldPosition().z;
      if (step == k.steps) {
        EXPECT_NEAR(Reach(e.get(), k.axis, k.side), k.side * kEdge, 0.05f) << "at the edge";
      }
    }
    if (controller) {
      // Stopped there: it has only what falling since gave it.
      EXPECT_LT(controller->velocity_.Length(), 10);
    } else {
      // At rest there, and staying.
      EXPECT_LT(body->GetVelocity(1)->Value().Length(), 1e-3f);
      const Vec3f at = body->WorldPosition();
      for (int i = 0; i < 30; ++i) UpdateWorld(1);
      test::ExpectNear(body->WorldPosition(), at, 1e-3f);
    }
    world->Clear();
  }
}

}  // namespace
}  // namespace gh
