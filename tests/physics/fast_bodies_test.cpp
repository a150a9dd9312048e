// Fast bodies: every kind of body dropped from up to 200 m onto a terrain, a triangle
// mesh and a thin box comes to rest on top of it, one thrown at 100 m/s stops at a
// thin wall, and one pushed fast along the floor it rests on slides; what catches them
// still lets them pass what they do not collide with. A thin plate laid or thrown
// anywhere on a terrain, or toppling from its edge on a mesh, comes to rest and sleeps;
// one spinning on the ground stays on it; a landing keeps no speed beyond the bounce
// its elasticity gives.
#include <functional>

#include "assets/surface.h"
#include "assets/surface_commands.h"
#include "physics/body.h"
#include "physics/body_commands.h"
#include "physics/collision_types.h"
#include "physics/physics_library.h"
#include "physics/shape.h"
#include "scene/world_commands.h"
#include "tests/assets/assets_fixtures.h"
#include "tests/physics/fast_bodies_fixture.h"

namespace gh::test {
namespace {

constexpr float kGround = 10;  // the top of every surface

// A body kind: how it is made, and how high its origin stands above its lowest point
// as made.
struct Kind {
  const char* name;
  std::function<Ref<TBody>()> make;
  float rest;
};

std::vector<Kind> Kinds() {
  return {
      {"box", [] { return CreateBodyBox(0.5f, 0.5f, 0.5f, nullptr); }, 0.25f},
      {"sphere", [] { return CreateBodySphere(0.25f, nullptr); }, 0.25f},
      {"cylinder", [] { return CreateBodyCylinder(0.25f, 0.5f, nullptr); }, 0.25f},
      {"cone", [] { return CreateBodyCone(0.3f, 0.6f, nullptr); }, 0.3f},
      {"capsule",
       [] {
         Ref<TBody> b = TBody::Create(CreateShapeCapsule(0.2f, 0.8f).get());
         b->SetRotationf(0, 0, 90, 1);  // lying
         return b;
       },
       0.2f},
      {"hull", [] { return CreateBodyHull(BoxHull(0.6f, 0.4f, 0.5f).get(), nullptr); }, 0.2f},
      {"compound",
       [] {
         // A disc with a ball on it; the origin at the bottom of the disc.
         const float up[3] = {0, 0.1f, 0};
         const float ball[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0.35f, 0, 1};
         return TBody::Create(
             CreateShapeCompound({CreateShapeCylinder(0.3f, 0.2f, up), CreateShapeSphere(0.15f, ball)}, 2).get());
       },
       0.0f},
  };
}

using FastBodies = FastBodiesTest;

TEST_F(FastBodies, EveryKindDroppedFromUpTo200MetresRestsOnTerrainMeshAndThinBox) {
  // The terrain: 128 samples 2 m apart, flat at kGround, x and z -128..126.
  Ref<TTerrain> terrain = Make(128);
  const float scale[3] = {2, 40, 2};
  terrain->SetScale(scale);
  terrain->SetCollisionType(1, 0);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) SetTerrainHeight(terrain.get(), x, y, kGround / 40);
  // Beside it: a triangle mesh and a static box 0.1 m thick, both 120 m square (room for
  // those that bounce off sideways).
  struct Surface {
    const char* name;
    float x;
  };
  const Surface surfaces[] = {{"terrain", 0}, {"mesh", 200}, {"thin box", 330}};
  Ref<TBody> mesh = Typed(CreateBodyTree(MakeGrid(120).get(), nullptr));  // 1 m squares
  ASSERT_TRUE(mesh);
  mesh->SetPositionf(200 - 60, kGround, -60, 1);
  Ref<TBody> slab = Typed(CreateBodyBox(120, 0.1f, 120, nullptr));
  slab->SetPositionf(330, kGround - 0.05f, 0, 1);

  // Heights from 10 to 200 m (14 to 63 m/s at the ground), each twice, a fraction of a
  // step's fall apart, so that the ground is met at different points of a step.
  const float heights[] = {10, 20, 30, 60, 91, 150, 200};
  struct Drop {
    std::string what;
    Ref<TBody> body;
  };
  std::vector<Drop> drops;
  const std::vector<Kind> kinds = Kinds();
  for (const Surface& s : surfaces)
    for (size_t k = 0; k < kinds.size(); ++k)
      for (size_t h = 0; h < std::size(heights); ++h)
        for (int phase = 0; phase < 2; ++phase) {
          Ref<TBody> b = Typed(kinds[k].make());
          ASSERT_TRUE(b) << kinds[k].name;
          b->SetMass(1);
          // Some land on an edge and tip over: they roll to a stop instead of for ever.
          SetBodyDamping(b.get(), 0, 2);
          ASSERT_NEAR(b->WorldPosition().y - Bottom(b.get()), kinds[k].rest, 0.005f) << kinds[k].name;
          b->SetPositionf(s.x - 26 + 4 * float(h * 2 + phase), kGround + kinds[k].rest + heights[h] + phase * 0.37f,
                          -18 + 6 * float(k), 1);
          drops.push_back({std::string(s.name) + ", " + kinds[k].name + " from " + std::to_string(int(heights[h])) +
                               (phase ? ".37 m" : " m"),
                           b});
        }
  Steps(60 * 11);
  // Each rests on the surface through the next second: its lowest point stays on it. A
  // body that lands the way it fell has its origin its rest height above the ground;
  // one that tipped over may still roll.
  std::vector<float> low(drops.size(), INFINITY), high(drops.size(), -INFINITY);
  for (int step = 0; step < 60; ++step) {
    UpdateWorld(1);
    for (size_t i = 0; i < drops.size(); ++i) {
      const float bottom = Bottom(drops[i].body.get());
      low[i] = std::min(low[i], bottom);
      high[i] = std::max(high[i], bottom);
    }
  }
  for (size_t i = 0; i < drops.size(); ++i) {
    SCOPED_TRACE(drops[i].what);
    EXPECT_NEAR(low[i], kGround, 0.02f);
    EXPECT_NEAR(high[i], kGround, 0.02f);
  }
}

TEST_F(FastBodies, EveryKindThrownAt100MetresASecondStopsAtAThinWall) {
  Ref<TBody> floor = Typed(CreateBodyBox(100, 1, 100, nullptr));
  floor->SetPositionf(0, kGround - 0.5f, 0, 1);
  Ref<TBody> wall = Typed(CreateBodyBox(0.2f, 20, 100, nullptr));
  wall->SetPositionf(20, kGround + 10, 0, 1);
  std::vector<std::pair<std::string, Ref<TBody>>> thrown;
  for (const Kind& k : Kinds()) {
    for (int phase = 0; phase < 3; ++phase) {
      Ref<TBody> b = Typed(k.make());
      b->SetMass(1);
      b->SetPositionf(-20 + phase * 0.55f, kGround + 2, -45 + 4 * float(thrown.size()), 1);
      const float v[3] = {100, 0, 0};
      b->SetVelocity(v, 1);
      thrown.push_back({std::string(k.name) + " " + std::to_string(phase), b});
    }
  }
  for (int i = 0; i < 120; ++i) {
    UpdateWorld(1);
    for (auto& [what, b] : thrown) ASSERT_LT(b->WorldPosition().x, 19.9f) << what << " at step " << i;
  }
}

// A body resting on a floor touches it already: pushed along it faster than its motion
// threshold, it slides about v t, held neither by the floor under it nor in it.
TEST_F(FastBodies, ABodyRestingOnAFloorSlidesAlongItWhenPushedFast) {
  Ref<TBody> floor = Typed(CreateBodyBox(100, 1, 100, nullptr));
  floor->SetPositionf(0, kGround - 0.5f, 0, 1);
  // Kinds that slide rather than roll, and plates: the thinner the part, the smaller
  // its threshold.
  std::vector<Kind> kinds;
  for (const Kind& k : Kinds()) {
    const std::string name = k.name;
    if (name == "box" || name == "hull" || name == "compound") kinds.push_back(k);
  }
  for (const auto& [name, thickness] : {std::pair{"plate of 2 cm", 0.02f}, std::pair{"plate of 1 cm", 0.01f}})
    kinds.push_back({name, [thickness] { return CreateBodyBox(0.5f, thickness, 0.5f, nullptr); }, thickness / 2});
  std::vector<std::pair<std::string, Ref<TBody>>> resting;
  for (const Kind& k : kinds) {
    for (const float mass : {1.0f, 50.0f}) {
      Ref<TBody> b = Typed(k.make());
      b->SetMass(mass);
      b->SetPositionf(-20, kGround + k.rest, -45 + 3 * float(resting.size()), 1);
      resting.push_back({std::string(k.name) + ", " + std::to_string(int(mass)) + " kg", b});
    }
  }
  Steps(60);                    // settled on the floor
  constexpr float kSpeed = 20;  // 0.33 m a step: above every threshold here
  std::vector<float> start;
  for (auto& [what, b] : resting) {
    ASSERT_NEAR(Bottom(b.get()), kGround, 0.02f) << what << " rests on the floor";
    start.push_back(b->WorldPosition().x);
    const float v[3] = {kSpeed, 0, 0};
    b->SetVelocity(v, 1);
  }
  Steps(15);
  for (size_t i = 0; i < resting.size(); ++i) {
    SCOPED_TRACE(resting[i].first);
    // Kinetic friction (0.5) takes about 0.15 m of the 5 m.
    EXPECT_NEAR(resting[i].second->WorldPosition().x - start[i], kSpeed * 0.25f, 0.3f);
    EXPECT_NEAR(Bottom(resting[i].second.get()), kGround, 0.02f) << "still on the floor";
  }
}

TEST_F(FastBodies, TheSweepPassesWhatTheBodyDoesNotCollideWith) {
  // Type 2 passes through type 1 (no response) and type 3 (response 2: events only), and
  // a hidden terrain tile holds nothing; beside the hole the terrain holds.
  Collisions(2, 3, 2);
  Collisions(1, 2, 0);
  Collisions(2, 4, 1);
  Ref<TBody> through = Typed(CreateBodyBox(20, 0.1f, 20, nullptr));
  through->SetPositionf(0, kGround + 40, 0, 1);
  Ref<TBody> events = CreateBodyBox(20, 0.1f, 20, nullptr);
  events->SetPositionf(0, kGround + 20, 0, 1);
  events->collisiontype = 3;
  Ref<TTerrain> terrain = Make(128);
  terrain->SetCollisionType(4, 0);
  for (int y = 60; y <= 68; ++y)
    for (int x = 60; x <= 68; ++x) terrain->SetTileVisibility(x, y, 0, 1);
  auto drop = [](float x) {
    Ref<TBody> ball = CreateBodySphere(0.25f, nullptr);
    ball->collisiontype = 2;
    ball->SetMass(1);
    ball->SetPositionf(x, 150, 0, 1);
    return ball;
  };
  Ref<TBody> hole = drop(0), beside = drop(20);
  Steps(600);
  EXPECT_LT(hole->WorldPosition().y, -100);
  EXPECT_NEAR(beside->WorldPosition().y, 0.25f, 0.02f);
}

// A terrain of 64 samples a metre apart (x and z -32..31), flat at 5 m.
Ref<TTerrain> FlatTerrain() {
  Ref<TTerrain> terrain = CreateTerrain(64);
  const float scale[3] = {1, 10, 1};
  terrain->SetScale(scale);
  terrain->SetCollisionType(1, 0);
  for (int z = 0; z < 64; ++z)
    for (int x = 0; x < 64; ++x) SetTerrainHeight(terrain.get(), x, z, 0.5f);
  return terrain;
}

// A plate of type 2: it meets the ground, not the other plates.
Ref<TBody> Plate() {
  Ref<TBody> plate = CreateBodyBox(2, 0.02f, 2, nullptr);
  plate->collisiontype = 2;
  plate->SetMass(1);
  return plate;
}

TEST_F(FastBodies, APlateLaidOrThrownAnywhereOnATerrainSleepsWithin10Seconds) {
  Ref<TTerrain> terrain = FlatTerrain();
  // Its edges on cell lines and between them; laid 0.29 m above the ground, or thrown
  // down at 63 m/s from 3 m.
  const float places[][2] = {{3, 2}, {4, 2}, {0, 0}, {-3, -2}, {10, -5}, {3.3f, 2.2f}, {0.5f, 0.5f}};
  std::vector<Ref<TBody>> plates;
  for (int thrown = 0; thrown < 2; ++thrown)
    for (const auto& at : places) {
      Ref<TBody> plate = Plate();
      plate->SetPositionf(at[0] + 16 * float(thrown), thrown ? 8 : 5.3f, at[1], 1);
      const float down[3] = {0, -63, 0};
      if (thrown) plate->SetVelocity(down, 1);
      plates.push_back(plate);
    }
  Steps(600);
  for (const Ref<TBody>& plate : plates) {
    SCOPED_TRACE(testing::Message() << "plate at " << plate->WorldPosition().x << ", " << plate->WorldPosition().z);
    EXPECT_NEAR(plate->WorldPosition().y, 5.01f, 0.01f);
    EXPECT_LT(std::abs(GetBodyVelocity(plate.get(), 1)->y), 0.05f);
    EXPECT_EQ(BodyActive(plate.get()), 0);
  }
}

TEST_F(FastBodies, APlateToppledFromItsEdgeOnAMeshSleepsWithin30Seconds) {
  // A 20 x 20 m square of two triangles.
  Ref<TBody> floor = Typed(CreateBodyTree(
      MakeSurface({-10, 0, -10, -10, 0, 10, 10, 0, 10, 10, 0, -10}, {0, 1, 2, 2, 3, 0}).get(), nullptr));
  Ref<TBody> plate = Plate();
  plate->SetRotationf(88, 0, 0, 1);  // on its edge, leaning a little
  plate->SetPositionf(0, 1.01f, 0, 1);
  Steps(60 * 30);
  EXPECT_NEAR(plate->WorldPosition().y, 0.01f, 0.01f);
  EXPECT_EQ(BodyActive(plate.get()), 0);
}

TEST_F(FastBodies, APlateSlidingAndSpinningOnATerrainStaysOnTheGround) {
  Ref<TTerrain> terrain = FlatTerrain();
  Ref<TBody> plate = Plate();
  plate->SetPositionf(-10, 5.01f, 0, 1);
  const float slide[3] = {5, 0, 0}, spin[3] = {0, 50 * 57.29578f, 0};  // 50 rad/s
  plate->SetVelocity(slide, 1);
  plate->SetOmega(spin, 1);
  float highest = 0;
  for (int i = 0; i < 180; ++i) {
    UpdateWorld(1);
    highest = std::max(highest, plate->WorldPosition().y - 5);
  }
  EXPECT_LT(highest, 0.3f);
  EXPECT_GT(plate->WorldPosition().x, -9) << "it slid";
}

TEST_F(FastBodies, ALandingFrom100MetresBouncesAsItsElasticityGives) {
  // A 1 m box onto a static floor, from three heights a third of a step's fall apart;
  // at elasticity 0 it stays down, else its first bounce is that of the restitution
  // (the product of the two elasticities) for the speed it came in with.
  Ref<TBody> floor = Typed(CreateBodyBox(40, 1, 40, nullptr));
  floor->SetPositionf(0, -0.5f, 0, 1);
  for (float elasticity : {0.0f, 0.3f, 0.9f}) {
    for (int phase = 0; phase < 3; ++phase) {
      SCOPED_TRACE(testing::Message() << "elasticity " << elasticity << ", phase " << phase);
      Ref<TBody> box = Typed(CreateBodyBox(1, 1, 1, nullptr));
      box->SetMass(1);
      box->SetElasticity(elasticity);
      box->SetPositionf(0, 100.5f + 0.25f * float(phase), 0, 1);
      float impact = 0, bounce = 0, apex = 0;
      bool landed = false;
      for (int i = 0; i < 60 * 7; ++i) {
        UpdateWorld(1);
        const float vy = GetBodyVelocity(box.get(), 1)->y, y = box->WorldPosition().y - 0.5f;
        if (!landed) {
          impact = std::min(impact, vy);
          landed = vy > -1 && y < 1;
        } else {
          bounce = std::max(bounce, vy);
          apex = std::max(apex, y);
          if (vy < -0.5f) break;  // on the way down again
        }
      }
      ASSERT_TRUE(landed);
      const float restitution = elasticity * 0.3f, expected = restitution * -impact;
      if (elasticity == 0) {
        EXPECT_LT(bounce, 0.05f);
      } else {
        const float g = 9.81f;
        EXPECT_NEAR(apex, expected * expected / (2 * g), 0.1f * expected * expected / (2 * g));
      }
      box->Free();
    }
  }
}

}  // namespace
}  // namespace gh::test
