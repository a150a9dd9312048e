// The character controller in a stepped world: walking, steps and ramps, jumping, walls,
// what counts as ground, moving platforms, crouching, and many controllers at once.
#include "physics/controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "assets/surface.h"
#include "assets/surface_commands.h"
#include "math/tvec.h"
#include "physics/body.h"
#include "physics/body_commands.h"
#include "physics/collision_events.h"
#include "physics/collision_types.h"
#include "physics/physics_library.h"
#include "platform/engine_error.h"
#include "scene/entity_callbacks.h"
#include "scene/world_commands.h"
#include "tests/assets/assets_fixtures.h"
#include "tests/physics/body_scene.h"

namespace gh {
namespace {

// The collision events a controller gets, only those with eventsFrom when it is set.
int controllerEvents = 0;
TEntity* eventsFrom = nullptr;
int CountEvent(TEntity*, TEntity* other, TVec3*, TVec3*, TVec3*, float) {
  if (!eventsFrom || other == eventsFrom) ++controllerEvents;
  return 0;
}

class ControllerTest : public test::BodySceneTest {
protected:
  void SetUp() override {
    test::BodySceneTest::SetUp();
    floor = Floor();
  }
  // A box of full sizes s around p made as a closed mesh of 12 triangles, placed in the
  // level's frame: the body stays at the origin.
  static Ref<TBody> MeshSlab(Vec3f s, Vec3f p) {
    std::vector<float> corners;
    for (int i = 0; i < 8; ++i)
      for (float c : {p.x + (i & 1 ? s.x : -s.x) / 2, p.y + (i & 2 ? s.y : -s.y) / 2, p.z + (i & 4 ? s.z : -s.z) / 2})
        corners.push_back(c);
    std::vector<int> triangles;
    for (const std::array<int, 4>& q :
         {std::array<int, 4>{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}})
      for (int k : {q[0], q[1], q[2], q[2], q[3], q[0]}) triangles.push_back(k);
    Ref<TSurface> surface = test::MakeSurface(corners, triangles);
    Ref<TBody> b = CreateBodyTree(surface.get(), nullptr);
    b->collisiontype = 1;
    return b;
  }
  // A controller 2 high, radius 0.5, step height 0.5, walkable up to 45 degrees.
  Ref<TController> Walker(Vec3f at = {0, 0, 0}) {
    Ref<TController> c = CreateController(2, 0.5f, 0.5f, 45);
    c->SetPositionf(at.x, at.y, at.z, 1);
    c->collisiontype = 1;
    c->SetMass(1);
    return c;
  }
  // Walks along +z at speed for the given seconds (acceleration unlimited).
  void Walk(TController* c, float speed, float seconds) {
    for (int i = 0; i < int(seconds * 60); ++i) {
      c->Update(0, speed, 0, 0, 1000, 1, 0);
      UpdateWorld(1);
    }
  }
  Ref<TBody> floor;
};

TEST_F(ControllerTest, WalksAtTheAskedSpeedOnTheGround) {
  Ref<TController> c = Walker();
  Walk(c.get(), 3, 1);
  EXPECT_EQ(ControllerAirborne(c.get()), 0);
  test::ExpectNear(c->GetVelocity(1)->Value(), {0, 0, 3}, 1e-3f);
  EXPECT_NEAR(c->WorldPosition().z, 3, 0.1f);
  EXPECT_NEAR(c->WorldPosition().y, 0, 0.01f);
  // The acceleration limit: at most maxaccel / 60 per step on each local axis.
  c->Update(0, 0, 1, 0, 0.5f, 1, 0);
  UpdateWorld(1);
  test::ExpectNear(c->GetVelocity(0)->Value(), {0.5f / 60, 0, 3 - 0.5f / 60}, 1e-4f);
  EXPECT_EQ(c->Active(), 1);
}

TEST_F(ControllerTest, ClimbsLowStepsAndWalkableRampsOnly) {
  struct Case {
    const char* name;
    float stepHeight, rampAngle;
    bool climbs;
  };
  for (const Case& k : {Case{"0.4 step", 0.4f, 0, true}, Case{"0.6 step", 0.6f, 0, false},
                        Case{"40 degree ramp", 0, 40, true}, Case{"50 degree ramp", 0, 50, false}}) {
    SCOPED_TRACE(k.name);
    Ref<TBody> obstacle;
    if (k.stepHeight > 0) {
      obstacle = Box({6, k.stepHeight, 6}, {0, k.stepHeight / 2, 5}, 0);  // its near side at z = 2
    } else {
      // A slab rising along +z from z = 2: its top face passes through (0, 0, 2).
      const float a = k.rampAngle * float(M_PI) / 180;
      obstacle = Box({6, 0.2f, 10},
                     {0, 5 * std::sin(a) - 0.1f * std::cos(a), 2 + 5 * std::cos(a) + 0.1f * std::sin(a)}, 0);
      obstacle->SetRotationf(-k.rampAngle, 0, 0, 1);
      ASSERT_GT(obstacle->Matrix().K().y, 0) << "the slab rises along +z";
    }
    Ref<TController> c = Walker();
    Walk(c.get(), 2, 3);
    if (k.climbs) {
      EXPECT_GT(c->WorldPosition().z, 3);
      EXPECT_GT(c->WorldPosition().y, 0.35f);
      EXPECT_EQ(c->airborne, 0);
    } else {
      EXPECT_LT(c->WorldPosition().y, 0.05f);
      EXPECT_LT(c->WorldPosition().z, 2);
    }
    c->Free();
    obstacle->Free();
  }
}

TEST_F(ControllerTest, AJumpPeaksWhereItsSpeedTakesItAndLands) {
  // One jump of 5, or two Updates of 5 before a step: one jump either way.
  for (int updates : {1, 2}) {
    SCOPED_TRACE(updates);
    Ref<TController> c = Walker();
    UpdateWorld(1);
    for (int i = 0; i < updates; ++i) c->Update(0, 0, 0, 5, 1, 1, 0);
    float peak = 0;
    for (int i = 0; i < 120; ++i) {
      UpdateWorld(1);
      peak = std::max(peak, c->WorldPosition().y);
      if (i == 10) {
        EXPECT_EQ(ControllerAirborne(c.get()), 1);
      }
    }
    EXPECT_NEAR(peak, 25 / (2 * 9.81f), 0.06f);
    EXPECT_NEAR(c->WorldPosition().y, 0, 0.01f);
    EXPECT_EQ(ControllerAirborne(c.get()), 0);
    c->Free();
  }
}

// Falling at 30 to 200 m/s (a fall from 735 m reaches 120) onto floors 5 cm, 20 cm
// and 1 m thick, from heights a third of a step's fall apart: the feet never go below
// the floor's top, and it stands there after.
TEST_F(ControllerTest, FallingFastItLandsOnThinFloors) {
  constexpr float kTop = 20;  // of each floor, high over the fixture's
  for (float thickness : {0.05f, 0.2f, 1.0f}) {
    Ref<TBody> slab = Box({10, thickness, 10}, {0, kTop - thickness / 2, 0}, 0);
    for (float speed : {30.0f, 60.0f, 100.0f, 120.0f, 150.0f, 200.0f}) {
      for (int phase = 0; phase < 3; ++phase) {
        SCOPED_TRACE(testing::Message() << speed << " m/s onto " << thickness << " m, phase " << phase);
        Ref<TController> c = Walker({0, kTop + 1 + speed / 60 * (2 + float(phase) / 3), 0});
        const float down[3] = {0, -speed, 0};
        c->SetVelocity(down, 1);
        float lowest = INFINITY;
        for (int i = 0; i < 60; ++i) {
          UpdateWorld(1);
          lowest = std::min(lowest, c->WorldPosition().y);
        }
        EXPECT_GE(lowest, kTop - 0.01f) << "the feet under the floor's top";
        EXPECT_NEAR(c->WorldPosition().y, kTop, 0.01f);
        EXPECT_EQ(ControllerAirborne(c.get()), 0);
        c->Free();
      }
    }
    slab->Free();
  }
}

TEST_F(ControllerTest, AWallStopsItAtItsRadius) {
  Box({10, 4, 1}, {0, 2, 3}, 0);  // its near face at z = 2.5
  Ref<TController> c = Walker();
  Walk(c.get(), 3, 2);
  EXPECT_NEAR(c->WorldPosition().z, 2, 0.03f);
  EXPECT_NEAR(c->GetVelocity(1)->Value().z, 0, 0.1f);
}

// Walls 20 m wide and 4 m high whose near face is at z = 10, thin and thick, met at
// speeds that carry the controller further than a wall and its radius in one step: it
// stops on the near side every time, its speed into the wall spent. Run into at 45
// degrees, a wall keeps its speed along it; a ceiling stops a fast jump.
TEST_F(ControllerTest, ThinWallsAndCeilingsStopItAtAnySpeed) {
  Box({400, 1, 400}, {0, -0.5f, 0}, 0);
  for (float thickness : {0.05f, 0.2f, 1.0f}) {
    for (float speed : {10.0f, 30.0f, 40.0f, 80.0f, 100.0f}) {
      SCOPED_TRACE(testing::Message() << thickness << " m thick at " << speed << " m/s");
      Ref<TBody> wall = Box({20, 4, thickness}, {0, 2, 10 + thickness / 2}, 0);
      Ref<TController> c = CreateController(1.8f, 0.4f, 0.5f, 45);
      c->collisiontype = 1;
      c->SetMass(1);
      float furthest = 0;
      for (int i = 0; i < 60; ++i) {
        c->Update(0, speed, 0, 0, 1000, 1, 0);
        UpdateWorld(1);
        furthest = std::max(furthest, c->WorldPosition().z);
      }
      EXPECT_LT(furthest, 10 - 0.4f + 0.02f) << "never beyond its radius from the near face";
      EXPECT_NEAR(c->WorldPosition().z, 10 - 0.4f, 0.02f) << "at the wall";
      EXPECT_NEAR(c->WorldPosition().y, 0, 0.01f);
      EXPECT_NEAR(c->GetVelocity(1)->Value().z, 0, 0.5f) << "its speed into the wall spent";
      c->Free();
      wall->Free();
    }
  }
  // At 100 m/s, heading along +x and +z into the thinnest wall, 200 m wide.
  Ref<TBody> wall = Box({200, 4, 0.05f}, {0, 2, 10.025f}, 0);
  Ref<TController> c = CreateController(1.8f, 0.4f, 0.5f, 45);
  c->collisiontype = 1;
  c->SetMass(1);
  float furthest = 0;
  for (int i = 0; i < 45; ++i) {
    c->Update(-45, 100, 0, 0, 1000, 1, 0);
    UpdateWorld(1);
    furthest = std::max(furthest, c->WorldPosition().z);
  }
  EXPECT_LT(furthest, 10 - 0.4f + 0.02f);
  EXPECT_NEAR(c->WorldPosition().z, 10 - 0.4f, 0.02f);
  test::ExpectNear(c->GetVelocity(1)->Value(), {100 * std::sqrt(0.5f), 0, 0}, 0.5f);
  c->Free();
  wall->Free();
  // A jump of 100 m/s under a ceiling 5 cm thick whose underside is at 3 m.
  Box({20, 0.05f, 20}, {0, 3.025f, 0}, 0);
  c = CreateController(1.8f, 0.4f, 0.5f, 45);
  c->collisiontype = 1;
  c->SetMass(1);
  c->Update(0, 0, 0, 100, 1000, 1, 0);
  float highest = 0;
  for (int i = 0; i < 30; ++i) {
    UpdateWorld(1);
    highest = std::max(highest, c->WorldPosition().y);
  }
  EXPECT_LT(highest, 3 - 1.8f + 0.02f) << "its head never above the underside";
  EXPECT_GT(highest, 1) << "it did jump";
}

// Two thin walls meeting at 60 degrees, their inner faces at z = 10, the corner opening
// toward -z; the controller runs fast into it from touching both walls, or from 0.3 m
// into each (pushed there by something else): taking back the part of the move that goes
// into one wall turns it into the other, and what is left of the move may not carry it
// back through that one. It ends in the corner, held by both walls.
TEST_F(ControllerTest, RunningFastIntoANarrowCornerItStaysInIt) {
  Box({400, 1, 400}, {0, -0.5f, 0}, 0);
  constexpr float kHalfAngle = 30;  // of each wall from -z
  for (float sign : {-1.0f, 1.0f}) {
    Ref<TBody> wall = Box({10, 4, 0.05f}, {0, 2, 0}, 0);
    wall->SetRotationf(0, sign * (90 - kHalfAngle), 0, 1);
    // Along the wall, away from the corner, and across it, away from the corner's middle.
    float m[16];
    NewtonBodyGetMatrix(wall->LibraryBody(), m);
    float dx = m[0], dz = m[2];
    if (dz > 0) dx = -dx, dz = -dz;
    const float nx = dx > 0 ? -dz : dz, nz = dx > 0 ? dx : -dx;
    wall->SetPositionf(dx * 5 + nx * 0.025f, 2, 10 + dz * 5 + nz * 0.025f, 1);
  }
  const float sinHalf = std::sin(kHalfAngle * float(M_PI) / 180);
  for (float in : {0.0f, 0.3f})
    for (float speed : {20.0f, 60.0f}) {
      SCOPED_TRACE(testing::Message() << in << " m into the walls at " << speed << " m/s");
      Ref<TController> c = CreateController(1.8f, 0.4f, 0.5f, 45);
      c->collisiontype = 1;
      c->SetMass(1);
      c->SetPositionf(0, 0, 10 - (0.4f - in) / sinHalf, 1);
      float furthest = -INFINITY;
      for (int i = 0; i < 30; ++i) {
        c->Update(0, speed, 0, 0, 1000, 1, 0);
        UpdateWorld(1);
        furthest = std::max(furthest, c->WorldPosition().z);
      }
      EXPECT_LT(furthest, 10) << "never past where the walls meet: through them";
      // Touching both walls it stands 0.8 m from the corner; the push-out holds it up to
      // half its radius into them.
      EXPECT_GT(c->WorldPosition().z, 10 - 0.4f / sinHalf - 0.02f);
      EXPECT_LT(c->WorldPosition().z, 10 - 0.2f / sinHalf + 0.02f) << "in the corner";
      EXPECT_NEAR(c->WorldPosition().x, 0, 0.02f);
      c->Free();
    }
}

// Walls 40 m wide whose near face is at z = 10, 5 to 20 cm thick, and a controller of
// radius 0.4 that starts 0.3 or 0.35 m into one (pushed there by something else), its
// middle still on the near side, walking into it at 5 to 20 m/s, 0 to 60 degrees from
// straight in. A step short enough to go unswept carries its middle past the wall's
// mid-plane; the push-out alone would then take it out through the far side. It comes
// out on its own side, never deeper after its first step than it started, and ends
// at the wall.
TEST_F(ControllerTest, StartingInsideAThinWallItComesOutOnItsOwnSide) {
  constexpr float kRadius = 0.4f, kFace = 10;
  for (float thickness : {0.05f, 0.1f, 0.2f}) {
    Ref<TBody> wall = Box({40, 4, thickness}, {0, 2, kFace + thickness / 2}, 0);
    const float middle = kFace + thickness / 2;
    for (float in : {0.3f, 0.35f})
      for (float speed : {5.0f, 10.0f, 20.0f})
        for (float heading : {0.0f, 30.0f, 60.0f}) {
          SCOPED_TRACE(testing::Message()
                       << in << " m into " << thickness << " m at " << speed << " m/s, " << heading << " degrees");
          Ref<TController> c = CreateController(1.8f, kRadius, 0.5f, 45);
          c->collisiontype = 1;
          c->SetMass(1);
          c->SetPositionf(0, 0, kFace - kRadius + in, 1);
          float furthest = -INFINITY, deepest = 0;
          for (int i = 0; i < 30; ++i) {
            c->Update(-heading, speed, 0, 0, 1000, 1, 0);
            UpdateWorld(1);
            const float z = c->WorldPosition().z;
            furthest = std::max(furthest, z);
            if (i > 0) deepest = std::max(deepest, z + kRadius - kFace);
          }
          EXPECT_LT(furthest, middle) << "its middle never past the wall's";
          EXPECT_LE(deepest, in + 0.001f) << "deeper than it started";
          EXPECT_NEAR(c->WorldPosition().z, kFace - kRadius, 0.02f) << "at the wall";
          EXPECT_NEAR(c->GetVelocity(1)->Value().x, speed * std::sin(heading * float(M_PI) / 180), 0.5f)
              << "its run along the wall kept";
          c->Free();
        }
    wall->Free();
  }
}

// Walking along a wall 2 or 3 cm clear of it, thin or thick, slowly or fast: the wall
// neither pushes it nor slows it.
TEST_F(ControllerTest, PassingAWallClosebyLeavesItUntouched) {
  constexpr float kRadius = 0.4f;
  for (float thickness : {0.05f, 1.0f})
    for (float gap : {0.02f, 0.03f})
      for (float speed : {5.0f, 20.0f, 100.0f}) {
        SCOPED_TRACE(testing::Message() << gap << " m beside " << thickness << " m at " << speed << " m/s");
        Ref<TBody> wall = Box({thickness, 4, 38}, {kRadius + gap + thickness / 2, 2, 0}, 0);
        Ref<TController> c = CreateController(1.8f, kRadius, 0.5f, 45);
        c->collisiontype = 1;
        c->SetMass(1);
        c->SetPositionf(0, 0, -18, 1);
        c->SetCallback(AsEntityCallback(CountEvent), kCollisionCallback);
        controllerEvents = 0;
        eventsFrom = wall.get();  // the floor under its feet may touch it
        float widest = 0;
        for (int i = 0; i < 20; ++i) {
          c->Update(0, speed, 0, 0, 1000, 1, 0);
          UpdateWorld(1);
          widest = std::max(widest, std::fabs(c->WorldPosition().x));
        }
        EXPECT_LT(widest, 1e-4f) << "pushed off its line";
        EXPECT_NEAR(c->GetVelocity(1)->Value().z, speed, 1e-3f);
        EXPECT_EQ(controllerEvents, 0) << "touched";
        eventsFrom = nullptr;
        c->Free();
        wall->Free();
      }
}

// A thin wall made as a closed mesh, its two faces 2 or 10 cm apart, in a level whose
// origin lies 10 m before it: the controller starts touching it and runs fast along or
// into it at headings from 30 to nearly 90 degrees. The sweep meets both faces, and may
// report either with its normal turned away from the controller; taken as reported,
// the far face would pull the move through the wall. It stays on its own side, never
// deeper than half its radius, and ends at the wall.
TEST_F(ControllerTest, RunningFastAlongAThinMeshWallItStaysOnItsSide) {
  constexpr float kRadius = 0.4f, kFace = 10;
  Box({400, 1, 400}, {0, -0.5f, 0}, 0);
  for (float thickness : {0.02f, 0.1f}) {
    Ref<TBody> wall = MeshSlab({380, 4, thickness}, {0, 2, kFace + thickness / 2});
    for (float speed : {20.0f, 45.0f, 100.0f})
      for (float heading : {30.0f, 45.0f, 60.0f, 75.0f, 85.0f, 89.0f, 89.5f}) {
        SCOPED_TRACE(testing::Message() << thickness << " m at " << speed << " m/s, " << heading << " degrees");
        Ref<TController> c = CreateController(1.8f, kRadius, 0.5f, 45);
        c->collisiontype = 1;
        c->SetMass(1);
        c->SetPositionf(-150, 0, kFace - kRadius, 1);
        float furthest = -INFINITY;
        for (int i = 0; i < 30; ++i) {
          c->Update(-heading, speed, 0, 0, 1000, 1, 0);
          UpdateWorld(1);
          furthest = std::max(furthest, c->WorldPosition().z);
        }
        EXPECT_LT(furthest, kFace - kRadius / 2 + 0.01f) << "deeper than the push-out takes back";
        EXPECT_NEAR(c->WorldPosition().z, kFace - kRadius, 0.02f) << "at the wall";
        c->Free();
      }
    wall->Free();
  }
}

// What the sweep that stops fast controllers at walls must let through: ground, a step
// it climbs, a walkable ramp, a wall it slides along, and walls it may not touch.
TEST_F(ControllerTest, FastItIsNotStoppedByGroundStepsRampsOrWhatItMayNotTouch) {
  Box({40, 1, 400}, {0, -0.5f, 0}, 0);
  Collisions(1, 2, 2);
  constexpr float kRamp = 40 * float(M_PI) / 180;  // its top rising along +z from (0, 0, 2)
  struct Case {
    const char* name;
    float speed;
    std::function<Ref<TBody>()> make;
    std::function<float(float z)> ground;  // the height of the ground under the feet at z
    float slope = 0;                       // its slope in degrees
  };
  auto level = [](float y) { return [y](float) { return y; }; };
  auto wallAt10 = [](int collisionType) { return Box({20, 4, 0.05f}, {0, 2, 10.025f}, 0, collisionType); };
  const Case cases[] = {
      {"level ground", 100, [] { return Ref<TBody>(); }, level(0)},
      {"a 0.4 m step", 100,
       [] {
         return Box({6, 0.4f, 200}, {0, 0.2f, 102}, 0);
       },
       level(0.4f)},
      {"along a wall it touches", 100,
       [] {
         return Box({1, 4, 200}, {0.9f, 2, 100}, 0);
       },
       level(0)},
      {"a 40 degree ramp", 60,
       [&] {
         Ref<TBody> ramp = Box({6, 0.2f, 40},
                               {0, 20 * std::sin(kRamp) - 0.1f * std::cos(kRamp),
                                2 + 20 * std::cos(kRamp) + 0.1f * std::sin(kRamp)},
                               0);
         ramp->SetRotationf(-40, 0, 0, 1);
         return ramp;
       },
       [&](float z) { return (z - 2) * std::tan(kRamp); }, 40},
      {"a wall of a pair of response 2", 100, [&] { return wallAt10(2); }, level(0)},
      {"a wall of a type it does not collide with", 100, [&] { return wallAt10(3); }, level(0)},
      {"a hidden wall", 100,
       [&] {
         Ref<TBody> wall = wallAt10(1);
         wall->Hide();
         return wall;
       },
       level(0)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Ref<TBody> obstacle = k.make();
    Ref<TController> c = CreateController(1.8f, 0.4f, 0.5f, 45);
    c->collisiontype = 1;
    c->SetMass(1);
    // Unhindered, it gains 1000 / 60 m/s each step up to its speed.
    float free = 0, v = 0;
    for (int i = 0; i < 30; ++i) {
      c->Update(0, k.speed, 0, 0, 1000, 1, 0);
      UpdateWorld(1);
      v = std::min(k.speed, v + 1000.0f / 60);
      free += v / 60;
    }
    const Vec3f at = c->WorldPosition();
    EXPECT_NEAR(at.z, free, 0.3f) << "as far as unhindered";
    EXPECT_NEAR(at.x, 0, 0.01f);
    // On the ground: up a slope the feet rest on it at most as high as under the uphill rim.
    EXPECT_GE(at.y, k.ground(at.z) - 0.02f);
    EXPECT_LE(at.y, k.ground(at.z) + 0.4f * std::tan(k.slope * float(M_PI) / 180) + 0.02f);
    EXPECT_NEAR(c->GetVelocity(1)->Value().z, k.speed, 0.5f);
    EXPECT_EQ(c->airborne, 0);
    c->Free();
    if (obstacle) obstacle->Free();
  }
}

TEST_F(ControllerTest, ABodyOfStepModeZeroIsPushedButNeverGround) {
  Ref<TBody> crate = Box({1, 0.3f, 1}, {0, 0.15f, 1.5f}, 0.1f);  // light: the push beats its friction
  SetBodyStepMode(crate.get(), 0);
  Ref<TController> c = Walker();
  bool stoodOnIt = false;
  for (int i = 0; i < 90; ++i) {
    c->Update(0, 2, 0, 0, 1000, 1, 0);
    UpdateWorld(1);
    stoodOnIt = stoodOnIt || c->groundbody.get() == crate.get() || c->WorldPosition().y > 0.05f;
  }
  EXPECT_FALSE(stoodOnIt);
  EXPECT_GT(crate->WorldPosition().z, 2.5f) << "pushed ahead";
}

TEST_F(ControllerTest, APairOfResponseTwoGivesEventsOnly) {
  Ref<TBody> ghost = Box({10, 4, 1}, {0, 2, 3}, 0);
  ghost->collisiontype = 2;
  Collisions(1, 2, 2);
  Ref<TController> c = Walker();
  c->SetCallback(AsEntityCallback(CountEvent), kCollisionCallback);
  controllerEvents = 0;
  Walk(c.get(), 3, 2);
  EXPECT_GT(c->WorldPosition().z, 5) << "walked through it";
  EXPECT_GT(controllerEvents, 0);
  // Standing on top of it does not hold it either.
  c->SetPositionf(0, 4.5f, 3, 1);
  for (int i = 0; i < 30; ++i) UpdateWorld(1);
  EXPECT_LT(c->WorldPosition().y, 4);
}

TEST_F(ControllerTest, AMovingPlatformCarriesItAndItsSpeedFadesAfter) {
  Ref<TBody> platform = Box({4, 0.5f, 4}, {0, 1.25f, 0}, 50);
  SetBodyGravityMode(platform.get(), 0);
  Ref<TController> c = Walker({0, 1.5f, 0});
  const float v[3] = {1, 0, 0};
  for (int i = 0; i < 60; ++i) {
    platform->SetVelocity(v, 1);
    c->Update(0, 0, 0, 0, 1000, 1, 0);
    UpdateWorld(1);
  }
  EXPECT_EQ(c->groundbody.get(), platform.get());
  EXPECT_NEAR(c->WorldPosition().x, platform->WorldPosition().x, 0.1f);
  EXPECT_GT(c->WorldPosition().x, 0.8f);
  // The platform vanishes: the speed it gave fades by 0.1 per step.
  platform->Free();
  UpdateWorld(1);
  const float first = c->groundvelocity.Length();
  UpdateWorld(1);
  EXPECT_NEAR(c->groundvelocity.Length(), first - 0.1f, 1e-4f);
  for (int i = 0; i < 20; ++i) UpdateWorld(1);
  EXPECT_EQ(c->groundvelocity.Length(), 0);
}

TEST_F(ControllerTest, CrouchedUnderACeilingItStaysCrouched) {
  Ref<TController> c = Walker();
  c->Update(0, 0, 0, 0, 1, 1, 1);
  EXPECT_EQ(ControllerCrouched(c.get()), 1);
  Ref<TBody> ceiling = Box({4, 0.5f, 4}, {0, 1.5f, 0}, 0);  // from 1.25 up: above the crouching 1
  UpdateWorld(1);
  c->Update(0, 0, 0, 0, 1, 1, 0);
  EXPECT_EQ(c->IsCrouched(), 1);
  EXPECT_EQ(c->crouchcollisionoccured, 1);
  ceiling->Free();
  c->Update(0, 0, 0, 0, 1, 1, 0);
  EXPECT_EQ(c->IsCrouched(), 0);
  EXPECT_EQ(c->crouchcollisionoccured, 0);
}

TEST_F(ControllerTest, WithoutMassOrWithBadInputItStaysPut) {
  Ref<TController> still = CreateController(2, 0.5f, 0.5f, 45);
  still->collisiontype = 1;
  Ref<TController> c = Walker({5, 0, 0});
  // Each number of an update that is none is refused, and the update changes nothing.
  for (int bad = 0; bad < 5; ++bad) {
    SCOPED_TRACE(bad);
    float in[5] = {0, 3, 0, 0, 1000};  // angle, move, strafe, jump, maximum acceleration
    in[bad] = bad % 2 ? INFINITY : NAN;
    EXPECT_THROW(c->Update(in[0], in[1], in[2], in[3], in[4], 1, 0), ScriptError);
  }
  test::ExpectNear(c->moveinput, {0, 0, 0});
  for (int i = 0; i < 30; ++i) {
    still->Update(0, 3, 0, 5, 1000, 1, 0);
    UpdateWorld(1);
  }
  test::ExpectNear(still->WorldPosition(), {0, 0, 0}, 1e-6f);
  test::ExpectNear(c->WorldPosition(), {5, 0, 0}, 1e-3f);
  // A controller made by the bare constructor has no library body and does nothing.
  Ref<TController> bare = New<TController>();
  bare->SetMass(1);
  bare->Update(0, 3, 0, 5, 1000, 1, 1);
  UpdateWorld(1);
  test::ExpectNear(bare->WorldPosition(), {0, 0, 0}, 1e-6f);
}

TEST_F(ControllerTest, SizesThatAreNoneAreRefusedAndNoSlopeStillStandsOnLevelGround) {
  struct Bad {
    float height, radius, stepheight, maxslope, crouchheight = 0;
  };
  const int before = world->controllers->Count();
  for (const Bad& b : {Bad{0, 0.5f, 0.5f, 45}, Bad{-2, 0.5f, 0.5f, 45}, Bad{NAN, 0.5f, 0.5f, 45}, Bad{2, 0, 0.5f, 45},
                       Bad{2, -0.5f, 0.5f, 45}, Bad{2, NAN, 0.5f, 45}, Bad{2, 0.5f, INFINITY, 45},
                       Bad{2, 0.5f, 0.5f, NAN}, Bad{2, 0.5f, 0.5f, 45, -1}, Bad{2, 0.5f, 0.5f, 45, NAN}}) {
    SCOPED_TRACE(testing::Message() << b.height << " " << b.radius << " " << b.stepheight << " " << b.maxslope << " "
                                    << b.crouchheight);
    EXPECT_THROW(CreateController(b.height, b.radius, b.stepheight, b.maxslope, b.crouchheight), ScriptError);
  }
  EXPECT_EQ(world->controllers->Count(), before) << "none was made";
  // Nothing is walkable with a maximum slope of 0 or less, yet level ground holds the
  // controller up: it has no side to push it to.
  for (float maxslope : {0.0f, -10.0f}) {
    SCOPED_TRACE(maxslope);
    Ref<TController> c = CreateController(2, 0.5f, 0.5f, maxslope);
    c->SetPositionf(0, 1, 0, 1);
    c->collisiontype = 1;
    c->SetMass(1);
    Walk(c.get(), 1, 2);
    EXPECT_NEAR(c->WorldPosition().y, 0, 0.05f);
    c->Free();
  }
}

TEST_F(ControllerTest, TwentyControllersAmongBoxesStayFinite) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> u(-8, 8);
  std::vector<Ref<TBody>> boxes;
  for (int i = 0; i < 60; ++i) boxes.push_back(Box({1, 1, 1}, {u(rng), 0.5f + (i % 3), u(rng)}, 1));
  std::vector<Ref<TController>> walkers;
  for (int i = 0; i < 20; ++i) walkers.push_back(Walker({u(rng), 0, u(rng)}));
  for (int step = 0; step < 600; ++step) {
    for (size_t i = 0; i < walkers.size(); ++i)
      walkers[i]->Update(float(step + 37 * i), 3, 1, step % 97 == int(i) ? 4.0f : 0.0f, 5, 4,
                         (step / 50 + i) % 5 == 0);
    UpdateWorld(1);
  }
  for (auto& w : walkers) {
    const Mat4f m = w->Matrix();
    for (int k = 0; k < 16; ++k) ASSERT_TRUE(std::isfinite(m.data()[k]));
    for (float v : {w->velocity_.x, w->velocity_.y, w->velocity_.z}) ASSERT_TRUE(std::isfinite(v));
  }
}

}  // namespace
}  // namespace gh
