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

// How deep the lowest point of a cylinder's two sharp rims lies under y 0, 32 points a
// rim, from its frame (rows of a basis that turns its length, y, into the world).
float LowestRimDepth(const btTransform& t, float radius, float height) {
  float lowest = INFINITY;
  for (int i = 0; i < 32; ++i) {
    const float a = 2 * float(M_PI) * float(i) / 32;
    for (const float y : {-height / 2, height / 2})
      lowest = std::min(lowest, float(t(btVector3(radius * std::cos(a), y, radius * std::sin(a))).y()));
  }
  return -lowest;
}

// Pins knocked over fast (1.2 to 1.6 m/s, turning at 8 to 14 rad/s) swing their far end
// down about the rim they stand on, onto a lane as thin as a bowling lane's boards. The
// far end comes down from above, where the rim's regular contacts never reach: it is
// met as it lands, not let into the lane as deep as a body sliding over a seam may go.
TEST_F(LeaningCylinders, PinsKnockedOverFastLandOnTheLane) {
  constexpr float kRadius = 0.06f, kHeight = 0.38f, kMass = 1.5f, kMargin = 0.012f;
  struct Knock {
    float speed, spin;  // m/s along z, rad/s about x (the top goes on along z)
  };
  constexpr int kSteps = 45;  // down on its side, and a little after
  for (const Knock& k : {Knock{1.2f, 8}, Knock{1.4f, 11}, Knock{1.6f, 14}}) {
    SCOPED_TRACE(testing::Message() << k.speed << " m/s, " << k.spin << " rad/s");
    float ours = 0, theirs = 0;  // the deepest rim point (m)
    {
      Ref<TBody> lane = Typed(CreateBodyBox(4, 0.1f, 4, nullptr));
      lane->SetPositionf(0, -0.05f, 0, 1);
      Ref<TBody> pin = Typed(CreateBodyCylinder(kRadius, kHeight, nullptr));
      pin->SetPositionf(0, kHeight / 2 + 0.0002f, 0, 1);
      pin->SetMass(kMass);
      const float v[3] = {0, 0, k.speed}, w[3] = {float(btDegrees(k.spin)), 0, 0};
      pin->SetVelocity(v, 1);
      pin->SetOmega(w, 1);
      for (int step = 0; step < kSteps; ++step) {
        UpdateWorld(1);
        float m[16];
        NewtonBodyGetMatrix(pin->LibraryBody(), m);
        btTransform t;
        t.setFromOpenGLMatrix(m);
        ours = std::max(ours, LowestRimDepth(t, kRadius, kHeight));
      }
      pin->Free();
      lane->Free();
    }
    {
      BulletWorld bullet;
      bullet.Add(bullet.Keep(std::make_unique<btBoxShape>(btVector3(2, 0.05f, 2))), 0, btVector3(0, -0.05f, 0));
      auto shape = std::make_unique<btCylinderShape>(btVector3(kRadius, kHeight / 2, kRadius));
      shape->setMargin(kMargin);
      btRigidBody* pin = bullet.Add(bullet.Keep(std::move(shape)), kMass, btVector3(0, kHeight / 2 + 0.0002f, 0));
      pin->setLinearVelocity(btVector3(0, 0, k.speed));
      pin->setAngularVelocity(btVector3(k.spin, 0, 0));
      for (int step = 0; step < kSteps; ++step) {
        bullet.Step();
        theirs = std::max(theirs, LowestRimDepth(pin->getWorldTransform(), kRadius, kHeight));
      }
    }
    std::printf("knocked at %.1f m/s, %4.1f rad/s: deepest %.4f m | Bullet's %.4f m\n", double(k.speed),
                double(k.spin), double(ours), double(theirs));
    EXPECT_LT(ours, 0.0035f) << "the pin landed deep in the lane";
  }
}

}  // namespace
}  // namespace gh::test
