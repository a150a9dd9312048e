// Crates on a slope: stacked where friction holds them all, they stand where they were
// set, beside the same in raw Bullet with friction held along two directions; one whose
// friction does not hold slides down at the pace kinetic friction allows. Friction held
// along one direction only (the way a contact slides as the step begins, or any way
// across the normal) holds nothing across it: the slip between two crates turns in the
// solve as the slope stops the lower one, and the stack creeps, overhangs and topples.
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "foundation/engine_globals.h"
#include "math/vector.h"
#include "physics/body.h"
#include "physics/body_commands.h"
#include "scene/world_commands.h"
#include "tests/physics/bullet_reference.h"
#include "tests/physics/fast_bodies_fixture.h"

namespace gh::test {
namespace {

struct SlopeStack {
  const char* name;
  float degrees;
  int crates;
};

// A point of a static slope's own frame in the world: the slope turned by `degrees`
// about x (its face rising toward -z), centred at the origin.
btVector3 OnSlope(float degrees, float up, float along) {
  const btQuaternion turn(btVector3(1, 0, 0), btRadians(degrees));
  return quatRotate(turn, btVector3(0, up, along));
}

using HeldStacks = FastBodiesTest;

TEST_F(HeldStacks, StandOnASlopeWhereTheirFrictionHolds) {
  // The solver's most exact model (20 iterations), the application's.
  const int quality = physicsquality;
  SetPhysicsQuality(0);
  // The slopes' tangents (0.18, 0.27, 0.36) lie under the crates' friction of 1, and
  // each stack's centre lies over its foot.
  const SlopeStack stacks[] = {{"three on 10 deg", 10, 3}, {"three on 15 deg", 15, 3}, {"two on 20 deg", 20, 2}};
  for (const SlopeStack& stack : stacks) {
    SCOPED_TRACE(stack.name);
    // The top crate's way from 0.5 s to 4.5 s (m).
    float ours = 0, theirs = 0;
    {
      Ref<TBody> slope = Typed(CreateBodyBox(10, 1, 10, nullptr));
      slope->SetRotationf(stack.degrees, 0, 0, 1);
      SetBodyFriction(slope.get(), 1, 1);
      std::vector<Ref<TBody>> crates;
      for (int i = 0; i < stack.crates; ++i) {
        Ref<TBody> crate = Typed(CreateBodyBox(1, 1, 1, nullptr));
        crate->SetRotationf(stack.degrees, 0, 0, 1);
        const btVector3 at = OnSlope(stack.degrees, 1.0005f + float(i) * 1.0005f, 0);
        crate->SetPositionf(at.x(), at.y(), at.z(), 1);
        crate->SetMass(10);
        SetBodyFriction(crate.get(), 1, 1);
        crates.push_back(crate);
      }
      Steps(30);
      const Vec3f from = crates.back()->WorldPosition();
      Steps(240);
      ours = crates.back()->WorldPosition().DistanceTo(from);
      for (Ref<TBody>& crate : crates) crate->Free();
      slope->Free();
    }
    {
      BulletWorld bullet;
      bullet.World().getSolverInfo().m_solverMode |= SOLVER_USE_2_FRICTION_DIRECTIONS;
      bullet.World().getSolverInfo().m_numIterations = 20;
      const btQuaternion turn(btVector3(1, 0, 0), btRadians(stack.degrees));
      btRigidBody* slope = bullet.Add(bullet.Keep(std::make_unique<btBoxShape>(btVector3(5, 0.5f, 5))), 0,
                                      btTransform(turn, btVector3(0, 0, 0)));
      slope->setFriction(1);
      btCollisionShape* box = bullet.Keep(std::make_unique<btBoxShape>(btVector3(0.5f, 0.5f, 0.5f)));
      btRigidBody* top = nullptr;
      for (int i = 0; i < stack.crates; ++i) {
        top = bullet.Add(box, 10, btTransform(turn, OnSlope(stack.degrees, 1.0005f + float(i) * 1.0005f, 0)));
        top->setFriction(1);
      }
      for (int step = 0; step < 30; ++step) bullet.Step();
      const btVector3 from = top->getCenterOfMassPosition();
      for (int step = 0; step < 240; ++step) bullet.Step();
      theirs = (top->getCenterOfMassPosition() - from).length();
    }
    std::printf("%-16s top crate moved %.4f m | Bullet's %.4f m\n", stack.name, double(ours), double(theirs));
    EXPECT_LT(theirs, 0.02f) << "the scene is not one that friction holds";
    EXPECT_LT(ours, 0.01f) << "the stack crept down the slope";
  }
  SetPhysicsQuality(quality);
}

TEST_F(HeldStacks, ACrateSlidingDownASlopeTakesKineticFriction) {
  const int quality = physicsquality;
  SetPhysicsQuality(0);
  // Friction of 0.9 tan: from rest, each slides at g (sin - mu cos). Sliding, the crate's
  // points are found again as it leaves them behind: lost, it dropped onto the edge it
  // kept and rocked, and at 40 degrees tipped forward and slowed.
  for (const float degrees : {10.0f, 25.0f, 40.0f}) {
    SCOPED_TRACE(degrees);
    const float sine = std::sin(btRadians(degrees)), cosine = std::cos(btRadians(degrees));
    const float mu = 0.9f * sine / cosine;
    Ref<TBody> slope = Typed(CreateBodyBox(10, 1, 20, nullptr));
    slope->SetRotationf(degrees, 0, 0, 1);
    SetBodyFriction(slope.get(), 1, 1);
    Ref<TBody> crate = Typed(CreateBodyBox(1, 1, 1, nullptr));
    crate->SetRotationf(degrees, 0, 0, 1);
    const btVector3 at = OnSlope(degrees, 1.0005f, -7);
    crate->SetPositionf(at.x(), at.y(), at.z(), 1);
    crate->SetMass(10);
    SetBodyFriction(crate.get(), mu, mu);
    Steps(60);
    const float early = crate->VelocityAt(crate->WorldPosition()).Length();
    const Vec3f from = crate->WorldPosition();
    Steps(120);
    // From 1 s to 3 s, once it slides, its speed grows by 2 (sin - mu cos) g.
    const float expected = 2 * 9.81f * (sine - mu * cosine);
    const float gained = crate->VelocityAt(crate->WorldPosition()).Length() - early;
    std::printf("crate on %.0f deg, mu 0.9 tan: gained %.4f m/s from 1 s to 3 s, kinetic friction gives %.4f\n",
                double(degrees), double(gained), double(expected));
    EXPECT_NEAR(gained, expected, 0.02f * expected)
        << "the crate's friction was not kinetic friction along its slide";
    // And it goes 2 s at its speed at 1 s and 2 (sin - mu cos) g further.
    const float way = 2 * early + 2 * 9.81f * (sine - mu * cosine);
    EXPECT_NEAR(crate->WorldPosition().DistanceTo(from), way, 0.02f * way);
    crate->Free();
    slope->Free();
  }
  SetPhysicsQuality(quality);
}

}  // namespace
}  // namespace gh::test
