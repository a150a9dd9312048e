// Cylinders let go leaning on the rim of their lower end, on a floor: as they begin to
// tip over, the rim stays on the floor's face, beside the same in raw Bullet with the
// same margin. Bullet rounds a cylinder's rim by its margin; met there, a rim at 45
// degrees stands 0.41 margins deep in the floor (5 mm for a bowling pin, 17 mm for a
// barrel).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "physics/body.h"
#include "physics/body_commands.h"
#include "tests/physics/bullet_reference.h"
#include "tests/physics/fast_bodies_fixture.h"

namespace gh::test {
namespace {

struct Leaning {
  const char* name;
  float radius, height, mass;
  float degrees;  // from upright
  float margin;   // the engine's for that cylinder (its primitive collision)
};

// How deep the lowest point of a cylinder's sharp rim lies under y 0, from its centre's
// height and how far its axis leans from upright.
float RimDepth(float centreY, float axisUp, float radius, float height) {
  const float up = std::fabs(axisUp);
  return -(centreY - height / 2 * up - radius * std::sqrt(std::max(0.0f, 1 - up * up)));
}

// The centre's height that sets the rim just on the floor, leaning so.
float CentreOnRim(const Leaning& c) {
  const float a = btRadians(c.degrees);
  return c.height / 2 * std::cos(a) + c.radius * std::sin(a) + 0.0002f;
}

using LeaningCylinders = FastBodiesTest;

TEST_F(LeaningCylinders, TipOverOnTheirSharpRim) {
  const Leaning cases[] = {{"pin at 45 deg", 0.06f, 0.38f, 1.5f, 45, 0.012f},
                           {"pin at 70 deg", 0.06f, 0.38f, 1.5f, 70, 0.012f},
                           {"barrel at 30 deg", 0.3f, 0.8f, 20, 30, 0.04f}};
  constexpr int kSteps = 6;  // 0.1 s: tipping, not yet down on its side
  for (const Leaning& c : cases) {
    SCOPED_TRACE(c.name);
    float ours = 0, theirs = 0;  // the rim's deepest (m)
    {
      Ref<TBody> floor = Typed(CreateBodyBox(20, 1, 20, nullptr));
      floor->SetPositionf(0, -0.5f, 0, 1);
      Ref<TBody> cylinder = Typed(CreateBodyCylinder(c.radius, c.height, nullptr));
      cylinder->SetRotationf(c.degrees, 0, 0, 1);
      cylinder->SetPositionf(0, CentreOnRim(c), 0, 1);
      cylinder->SetMass(c.mass);
      for (int step = 0; step < kSteps; ++step) {
        UpdateWorld(1);
        float m[16];
        NewtonBodyGetMatrix(cylinder->LibraryBody(), m);
        ours = std::max(ours, RimDepth(m[13], m[5], c.radius, c.height));
      }
      cylinder->Free();
      floor->Free();
    }
    {
      BulletWorld bullet;
      bullet.Add(bullet.Keep(std::make_unique<btBoxShape>(btVector3(10, 0.5f, 10))), 0, btVector3(0, -0.5f, 0));
      auto shape = std::make_unique<btCylinderShape>(btVector3(c.radius, c.height / 2, c.radius));
      shape->setMargin(c.margin);
      const btQuaternion turn(btVector3(1, 0, 0), btRadians(c.degrees));
      btRigidBody* cylinder = bullet.Add(bullet.Keep(std::move(shape)), c.mass,
                                         btTransform(turn, btVector3(0, CentreOnRim(c), 0)));
      for (int step = 0; step < kSteps; ++step) {
        bullet.Step();
        const btTransform& t = cylinder->getWorldTransform();
        theirs = std::max(theirs, RimDepth(t.getOrigin().y(), t.getBasis()[1][1], c.radius, c.height));
      }
    }
    std::printf("%-18s rim deepest %.4f m | Bullet's %.4f m\n", c.name, double(ours), double(theirs));
    EXPECT_LT(ours, 0.001f) << "the rim went into the floor as the cylinder tipped";
  }
}

}  // namespace
}  // namespace gh::test
