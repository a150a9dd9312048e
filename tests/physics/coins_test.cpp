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

}  // namespace
}  // namespace gh::test
