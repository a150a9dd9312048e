// Vehicles on a floor: resting on their springs, driving, steering, slopes, free
// spinning, and the wheel matrix.
#include "physics/vehicle.h"

#include <gtest/gtest.h>

#include <cmath>

#include "math/tmat.h"
#include "math/tvec.h"
#include "physics/body.h"
#include "physics/body_commands.h"
#include "physics/collision_types.h"
#include "platform/engine_error.h"
#include "scene/entity_callbacks.h"
#include "scene/pivot.h"
#include "scene/world_commands.h"
#include "tests/physics/body_scene.h"

namespace gh {
namespace {

constexpr float kG = 9.81f;
// The damper takes the change of compression per step: 20000 is about 330 N s/m.
constexpr float kMass = 100, kRadius = 0.4f, kTravel = 0.2f, kSpring = 2000, kDamping = 20000;

class VehicleTest : public test::BodySceneTest {
protected:
  void SetUp() override {
    test::BodySceneTest::SetUp();
    floor = Box({100, 1, 100}, {0, -0.5f, 0}, 0);
  }
  // A 2 x 0.5 x 4 chassis of 100 kg with a tire at each bottom corner.
  Ref<TVehicle> Car(Vec3f at = {0, 1, 0}) {
    chassis = Box({2, 0.5f, 4}, at, kMass);
    Ref<TVehicle> v = CreateVehicle(chassis.get());
    for (Vec3f mount : {Vec3f{-0.9f, -0.25f, 1.5f}, Vec3f{0.9f, -0.25f, 1.5f}, Vec3f{-0.9f, -0.25f, -1.5f},
                        Vec3f{0.9f, -0.25f, -1.5f}}) {
      Ref<TVec3> p = New<TVec3>(mount);
      v->AddTire(p.get(), kRadius, kTravel, kSpring, kDamping);
    }
    return v;
  }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) UpdateWorld(1);
  }
  Ref<TBody> floor, chassis;
};

TEST_F(VehicleTest, ItRestsOnItsSpringsWithTheWheelsOneRadiusUp) {
  Ref<TVehicle> car = Car();
  Steps(240);
  // The springs carry the weight: 4 k (-c) = m g.
  const float compression = kMass * kG / (4 * kSpring);
  EXPECT_NEAR(chassis->WorldPosition().y, 0.25f + kRadius + kTravel - compression, 0.01f);
  EXPECT_NEAR(chassis->GetVelocity(1)->Value().Length(), 0, 0.02f);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(car->TireIsAirborne(i), 0);
    EXPECT_EQ(car->GetTireCollisionEntity(i), floor.get());
    EXPECT_NEAR(car->GetTire(i)->L_comp_prev, -compression, 0.01f);
    EXPECT_NEAR(GetTireMatrix(car.get(), i)->ty, kRadius, 0.01f);
  }
  // The matrix is the one a pivot below the chassis gets from the wheel's steps.
  TTire* t = car->GetTire(1);
  t->angle = 20;
  t->rotation = 75;
  Ref<TPivot> pivot = CreatePivot(chassis.get());
  pivot->SetRotationf(0, t->angle, 0, 0);
  pivot->SetPositionf(t->position->x, t->position->y, t->position->z, 0);
  pivot->Movef(0, -t->suspensionlength - t->L_comp_prev, 0, 0);
  pivot->Turnf(t->rotation, 0, 0, 0);
  test::ExpectMatNear(t->GetMatrix()->Value(), pivot->Matrix(), 1e-4f);
  // Index outside the tires.
  EXPECT_FALSE(car->GetTireMatrix(4));
  EXPECT_FALSE(car->GetTire(-1));
  EXPECT_THROW(car->AddTire(New<TVec3>(Vec3f{0, 0, NAN}).get(), 1, 1, 1, 1), ScriptError);
  EXPECT_EQ(car->tire.size(), 4u);
}

TEST_F(VehicleTest, DriveAcceleratesItAlongItsHeadingAndSteeringTurnsIt) {
  Ref<TVehicle> car = Car();
  Steps(120);
  const float force = 100;
  AddTireTorque(car.get(), force, -1);
  Steps(30);
  const float before = chassis->GetVelocity(1)->Value().z;
  Steps(30);
  const Vec3f v = chassis->GetVelocity(1)->Value();
  EXPECT_NEAR((v.z - before) / 0.5f, 4 * force / kMass, 0.15f * 4 * force / kMass);
  EXPECT_NEAR(v.x, 0, 0.05f);
  // The front tires turned: the heading follows.
  SetTireSteerAngle(car.get(), 20, 0);
  SetTireSteerAngle(car.get(), 20, 1);
  const float yaw0 = chassis->Matrix().Rotation().ToEuler().y;
  Steps(60);
  EXPECT_GT(std::fabs(chassis->Matrix().Rotation().ToEuler().y - yaw0), 10);
}

TEST_F(VehicleTest, ItsTiresHoldItAgainstSlidingSideways) {
  Ref<TVehicle> car = Car();
  Steps(120);
  const float sideways[3] = {3, 0, 0};  // across the car, which faces +z
  chassis->SetVelocity(sideways, 1);
  Steps(60);
  EXPECT_LT(std::fabs(chassis->GetVelocity(1)->Value().x), 0.1f);
  EXPECT_GT(chassis->Matrix().J().y, 0.99f) << "still on its wheels";
  for (int i = 0; i < 4; ++i) EXPECT_EQ(car->TireIsAirborne(i), 0) << i;
}

TEST_F(VehicleTest, ItTurnsTheWayItsFrontWheelsPoint) {
  for (float steer : {20.0f, -20.0f}) {
    SCOPED_TRACE(steer);
    Ref<TVehicle> car = Car();
    Steps(120);
    SetTireSteerAngle(car.get(), steer, 0);
    SetTireSteerAngle(car.get(), steer, 1);
    // Where the front wheels roll: their matrix's forward axis, across the car's.
    const float wheelsPoint = GetTireMatrix(car.get(), 0)->K()->x - chassis->Matrix().K().x;
    ASSERT_GT(std::fabs(wheelsPoint), 0.3f);
    AddTireTorque(car.get(), 100, -1);
    Steps(120);
    const Vec3f heading = chassis->Matrix().K();
    EXPECT_GT(heading.x * wheelsPoint, 0) << "heading " << heading.x << ", wheels " << wheelsPoint;
    EXPECT_GT(std::fabs(heading.x), 0.2f);
    EXPECT_GT(chassis->WorldPosition().x * wheelsPoint, 0) << "it went that way";
    car->Free();
    chassis->Free();
  }
}

TEST_F(VehicleTest, ItCoastsWithoutDriveAndBrakesWithDriveAgainstItsMotion) {
  Ref<TVehicle> car = Car();
  Steps(120);
  AddTireTorque(car.get(), 200, -1);
  Steps(60);
  AddTireTorque(car.get(), 0, -1);
  Steps(10);
  const float rolling = chassis->GetVelocity(1)->Value().z;
  ASSERT_GT(rolling, 5);
  // Coasting: the tires neither drive nor hold it back.
  Steps(60);
  EXPECT_NEAR(chassis->GetVelocity(1)->Value().z, rolling, 0.02f * rolling);
  // Braking: each tire pushes back with its drive value, 4 x 100 N on 100 kg.
  const float before = chassis->GetVelocity(1)->Value().z;
  AddTireTorque(car.get(), -100, -1);
  Steps(30);
  const float deceleration = (before - chassis->GetVelocity(1)->Value().z) / 0.5f;
  EXPECT_NEAR(deceleration, 4 * 100 / kMass, 0.1f * 4 * 100 / kMass);
  EXPECT_NEAR(chassis->GetVelocity(1)->Value().x, 0, 0.05f) << "straight on";
}

TEST_F(VehicleTest, SlopesScaleTheDriveAndSteepOnesClearIt) {
  struct Case {
    float slope, factor;
  };
  for (const Case& c : {Case{0, 1}, Case{50, std::cos(50 * float(M_PI) / 180)}, Case{70, 0}}) {
    SCOPED_TRACE(c.slope);
    // The ground under the first tire only: a plate turned about z.
    Ref<TBody> ramp = CreateBodyBox(1, 0.05f, 0.5f, nullptr);
    ramp->SetRotationf(0, 0, c.slope, 1);
    ramp->SetPositionf(-10.9f, 0, 1.5f, 1);
    ramp->collisiontype = 1;
    Ref<TVehicle> car = Car({-10, 0.85f, 0});
    SetBodyGravityMode(chassis.get(), 0);
    AddTireTorque(car.get(), 100, -1);
    UpdateWorld(1);
    EXPECT_NEAR(car->GetTire(0)->speed, 100 * c.factor, 0.5f);
    car->Free();
    chassis->Free();
    ramp->Free();
  }
}

TEST_F(VehicleTest, ALiftedWheelSpinsUpAndAZeroRadiusOneDoesNot) {
  Ref<TVehicle> car = Car({0, 10, 0});
  SetBodyGravityMode(chassis.get(), 0);
  Ref<TVec3> mount = New<TVec3>(Vec3f{0, -0.25f, 0});
  const int flat = car->AddTire(mount.get(), 0, 0, kSpring, kDamping);
  AddTireTorque(car.get(), 10, -1);
  float last = 0;
  for (int i = 0; i < 120; ++i) {
    UpdateWorld(1);
    ASSERT_GT(car->GetTire(0)->turnspeed, last) << "faster every step toward its limit";
    last = car->GetTire(0)->turnspeed;
  }
  const float step = 10 / (2 * float(M_PI) * kRadius) * 360 / 60 * 0.03f;
  EXPECT_LT(last, 0.995f * step / 0.005f);
  EXPECT_GT(car->GetTire(0)->rotation, 1000);
  EXPECT_EQ(car->TireIsAirborne(0), 1);
  TTire* t = car->GetTire(flat);
  EXPECT_EQ(t->turnspeed, 0);
  const Mat4f m = t->GetMatrix()->Value();
  for (int k = 0; k < 16; ++k) EXPECT_TRUE(std::isfinite(m.data()[k]));
}

// A car on a floor 2,000 m wide, settling and then driving, from the floor's middle to
// 900 m out: each of its tires finds the ground at every step (queries_test has the
// casts beside Bullet's).
TEST_F(VehicleTest, FarFromTheMiddleOfAWideFloorItsTiresKeepTheGround) {
  floor->Free();
  Box({2000, 1, 2000}, {0, -0.5f, 0}, 0);
  for (float x : {0.0f, 150.0f, 300.0f, 450.0f, 600.0f, 750.0f, 900.0f}) {
    SCOPED_TRACE(x);
    Ref<TVehicle> car = Car({x, 0.75f, 0});  // about where it comes to rest
    int airborne = 0;
    for (int step = 0; step < 300; ++step) {
      if (step == 30) AddTireTorque(car.get(), 100, -1);
      UpdateWorld(1);
      for (int i = 0; i < 4; ++i) airborne += car->TireIsAirborne(i);
    }
    EXPECT_EQ(airborne, 0) << "tire steps in the air";
    EXPECT_GT(chassis->GetVelocity(1)->Value().z, 10) << "it drove on";
    car->Free();
    chassis->Free();
  }
}

TEST_F(VehicleTest, AMasslessChassisHasIdleTiresAndFreeingItsBodyFreesTheVehicle) {
  Ref<TVehicle> car = Car();
  chassis->SetMass(0);
  AddTireTorque(car.get(), 100, -1);
  Steps(10);
  EXPECT_FALSE(car->GetTire(0)->pick);
  EXPECT_EQ(world->vehicles->Count(), 1);
  chassis->Free();
  EXPECT_EQ(world->vehicles->Count(), 0);
  EXPECT_TRUE(car->tire.empty());
  EXPECT_FALSE(car->parent);
  Steps(1);
}

}  // namespace
}  // namespace gh
