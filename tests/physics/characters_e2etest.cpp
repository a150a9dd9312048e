// Controllers, joints and vehicles driven by a running application's script.
#include <gtest/gtest.h>

#include "support/app_runner.h"

namespace gh {
namespace {

using test::AppFolder;
using test::AppResult;

// The script walks a controller with a forward move of 3 for 60 one-step updates, then jumps with
// 5 and tracks its highest point over 90 updates, crouches, and checks that bad arguments raise
// Lua errors that pcall catches. A bare NewTController must report the same class, 65536, as a
// created one.
TEST(CharactersApp, AControllerWalksAndJumpsFromAScript) {
  GH_REQUIRE_DISPLAY();
  AppFolder app;
  // The expected refusal names start.lua:26, the line of the not-a-number Update inside this
  // string (its first line is the empty one after the opening bracket), so adding or removing
  // script lines above it changes the expected log text.
  app.WriteStart(R"(
    Collisions(1, 1, 1)
    local floor = CreateBodyBox(40, 1, 40)
    PositionEntity(floor, Vec3(0, -0.5, 0), 1)
    EntityType(floor, 1, 0)
    local c = CreateController(2, 0.5, 0.5, 45)
    EntityType(c, 1, 0)
    SetBodyMass(c, 1)
    for i = 1, 60 do
      c:Update(0, 3, 0, 0, 100, 1, 0)
      UpdateWorld(1)
    end
    local p = EntityPosition(c, 1)
    Print(string.format("walked to %.1f, airborne %d %d, class %d", p.z, ControllerAirborne(c), c:IsAirborne(),
                        c:GetClass()))
    Print(string.format("ground normal %.2f, active %d", c.groundnormal.y, c:Active()))
    c:Update(0, 0, 0, 5, 100, 1, 0)
    local peak = 0
    for i = 1, 90 do
      UpdateWorld(1)
      peak = math.max(peak, EntityPosition(c, 1).y)
    end
    Print(string.format("jumped %.1f", peak))
    c:Crouch(1)
    Print("crouched " .. c:IsCrouched() .. " " .. c.crouchmode)
    local refused, why = pcall(function() c:Update(0 / 0, 3, 0, 0, 100, 1, 0) end)
    Print(string.format("no number: %s, %s; angle asked %.1f", tostring(refused), why, c.newangle))
    Print("no size: " .. tostring(pcall(CreateController, 0, 0.5, 0.5, 45)))
    Print("nil controller: " .. tostring(pcall(ControllerAirborne, nil)))
    Print("bare: " .. NewTController():GetClass())
  )");
  AppResult r = app.Run();
  EXPECT_EQ(r.exitCode, 0) << r;
  // The asked angle still reads 0.0 after the refused Update. The no-size and nil-controller calls
  // must raise rather than return, so their pcall prints false.
  EXPECT_TRUE(r.LogHasInOrder(
      {"walked to 3.0, airborne 0 0, class 65536", "ground normal 1.00, active 1", "jumped 1.2", "crouched 1 1",
       "no number: false, start.lua:26: Update: the angle is not a finite number.; angle asked 0.0", "no size: false",
       "nil controller: false", "bare: 65536"}))
      << r;
}

// A missing first body makes CreateJointBall raise, while a missing second body joins the first to
// the world. The same body twice returns nil without raising. Freeing the ball joint twice must
// not stop the script, or the later lines would never print.
TEST(CharactersApp, JointsAndAVehicleFromAScript) {
  GH_REQUIRE_DISPLAY();
  AppFolder app;
  // After 180 updates the first tire's centre must rest at its 0.4 radius above the floor's top at
  // y = 0. Its ground and pick must name the floor. Index 9 is past the four tires, so
  // GetTireMatrix gives nil. Freeing the chassis must also release the vehicle, which shows as
  // car.parent reading nil.
  app.WriteStart(R"(
    Collisions(1, 1, 1)
    local floor = CreateBodyBox(100, 1, 100)
    PositionEntity(floor, Vec3(0, -0.5, 0), 1)
    EntityType(floor, 1, 0)

    local anchor = CreateBodyBox(0.2, 0.2, 0.2)
    PositionEntity(anchor, Vec3(0, 10, 0), 1)
    local rod = CreateBodyBox(2, 0.1, 0.1)
    PositionEntity(rod, Vec3(1, 10, 0), 1)
    SetBodyMass(rod, 1)
    local hinge = CreateJointHinge(anchor, rod, Vec3(0, 10, 0), Vec3(0, 0, 1))
    SetHingeJointLimits(hinge, -30, 30)
    hinge:SetStiffness(0.75)
    Print(string.format("hinge %s %s %.2f", tostring(hinge.parent == anchor), tostring(hinge.child == rod),
                        hinge:GetStiffness()))
    Print("same body twice: " .. tostring(CreateJointBall(anchor, anchor)))
    Print("nil parent: " .. tostring(pcall(CreateJointBall, nil, rod)))
    local ball = CreateJointBall(rod, nil, nil, nil)
    Print("to the world: " .. tostring(ball ~= nil))
    FreeJoint(ball)
    FreeJoint(ball)
    local fixed = CreateJointFixed(anchor, rod, nil)
    FreeJoint(fixed)

    local chassis = CreateBodyBox(2, 0.5, 4)
    PositionEntity(chassis, Vec3(0, 1, 0), 1)
    EntityType(chassis, 1, 0)
    SetBodyMass(chassis, 100)
    local car = CreateVehicle(chassis)
    for _, x in ipairs({-0.9, 0.9}) do
      for _, z in ipairs({1.5, -1.5}) do car:AddTire(Vec3(x, -0.25, z), 0.4, 0.2, 2000, 20000) end
    end
    for i = 1, 180 do UpdateWorld(1) end
    Print(string.format("wheel at %.2f, grounded %d, on the floor %s", GetTireMatrix(car, 0).ty,
                        1 - car:TireIsAirborne(0), tostring(car:GetTireCollisionEntity(0) == floor)))
    Print(string.format("tire %.1f, pick %s", car:GetTire(0).radius, tostring(car:GetTire(0).pick.entity == floor)))
    AddTireTorque(car, 100, -1)
    SetTireSteerAngle(car, 0, 0)
    for i = 1, 60 do UpdateWorld(1) end
    Print(string.format("driving %s", tostring(GetBodyVelocity(chassis, 1).z > 2)))
    Print("no such tire: " .. tostring(GetTireMatrix(car, 9)))
    Print("nil vehicle: " .. tostring(pcall(AddTireTorque, nil, 1, 0)))
    FreeEntity(chassis)
    Print("freed with its chassis: " .. tostring(car.parent == nil))
    Print(string.format("pick %d", NewTPick().triangle))
  )");
  AppResult r = app.Run();
  EXPECT_EQ(r.exitCode, 0) << r;
  EXPECT_TRUE(r.LogHasInOrder({"hinge true true 0.75", "same body twice: nil", "nil parent: false",
                               "to the world: true", "wheel at 0.40, grounded 1, on the floor true",
                               "tire 0.4, pick true", "driving true", "no such tire: nil", "nil vehicle: false",
                               "freed with its chassis: true", "pick 0"}))
      << r;
}

}  // namespace
}  // namespace gh
