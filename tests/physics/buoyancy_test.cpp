// Buoyancy: bodies float at the draft their weight gives them, below the plane that the
// callback hands back; a callback without fluid gives no force.
#include "physics_test_support.h"

namespace gh::test {
namespace {

struct Fluid {
  static inline float density = 4, level = 0, viscosity = 1;
  static inline int present = 1;
  // The plane y - level = 0: the fluid is where y < level.
  static int Plane(int, void*, const float*, float* plane) {
    plane[0] = 0, plane[1] = 1, plane[2] = 0, plane[3] = -level;
    return present;
  }
  static void Force(const TNewtonBody* body, float dt, int thread) {
    GravityCallback(body, dt, thread);
    const float gravity[3] = {0, kGravity, 0};
    NewtonBodyAddBuoyancyForce(body, density, viscosity, viscosity, gravity, Plane, nullptr);
  }
};

using BuoyancyTest = PhysicsTest;

TEST_F(BuoyancyTest, BoxFloatsAtItsDraft) {
  struct Case {
    float density, level, mass;
  };
  // Densities that float a cube flat (a cube of relative density 0.21..0.79 tips over).
  for (const Case& c : {Case{8, 0, 1}, Case{1.2f, 3, 1}, Case{8, -1, 7}}) {
    SCOPED_TRACE(c.density);
    Fluid::density = c.density;
    Fluid::level = c.level;
    Fluid::present = 1;
    Fluid::viscosity = 8;  // the bob dies down well within the run
    TNewtonBody* box = MakeBox(1, 1, 1, Mat::At(0, c.level + 0.5f, 0), c.mass);
    NewtonBodySetAutoSleep(box, 0);
    NewtonBodySetForceAndTorqueCallback(box, Fluid::Force);
    Step(900);
    // Sunk by mass / (density * area).
    const float draft = c.mass / c.density;
    EXPECT_NEAR(MatrixOf(box).y(), c.level + 0.5f - draft, 0.05f * draft);
    NewtonDestroyBody(world, box);
  }
}

TEST_F(BuoyancyTest, NoFluidNoForce) {
  Fluid::present = 0;
  TNewtonBody* box = MakeBox(1, 1, 1, Mat::At(0, 0, 0), 1);
  NewtonBodySetLinearDamping(box, 0);
  NewtonBodySetForceAndTorqueCallback(box, Fluid::Force);
  Step(60);
  EXPECT_NEAR(MatrixOf(box).y(), kGravity * kStep * kStep * 60 * 61 / 2, 1e-3);
}

TEST_F(BuoyancyTest, ViscositySlowsASubmergedBody) {
  float speeds[2];
  for (int i = 0; i < 2; ++i) {
    Fluid::present = 1;
    Fluid::level = 100;
    Fluid::density = 1;  // as dense as the body: it neither sinks nor rises
    Fluid::viscosity = i == 0 ? 0.0f : 2.0f;
    TNewtonBody* box = MakeBox(1, 1, 1, Mat::At(0, 0, 0), 1);
    NewtonBodySetLinearDamping(box, 0);
    NewtonBodySetForceAndTorqueCallback(box, Fluid::Force);
    const float push[3] = {5, 0, 0};
    NewtonBodySetVelocity(box, push);
    Step(60);
    speeds[i] = VelocityOf(box).x();
    EXPECT_NEAR(VelocityOf(box).y(), 0, 0.05);
    NewtonDestroyBody(world, box);
  }
  EXPECT_NEAR(speeds[0], 5, 0.01);
  EXPECT_NEAR(speeds[1], 5 * std::exp(-2.0f), 0.1);
  Fluid::viscosity = 1;
}

}  // namespace
}  // namespace gh::test
