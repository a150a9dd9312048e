// Bad numbers into the controller, vehicle, tire and joint calls: NaN, infinities,
// negatives where only a size or a strength makes sense, and finite but absurd
// magnitudes are each a script error that leaves the object as it was; what the
// library holds to a range is held there.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "math/tvec.h"
#include "physics/body.h"
#include "physics/body_commands.h"
#include "physics/collision_types.h"
#include "physics/controller.h"
#include "physics/joint.h"
#include "physics/joint_commands.h"
#include "physics/vehicle.h"
#include "physics/world_creation.h"
#include "platform/engine_error.h"
#include "scene/world.h"
#include "scene/world_commands.h"
#include "script/lua_fixture.h"
#include "tests/physics/body_scene.h"

namespace gh {
namespace {

// Builds one of each object that the bad-number rows reach: a 1 kg controller, a 100 kg chassis
// with a vehicle and one tire, and ball, hinge and slider joints that all join a mass-0 anchor at
// y 10 to a 1 kg bob 2 m under it.
class ScriptNumbersTest : public test::BodySceneTest {
protected:
  void SetUp() override {
    test::BodySceneTest::SetUp();
    floor = Floor();
    // The rows below label the first three arguments as height 2, radius 0.5 and step height 0.5;
    // an optional fifth is the crouching height.
    walker = CreateController(2, 0.5f, 0.5f, 45);
    walker->SetPositionf(5, 0, 0, 1);
    walker->collisiontype = 1;
    walker->SetMass(1);
    chassis = Box({2, 0.5f, 4}, {-5, 1, 0}, 100);
    car = CreateVehicle(chassis.get());
    // The arguments are position, radius 0.4, suspension 0.2, stiffness 2000 and damping 20000, in
    // the order the tire lambda in the test uses; State reads this tire as index 0.
    car->AddTire(V({0.9f, -0.25f, 1.5f}).get(), 0.4f, 0.2f, 2000, 20000);
    anchor = Box({1, 1, 1}, {0, 10, 0}, 0);
    bob = Box({0.5f, 0.5f, 0.5f}, {0, 8, 0}, 1);
    ball = CreateJointBall(anchor.get(), bob.get(), nullptr, nullptr);
    hinge = CreateJointHinge(anchor.get(), bob.get(), V({0, 10, 0}).get(), V({1, 0, 0}).get());
    slider = CreateJointSlider(anchor.get(), bob.get(), V({0, 10, 0}).get(), V({0, 1, 0}).get());
    // A failed ASSERT in SetUp ends SetUp, and gtest then skips the test body, so no row runs
    // against a missing joint.
    ASSERT_TRUE(ball && hinge && slider);
  }
  // The vehicle and joint calls take TVec3 pointers; the temporary Ref lives until the end of the
  // full expression, so `.get()` stays valid for that one call.
  static Ref<TVec3> V(Vec3f v) { return New<TVec3>(v); }

  // What the calls could change, read back.
  std::string State() {
    std::string s;
    // std::to_string prints six decimals, so State matches only when each value agrees to
    // 0.000001; a NaN that reached a field prints as nan and differs from any number.
    auto add = [&](float v) { s += std::to_string(v) + " "; };
    for (float v : {walker->moveinput.x, walker->moveinput.y, walker->moveinput.z, walker->maxacceleration,
                    walker->newangle, walker->mass})
      add(v);
    // The controller count shows a CreateController row that registered a controller and then
    // threw.
    s += std::to_string(walker->iterations) + " " + std::to_string(world->controllers->Count()) + " | ";
    // The tire count starts at 1 and shows an AddTire row that appended a tire before it threw.
    add(float(car->tire.size()));
    add(car->GetTire(0)->angle);
    add(car->GetTire(0)->speed);
    s += "| ";
    for (TJoint* j : {ball.get(), hinge.get(), slider.get()}) add(j->GetStiffness());
    // Starts at 3, one per joint; a CreateJoint row that threw after attaching a joint would raise
    // it.
    add(float(anchor->joints->Count()));
    return s;
  }

  Ref<TBody> floor, chassis, anchor, bob;
  Ref<TController> walker;
  Ref<TVehicle> car;
  Ref<TJoint> ball, hinge, slider;
};

TEST_F(ScriptNumbersTest, BadNumbersAreScriptErrorsThatChangeNothing) {
  // kHuge is finite, so it tests range checks rather than finiteness checks; being constexpr, all
  // three can be read inside the capture-less lambdas.
  constexpr float kNaN = NAN, kInf = INFINITY, kHuge = 1e30f;
  TController* c = walker.get();
  TVehicle* v = car.get();
  TBody* a = anchor.get();
  TBody* b = bob.get();
  // The existing tire's mount mirrored to z -1.5, a valid place, so each AddTire row has exactly
  // one bad argument.
  const Vec3f mount{0.9f, -0.25f, -1.5f};
  auto tire = [&](Vec3f at, float radius, float travel, float stiffness, float damping) {
    v->AddTire(V(at).get(), radius, travel, stiffness, damping);
  };
  struct Row {
    std::string call;
    std::function<void()> run;
  };
  const std::vector<Row> rows = {
      // The controller.
      {"CreateController, height 1e30", [] { CreateController(kHuge, 0.5f, 0.5f, 45); }},
      {"CreateController, radius 1e30", [] { CreateController(2, kHuge, 0.5f, 45); }},
      {"CreateController, step height -0.5", [] { CreateController(2, 0.5f, -0.5f, 45); }},
      {"CreateController, step height 1e30", [] { CreateController(2, 0.5f, kHuge, 45); }},
      {"CreateController, crouching height 1e30", [] { CreateController(2, 0.5f, 0.5f, 45, kHuge); }},
      {"Update, maximum acceleration -10", [&] { c->Update(0, 3, 0, 0, -10, 1, 0); }},
      {"Update, move 1e30", [&] { c->Update(0, kHuge, 0, 0, 1000, 1, 0); }},
      {"Update, strafe -1e30", [&] { c->Update(0, 3, -kHuge, 0, 1000, 1, 0); }},
      {"Update, jump 1e30", [&] { c->Update(0, 3, 0, kHuge, 1000, 1, 0); }},
      {"UpdateController, jump infinite", [&] { UpdateController(c, 0, 3, 0, kInf, 1000, 1, 0); }},
      // The vehicle and its tires.
      {"AddTire, position NaN",
       [&] {
         tire({kNaN, 0, 0}, 0.4f, 0.2f, 2000, 20000);
       }},
      {"AddTire, position 1e30",
       [&] {
         tire({0, kHuge, 0}, 0.4f, 0.2f, 2000, 20000);
       }},
      {"AddTire, radius -0.4", [&] { tire(mount, -0.4f, 0.2f, 2000, 20000); }},
      {"AddTire, radius 1e30", [&] { tire(mount, kHuge, 0.2f, 2000, 20000); }},
      {"AddTire, suspension -0.2", [&] { tire(mount, 0.4f, -0.2f, 2000, 20000); }},
      {"AddTire, suspension 1e30", [&] { tire(mount, 0.4f, kHuge, 2000, 20000); }},
      {"AddTire, stiffness -2000", [&] { tire(mount, 0.4f, 0.2f, -2000, 20000); }},
      {"AddTire, stiffness 1e30", [&] { tire(mount, 0.4f, 0.2f, kHuge, 20000); }},
      {"AddTire, damping -1e6", [&] { tire(mount, 0.4f, 0.2f, 2000, -1e6f); }},
      {"AddTire, damping infinite", [&] { tire(mount, 0.4f, 0.2f, 2000, kInf); }},
      {"SetSteerAngle, NaN", [&] { v->SetSteerAngle(kNaN, 0); }},
      {"SetTireSteerAngle, infinite, index out of range", [&] { SetTireSteerAngle(v, kInf, 7); }},
      {"AddTireTorque, NaN", [&] { v->AddTireTorque(kNaN, -1); }},
      {"AddTireTorque, -1e30", [&] { AddTireTorque(v, -kHuge, 0); }},
      // The joints.
      {"SetStiffness, -0.5", [&] { hinge->SetStiffness(-0.5f); }},
      {"SetStiffness, NaN", [&] { ball->SetStiffness(kNaN); }},
      {"SetBallJointLimits, cone -30", [&] { SetBallJointLimits(ball.get(), -30, -0.5f, 0.5f); }},
      {"SetBallJointLimits, twist infinite", [&] { SetBallJointLimits(ball.get(), 30, -kInf, 0.5f); }},
      {"SetHingeJointLimits, NaN", [&] { SetHingeJointLimits(hinge.get(), kNaN, 45); }},
      {"SetSliderJointLimits, infinite", [&] { SetSliderJointLimits(slider.get(), -1, kInf); }},
      {"CreateJointBall, pivot NaN",
       [&] {
         CreateJointBall(a, b, V({kNaN, 0, 0}).get(), nullptr);
       }},
      {"CreateJointBall, pivot 1e30 away",
       [&] {
         CreateJointBall(a, b, V({0, kHuge, 0}).get(), nullptr);
       }},
      {"CreateJointBall, pin of no length",
       [&] {
         CreateJointBall(a, b, nullptr, V({0, 0, 0}).get());
       }},
      {"CreateJointHinge, pin infinite",
       [&] {
         CreateJointHinge(a, b, V({0, 10, 0}).get(), V({kInf, 0, 0}).get());
       }},
      {"CreateJointSlider, pivot 2e5 away",
       [&] {
         // Refused even though 2e5 is far smaller than the 1e30 used in the other pivot rows.
         CreateJointSlider(a, b, V({2e5f, 10, 0}).get(), V({0, 1, 0}).get());
       }},
  };
  // Taken once: a row that does change something also makes every later row's comparison fail, so
  // the first trace that fails is the one to read.
  const std::string before = State();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.call);
    // EXPECT_THROW does not stop the test, so the state check still runs when a row does not
    // throw.
    EXPECT_THROW(r.run(), ScriptError);
    EXPECT_EQ(State(), before);
  }
}

TEST_F(ScriptNumbersTest, HarmlessNumbersAreTakenAndTheLibraryHoldsItsRanges) {
  // No acceleration limit, however large, and iterations kept to 0..100.
  walker->Update(0, 3, 0, 0, 1e30f, 1000, 0);
  // Update's sixth argument is the iteration count; 1000 is held to 100.
  EXPECT_EQ(walker->iterations, 100);
  UpdateWorld(1);
  // With an acceleration of 1e30, the move of 3 becomes a z velocity of 3 within one step.
  EXPECT_NEAR(walker->GetVelocity(1)->Value().z, 3, 1e-3f) << "at speed in one step";
  walker->Update(0, 3, 0, 0, 0, -5, 0);
  // A count of -5 is held to 0, and a maximum acceleration of 0 is accepted.
  EXPECT_EQ(walker->iterations, 0);
  // A steering angle of many turns and a drive of 0 are plain numbers.
  car->SetSteerAngle(3600, 0);
  // Stored as given, with no wrapping to a single turn.
  EXPECT_EQ(car->GetTire(0)->angle, 3600);
  // A tire of radius 0 is a point that does not spin; a zero suspension is half of it.
  EXPECT_EQ(car->AddTire(V({0, -0.25f, 0}).get(), 0, 0, 0, 0), 1);
  // Stiffness above 1 holds as rigidly as 1; a cone beyond 180 degrees and twists
  // beyond half a turn are the library's widest. The bob, joined by all three to the
  // anchor, stays under it.
  for (TJoint* j : {ball.get(), hinge.get(), slider.get()}) j->SetStiffness(5);
  SetBallJointLimits(ball.get(), 720, -100, 100);
  // Limits of ±1e30 are finite, so here they are accepted as the widest range rather than refused.
  SetHingeJointLimits(hinge.get(), -1e30f, 1e30f);
  SetSliderJointLimits(slider.get(), -1e30f, 1e30f);
  // Sixty steps; at 1/60 s a step, as the held-vectors test's velocity check works out, that is
  // one second.
  for (int i = 0; i < 60; ++i) UpdateWorld(1);
  test::ExpectNear(bob->WorldPosition(), {0, 8, 0}, 0.05f);
}

// A script's writes to the tire and joint fields refuse what the calls refuse, and the
// field keeps its value.
class PhysicsFieldWrites : public test::LuaFixture {
protected:
  void SetUp() override {
    test::LuaFixture::SetUp();
    world_ = CreateWorld();
  }
  void TearDown() override {
    // The world is cleared and released, and currentworld is reset, so no global still points at
    // it when the next test starts.
    world_->Clear();
    world_ = nullptr;
    currentworld = nullptr;
    test::LuaFixture::TearDown();
  }
  Ref<TWorld> world_;
};

TEST_F(PhysicsFieldWrites, BadNumbersAreRefusedLikeTheCalls) {
  // The script builds the same vehicle and tire as the fixture above, plus a ball joint; t and j
  // stay as Lua globals for the cases.
  Run("chassis = CreateBodyBox(2, 0.5, 4, nil) chassis:SetMass(100) car = CreateVehicle(chassis)"
      " car:AddTire(Vec3(0.9, -0.25, 1.5), 0.4, 0.2, 2000, 20000) t = car:GetTire(0)"
      " a = CreateBodyBox(1, 1, 1, nil) b = CreateBodyBox(1, 1, 1, nil) b:SetMass(1)"
      " j = CreateJointBall(a, b, nil, nil)");
  // Lua numbers are doubles, and 0.4 stored as a float does not read back as exactly 0.4, so
  // radius and position are compared within 1e-6.
  const char* unchanged =
      "math.abs(t.radius - 0.4) < 1e-6 and t.angle == 0 and math.abs(t.position.z - 1.5) < 1e-6"
      " and j.stiffness == 1";
  struct Case {
    const char* write;
    const char* error;
  };
  // In Lua, 0/0 gives NaN and math.huge gives infinity; each error text is the part expected in
  // the message, with 1e30 printed as 1e+30.
  const Case cases[] = {
      {"t.radius = -0.4", "radius must not be below 0"},
      {"t.radius = 1e30", "radius is 1e+30, beyond"},
      {"t.radius = 0/0", "radius is not a finite number"},
      {"t.angle = math.huge", "angle is not a finite number"},
      {"t.position = Vec3(0, 1e30, 0)", "position is 1e+30, beyond"},
      {"t.position = Vec3(0/0, 0, 0)", "position is not a finite number"},
      {"t.position = nil", "not a Vec3"},
      {"j.stiffness = -0.5", "stiffness must not be below 0"},
      {"j.stiffness = 0/0", "stiffness is not a finite number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.write);
    RunFails(c.write, c.error);
    // Checked after every case, so a refused write that still changed its field shows up here.
    EXPECT_TRUE(True(unchanged));
  }
  // Sane values, including a stiffness between 0 and 1, are all accepted.
  Run("t.radius = 0.5 t.angle = 30 t.position = Vec3(1, -0.25, 1.5) j.stiffness = 0.5");
  // Exact comparison works because 0.5, 30 and 1 are exact as floats.
  EXPECT_TRUE(True("t.radius == 0.5 and t.angle == 30 and t.position.x == 1 and j.stiffness == 0.5"));
}

}  // namespace
}  // namespace gh
