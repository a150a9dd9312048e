// Coins (cylinders 25 mm across and 2 mm thick) lying flat: one on a table, and
// stacks touching or a hair apart, up to ten high, placed at rest and left for 2 s,
// beside the same in Bullet. A coin sinking into what it lies on by a step's fall
// (2.7 mm, more than its thickness), or resting tilted on points near the middle of
// its face with its rim sunk in, shows as its lowest point below where it lies.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "foundation/engine_globals.h"
#include "physics/body.h"
#include "physics/body_commands.h"
#include "scene/world_commands.h"
#include "tests/physics/bullet_reference.h"
#include "tests/physics/fast_bodies_fixture.h"

namespace gh::test {
namespace {

constexpr float kRadius = 0.0125f, kThick = 0.002f, kMass = 0.0075f;

struct Pile {
  const char* name;
  int coins;
  float apart;  // between one coin and the next (m)
};

// How far a coin's lowest point went below where it lies (its place in the pile, the
// ones under it at rest): the deepest over the run, and at its end (m).
struct Sink {
  float deepest = 0, end = 0;
};

using Coins = FastBodiesTest;

TEST_F(Coins, LieFlatOnATableAndOnEachOther) {
  // The solver's most exact model, the application's.
  const int quality = physicsquality;
  SetPhysicsQuality(0);
  const Pile piles[] = {
      {"one coin", 1, 0}, {"three touching", 3, 0}, {"three 0.2 mm apart", 3, 0.0002f}, {"ten touching", 10, 0}};
  float x = 0;  // each pile in a place of its own
  for (const Pile& pile : piles) {
    SCOPED_TRACE(pile.name);
    x += 1;
    std::vector<Sink> ours(size_t(pile.coins)), theirs(size_t(pile.coins));
    {
      Ref<TBody> table = Typed(CreateBodyBox(100, 0.05f, 100, nullptr));
      table->SetPositionf(x, -0.025f, 0, 1);
      std::vector<Ref<TBody>> coins;
      for (int i = 0; i < pile.coins; ++i) {
        Ref<TBody> coin = Typed(CreateBodyCylinder(kRadius, kThick, nullptr));
        coin->SetPositionf(x, kThick / 2 + float(i) * (kThick + pile.apart), 0, 1);
        coin->SetMass(kMass);
        coins.push_back(coin);
      }
      for (int step = 0; step < 120; ++step) {
        UpdateWorld(1);
        for (size_t i = 0; i < coins.size(); ++i) {
          ours[i].end = float(i) * kThick - Bottom(coins[i].get());
          ours[i].deepest = std::max(ours[i].deepest, ours[i].end);
        }
      }
      for (Ref<TBody>& coin : coins) coin->Free();
      table->Free();
    }
    {
      BulletWorld bullet;
      bullet.Add(bullet.Keep(std::make_unique<btBoxShape>(btVector3(50, 0.025f, 50))), 0, btVector3(0, -0.025f, 0));
      auto cylinder = std::make_unique<btCylinderShape>(btVector3(kRadius, kThick / 2, kRadius));
      cylinder->setMargin(kThick / 10);  // as ours
      btCollisionShape* shape = bullet.Keep(std::move(cylinder));
      std::vector<btRigidBody*> coins;
      for (int i = 0; i < pile.coins; ++i)
        coins.push_back(bullet.Add(shape, kMass, btVector3(0, kThick / 2 + float(i) * (kThick + pile.apart), 0)));
      for (int step = 0; step < 120; ++step) {
        bullet.Step();
        for (size_t i = 0; i < coins.size(); ++i) {
          btVector3 lo, hi;
          coins[i]->getCollisionShape()->getAabb(coins[i]->getWorldTransform(), lo, hi);
          theirs[i].end = float(i) * kThick - lo.y();
          theirs[i].deepest = std::max(theirs[i].deepest, theirs[i].end);
        }
      }
    }
    for (size_t i = 0; i < ours.size(); ++i) {
      std::printf("%-20s coin %zu: deepest %.5f | Bullet's %.5f, at 2 s %.5f | Bullet's %.5f (m)\n", pile.name, i,
                  double(ours[i].deepest), double(theirs[i].deepest), double(ours[i].end), double(theirs[i].end));
      EXPECT_LT(ours[i].deepest, kThick / 8) << "coin " << i << " sank into what it lies on";
      EXPECT_NEAR(ours[i].end, 0, kThick / 20) << "coin " << i << " lies flat where it belongs";
    }
  }
  SetPhysicsQuality(quality);
}

// A body's axes and place as its matrix holds them (rows: x, y, z, place).
struct Frame {
  float m[16];
  explicit Frame(TBody* body) { NewtonBodyGetMatrix(body->LibraryBody(), m); }
  // How far a point lies along the body's y axis.
  float Up(const float* v) const { return v[0] * m[4] + v[1] * m[5] + v[2] * m[6]; }
};

// The lowest point of a body's collision along another's y axis.
float LowestAlong(TBody* body, const Frame& axis) {
  struct Lowest {
    const Frame* axis;
    float at;
  } lowest{&axis, INFINITY};
  NewtonCollisionForEachPolygonDo(
      NewtonBodyGetCollision(body->LibraryBody()), Frame(body).m,
      [](void* data, int count, const float* v, int) {
        auto* l = static_cast<Lowest*>(data);
        for (int i = 0; i < count; ++i) l->at = std::min(l->at, l->axis->Up(v + 3 * i));
      },
      &lowest);
  return lowest.at;
}

// A coin riding a plate that slides, turns or tilts under it, off the plate's middle:
// lying still on the plate it keeps its points from step to step, and they must follow
// both bodies and turn with the plate's face. A point left where it was found, or
// pushing along the face's old normal, lets the coin sink into the plate or holds it off
// it, or tips it. Its lowest point stays at the plate's face and it lies flat on it.
TEST_F(Coins, RideAMovingPlateFlatOnItsFace) {
  struct Motion {
    const char* name;
    float velocity[3];  // the plate's (m/s)
    float omega[3];     // the plate's (degrees/s)
  };
  const Motion motions[] = {
      {"sliding", {0.5f, 0, 0.2f}, {0, 0, 0}},
      {"turning", {0, 0, 0}, {0, 45, 0}},
      {"tilting", {0, 0, 0}, {0, 0, 6}},
      {"sliding and tilting", {0.3f, 0, 0.3f}, {4, 0, -4}},
  };
  constexpr float kPlateThick = 0.05f, kOff = 0.2f, kRad = 3.14159265f / 180;
  float x = 0;  // each plate in a place of its own
  for (const Motion& motion : motions) {
    SCOPED_TRACE(motion.name);
    x += 2;
    Ref<TBody> plate = Typed(CreateBodyBox(1, kPlateThick, 1, nullptr));
    plate->SetPositionf(x, 0, 0, 1);
    plate->SetMass(100);
    SetBodyGravityMode(plate.get(), 0);
    SetBodyDamping(plate.get(), 0, 0);
    Ref<TBody> coin = Typed(CreateBodyCylinder(kRadius, kThick, nullptr));
    coin->SetPositionf(x + kOff, kPlateThick / 2 + kThick / 2, 0, 1);
    coin->SetMass(kMass);
    // The coin moves with the plate from the start: v + w x r, r from the plate's middle.
    const float r[3] = {kOff, kPlateThick / 2 + kThick / 2, 0};
    const float* w = motion.omega;
    const float carried[3] = {motion.velocity[0] + (w[1] * r[2] - w[2] * r[1]) * kRad,
                              motion.velocity[1] + (w[2] * r[0] - w[0] * r[2]) * kRad,
                              motion.velocity[2] + (w[0] * r[1] - w[1] * r[0]) * kRad};
    SetBodyVelocity(plate.get(), motion.velocity, 1);
    SetBodyVelocity(coin.get(), carried, 1);
    SetBodyOmega(plate.get(), motion.omega, 1);
    SetBodyOmega(coin.get(), motion.omega, 1);
    float sunk = 0, floated = 0, tilted = 0;  // the most over the run (m, m, degrees)
    for (int step = 0; step < 120; ++step) {
      UpdateWorld(1);
      const Frame onto(plate.get()), on(coin.get());
      const float gap = LowestAlong(coin.get(), onto) - (onto.Up(&onto.m[12]) + kPlateThick / 2);
      sunk = std::max(sunk, -gap);
      floated = std::max(floated, gap);
      tilted = std::max(tilted, std::acos(std::min(1.0f, onto.Up(&on.m[4]))) / kRad);
    }
    std::printf("%-20s sunk %.5f, floated %.5f m, tilted %.3f degrees\n", motion.name, double(sunk), double(floated),
                double(tilted));
    EXPECT_LT(sunk, kThick / 8) << "the coin sank into the plate";
    EXPECT_LT(floated, kThick / 8) << "the coin left the plate's face";
    EXPECT_LT(tilted, 1) << "the coin tipped on the plate";
    coin->Free();
    plate->Free();
  }
}

// A coin on a plate tilting under it at 30 degrees/s slides once the slope passes its
// friction: its points push along the plate's face as it turns, not along the face it
// was found on (pushed straight up, the coin holds to any slope).
TEST_F(Coins, SlideDownAPlateTiltedPastTheirFriction) {
  constexpr float kPlateThick = 0.05f, kTilt = 30;
  Ref<TBody> plate = Typed(CreateBodyBox(2, kPlateThick, 2, nullptr));
  plate->SetPositionf(0, 0, 0, 1);
  plate->SetMass(100);
  SetBodyGravityMode(plate.get(), 0);
  SetBodyDamping(plate.get(), 0, 0);
  Ref<TBody> coin = Typed(CreateBodyCylinder(kRadius, kThick, nullptr));
  coin->SetPositionf(0, kPlateThick / 2 + kThick / 2, 0, 1);
  coin->SetMass(kMass);
  for (TBody* body : {plate.get(), coin.get()}) SetBodyFriction(body, 0.2f, 0.2f);
  const float omega[3] = {0, 0, kTilt};
  SetBodyOmega(plate.get(), omega, 1);
  SetBodyOmega(coin.get(), omega, 1);
  float along = 0;  // how far the coin slid down the plate (m)
  for (int step = 0; step < 90; ++step) {
    UpdateWorld(1);
    const Frame onto(plate.get()), on(coin.get());
    const float apart[3] = {on.m[12] - onto.m[12], on.m[13] - onto.m[13], on.m[14] - onto.m[14]};
    along = -(apart[0] * onto.m[0] + apart[1] * onto.m[1] + apart[2] * onto.m[2]);
  }
  std::printf("slid %.4f m down the plate\n", double(along));
  EXPECT_GT(along, 0.05f) << "the coin held to a slope steeper than its friction";
  coin->Free();
  plate->Free();
}

}  // namespace
}  // namespace gh::test
