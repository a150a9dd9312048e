// Continuous collision in the physics library, case by case: what a step can bring a
// body to within one step (a force of one step, a fast turn) is found and stops it at a
// thin slab, a thin plate closing in on another never sinks deeper than bodies may
// overlap, and a body destroyed during a step pushes nothing in it.
#include <algorithm>
#include <cmath>
#include <utility>

#include "physics_test_support.h"

namespace gh::test {
namespace {

using ContinuousCollision = PhysicsTest;

// A static slab 20 x 0.05 x 20, its top at y 0.
TNewtonBody* Slab(TNewtonWorld* world) {
  TNewtonBody* slab = NewtonCreateBody(world, NewtonCreateBox(world, 20, 0.05f, 20, 0, nullptr));
  const Mat at = Mat::At(0, -0.025f, 0);
  NewtonBodySetMatrix(slab, at.m);
  return slab;
}

// The lowest point of a body's collision where it is.
float Lowest(const TNewtonBody* body) {
  float m[16];
  NewtonBodyGetMatrix(body, m);
  float lowest = INFINITY;
  NewtonCollisionForEachPolygonDo(
      NewtonBodyGetCollision(body), m,
      [](void* data, int count, const float* v, int) {
        for (int i = 0; i < count; ++i)
          *static_cast<float*>(data) = std::min(*static_cast<float*>(data), v[3 * i + 1]);
      },
      &lowest);
  return lowest;
}

TEST_F(ContinuousCollision, AForceOfOneStepCannotCarryABodyThroughAThinSlab) {
  // At rest 1 m over the slab, pushed down for one step by a force that leaves it at
  // 1,000 m/s: the step would take it 17 m down. Bullet's own box of the body's step
  // holds only the speed it has before the step's forces.
  Slab(world);
  static bool pushed;
  pushed = false;
  TNewtonBody* ball = MakeBody(NewtonCreateSphere(world, 0.1f, 0.1f, 0.1f, 0, nullptr), Mat::At(0, 1, 0), 1);
  NewtonBodySetForceAndTorqueCallback(ball, [](const TNewtonBody* body, float, int) {
    if (pushed) return;
    pushed = true;
    const float force[3] = {0, -60000, 0};
    NewtonBodyAddForce(body, force);
  });
  for (int i = 0; i < 30; ++i) {
    Step();
    ASSERT_GT(MatrixOf(ball).y(), 0.09f) << "step " << i;
  }
}

TEST_F(ContinuousCollision, APointOfAFastTurningBodyCannotGoThroughAThinSlab) {
  // A rod 4 m long, its middle still 1 m over the slab, turning about z at 40 rad/s: its
  // ends sweep down through the slab's plane at 80 m/s (1.3 m a step), while the body
  // as a whole does not move. No point of it may end up under the slab.
  Slab(world);
  TNewtonBody* rod = MakeBox(4, 0.05f, 0.05f, Mat::At(0, 1, 0), 1);
  NewtonBodySetForceAndTorqueCallback(rod, nullptr);
  const float noDamping[3] = {0, 0, 0};
  NewtonBodySetAngularDamping(rod, noDamping);
  const float spin[3] = {0, 0, 40};
  NewtonBodySetOmega(rod, spin);
  for (int i = 0; i < 60; ++i) {
    Step();
    ASSERT_GT(Lowest(rod), -0.05f) << "step " << i;
  }
}

TEST_F(ContinuousCollision, ATorqueOfOneStepCannotTurnAPointOfABodyThroughAThinSlab) {
  // The same rod at rest, set turning at 40 rad/s by a torque of one step: its ends sweep
  // down through the slab's plane in that very step. How far a body's points may go in a
  // step counts the turn that the step's torque gives it.
  Slab(world);
  static bool turned;
  turned = false;
  TNewtonBody* rod = MakeBox(4, 0.05f, 0.05f, Mat::At(0, 1, 0), 1);
  const float noDamping[3] = {0, 0, 0};
  NewtonBodySetAngularDamping(rod, noDamping);
  NewtonBodySetForceAndTorqueCallback(rod, [](const TNewtonBody* body, float, int) {
    if (turned) return;
    turned = true;
    // The inertia about z of a 4 x 0.05 x 0.05 box of 1 kg, times 40 rad/s, over a step.
    const float torque[3] = {0, 0, (16 + 0.0025f) / 12 * 40 / kStep};
    NewtonBodyAddTorque(body, torque);
  });
  float lowest = INFINITY;
  for (int i = 0; i < 60; ++i) {
    Step();
    lowest = std::min(lowest, Lowest(rod));
    ASSERT_GT(lowest, -0.05f) << "step " << i;
  }
  EXPECT_LT(lowest, 0.1f) << "the torque never brought the rod down to the slab";
}

TEST_F(ContinuousCollision, AThinPlateClosingInOnAnotherNeverSinksDeeperThanBodiesMayOverlap) {
  // Two plates 1 cm thick, flat, drifting along x together at 3 m/s without gravity,
  // the upper closing in on the lower at 0.55 to 1 times their half thickness a step:
  // more than regular contacts hold (a box over a box gets none until the two overlap),
  // from gaps a fifth of a step apart. Bodies this thin may overlap by a quarter of
  // their half thickness.
  constexpr float kHalf = 0.005f, kAllowed = 0.25f * kHalf;
  const float noDamping[3] = {0, 0, 0};
  for (float share : {0.55f, 0.65f, 0.75f, 0.9f, 1.0f}) {
    for (int phase = 0; phase < 5; ++phase) {
      SCOPED_TRACE(testing::Message() << share << " of their half thickness a step, phase " << phase);
      const float closing = share * kHalf;
      TNewtonBody* lower = MakeBox(2, 2 * kHalf, 2, Mat::At(0, 0, 0), 1);
      TNewtonBody* upper = MakeBox(1, 2 * kHalf, 1, Mat::At(0, 2 * kHalf + closing * (2 + float(phase) / 5), 0), 1);
      for (TNewtonBody* plate : {lower, upper}) {
        NewtonBodySetForceAndTorqueCallback(plate, nullptr);
        NewtonBodySetAngularDamping(plate, noDamping);
        const float v[3] = {3, plate == upper ? -closing * 60 : 0, 0};
        NewtonBodySetVelocity(plate, v);
      }
      float deepest = 0;
      for (int i = 0; i < 20; ++i) {
        Step();
        deepest = std::max(deepest, 2 * kHalf - (MatrixOf(upper).y() - MatrixOf(lower).y()));
      }
      EXPECT_LE(deepest, kAllowed);
      NewtonDestroyBody(world, upper);
      NewtonDestroyBody(world, lower);
    }
  }
}

TEST_F(ContinuousCollision, ABodyDestroyedDuringAStepPushesNothingInIt) {
  // Two boxes overlapping by 30 cm, without gravity; one is destroyed by the other's
  // force callback, inside the step: the pair's contacts of that step push nothing.
  static TNewtonWorld* current;
  static TNewtonBody* victim;
  current = world;
  TNewtonBody* keeper = MakeBox(1, 1, 1, Mat::At(0, 0, 0), 1);
  victim = MakeBox(1, 1, 1, Mat::At(0.7f, 0, 0), 1);
  NewtonBodySetForceAndTorqueCallback(victim, nullptr);
  Step();  // the pair and its contacts exist
  EXPECT_LT(MatrixOf(keeper).x(), -0.01f) << "the overlap pushes the two apart";
  // As they were, the overlap and its contacts kept.
  const float still[3] = {0, 0, 0};
  for (auto [body, x] : {std::pair{keeper, 0.0f}, std::pair{victim, 0.7f}}) {
    const Mat at = Mat::At(x, 0, 0);
    NewtonBodySetMatrix(body, at.m);
    NewtonBodySetVelocity(body, still);
  }
  NewtonBodySetForceAndTorqueCallback(keeper, [](const TNewtonBody*, float, int) {
    if (victim) NewtonDestroyBody(current, victim);
    victim = nullptr;
  });
  Step();
  EXPECT_NEAR(MatrixOf(keeper).x(), 0, 1e-5f);
  EXPECT_NEAR(VelocityOf(keeper).x(), 0, 1e-5f);
}

}  // namespace
}  // namespace gh::test
