// Rigid bodies in a stepped world: falling and resting, gathered forces, angular units,
// hiding, the blended pose, Reset, copies and the steering helpers.
#include "physics/body.h"

#include <gtest/gtest.h>

#include <cmath>

#include "foundation/engine_globals.h"
#include "math/tmat.h"
#include "math/tvec.h"
#include "physics/body_commands.h"
#include "physics/collision_types.h"
#include "physics/physics_library.h"
#include "physics/shape.h"
#include "scene/entity_commands.h"
#include "scene/world_commands.h"
#include "tests/physics/body_scene.h"

namespace gh {
namespace {

// Drives rigid bodies through a test world from BodySceneTest, where collision type 1 collides
// with itself and Box and Floor build the bodies, then checks pose, velocity, force and mass after
// calls to UpdateWorld. Each UpdateWorld(1) is one physics step of 1/60 s, which the worked
// numbers below rely on; UpdateWorld(0) runs no step. A fractional part left over makes Tween
// blend the shown pose between the last two ticks. Forces from AddForce and SetForce wait in the
// body's force field until a step uses and clears them, and kG is the gravity expected of a fresh
// world.
constexpr float kG = 9.81f;

class BodyTest : public test::BodySceneTest {
protected:
  // Unwraps a script vector into a plain Vec3f so results compare with EXPECT_EQ and ExpectNear.
  static Vec3f V(Ref<TVec3> v) { return v->Value(); }
};

TEST_F(BodyTest, ADroppedBoxLandsWhenFreeFallPredictsAndComesToRest) {
  Floor();
  Ref<TBody> box = Box({1, 1, 1}, {0, 10.5f, 0}, 1);
  // Free fall over 10 m takes sqrt(2 h / g) = 1.428 s, 85.7 physics steps.
  const float predicted = std::sqrt(2 * 10 / kG) * 60;
  // Holds the first step whose centre drops under 0.52, 2 cm above the resting height of 0.5; a
  // nonzero value also ends the loop.
  int landed = 0;
  for (int step = 1; step <= 300 && !landed; ++step) {
    UpdateWorld(1);
    if (box->WorldPosition().y < 0.52f) landed = step;
  }
  EXPECT_NEAR(landed, predicted, 3);
  // Three more seconds of steps for the bounce to die out before checking rest.
  for (int step = 0; step < 180; ++step) UpdateWorld(1);
  EXPECT_NEAR(box->WorldPosition().y, 0.5f, 0.02f);
  EXPECT_NEAR(V(box->GetVelocity(1)).Length(), 0, 0.02f);
}

TEST_F(BodyTest, ABodyWithoutMassStaysAndSetMassMakesItFallFromWhereItIs) {
  Ref<TBody> b = Box({1, 1, 1}, {0, 5, 0}, 0);
  for (int i = 0; i < 10; ++i) UpdateWorld(1);
  // Compared exactly: a body without mass is static, so it must not drift at all.
  EXPECT_EQ(b->WorldPosition().y, 5);
  EXPECT_EQ(GetBodyMass(b.get()), 0);
  b->SetPositionf(3, 6, 0, 1);
  // Mass is given after the move, so the fall has to start from y = 6 while x stays at 3.
  SetBodyMass(b.get(), 5);
  EXPECT_EQ(GetBodyMass(b.get()), 5);
  UpdateWorld(1);
  EXPECT_LT(b->WorldPosition().y, 6);
  EXPECT_NEAR(b->WorldPosition().x, 3, 1e-4f);
}

TEST_F(BodyTest, AGatheredForceActsForOneStepAndWaitsForAStep) {
  Ref<TBody> b = Box({1, 1, 1}, {0, 0, 0}, 2);
  SetBodyGravityMode(b.get(), 0);
  const float up[3] = {0, 120, 0};
  b->AddForce(up, 1);
  UpdateWorld(0);  // no physics step: the force stays gathered
  EXPECT_EQ(V(b->force), (Vec3f{0, 120, 0}));
  UpdateWorld(1);  // 120 N on 2 kg for 1/60 s
  // Working it through: a = 120 / 2 = 60 m/s², and 60 × 1/60 s gives 1 m/s.
  EXPECT_NEAR(V(b->GetVelocity(1)).y, 1.0f, 1e-3f);
  EXPECT_EQ(V(b->force), (Vec3f{0, 0, 0}));
  UpdateWorld(1);
  // With gravity off and the force already cleared, the second step leaves the speed at 1 m/s; the
  // force is not applied again.
  EXPECT_NEAR(V(b->GetVelocity(1)).y, 1.0f, 1e-3f);
  // Set replaces what was added this frame; Add adds to it.
  b->AddForce(up, 1);
  const float down[3] = {0, -60, 0};
  b->SetForce(down, 1);
  b->AddForce(down, 1);
  // The sequence is Add +120, then Set -60 replaces it, then Add -60, leaving -120.
  EXPECT_EQ(V(b->force), (Vec3f{0, -120, 0}));
}

TEST_F(BodyTest, AngularVelocityIsInDegreesPerSecond) {
  Ref<TBody> b = Box({1, 1, 1}, {0, 0, 0}, 1);
  SetBodyGravityMode(b.get(), 0);
  const float spin[3] = {0, 360, 0};
  b->SetOmega(spin, 1);
  test::ExpectNear(V(b->GetOmega(1)), {0, 360, 0}, 0.1f);
  for (int i = 0; i < 15; ++i) UpdateWorld(1);  // about a quarter turn (the library damps a little)
  b->FieldsRead();                              // as a script's read of the field
  test::ExpectNear(V(b->omega), {0, 360, 0}, 10);
  // Fifteen steps at 6 degrees per tick come to about 90 degrees of yaw.
  EXPECT_NEAR(std::fabs(b->Matrix().Rotation().ToEuler().y), 90, 3);
}

TEST_F(BodyTest, AHiddenBodyKeepsItsForceAndGetsNoGravityUntilShown) {
  Ref<TBody> b = Box({1, 1, 1}, {0, 0, 0}, 1);
  b->Hide();
  const float push[3] = {60, 0, 0};
  b->AddForce(push, 1);
  for (int i = 0; i < 5; ++i) UpdateWorld(1);
  // While hidden the body is not stepped: its position stays exactly where it was and its force is
  // still held.
  EXPECT_EQ(b->WorldPosition(), (Vec3f{0, 0, 0}));
  EXPECT_EQ(V(b->force), (Vec3f{60, 0, 0}));
  b->Show();
  UpdateWorld(1);
  const Vec3f v = V(b->GetVelocity(1));
  // After Show, one step applies the held 60 N to 1 kg, giving 1 m/s, and gravity adds -9.81 / 60
  // ≈ -0.1635 m/s.
  EXPECT_NEAR(v.x, 1.0f, 1e-3f);
  EXPECT_NEAR(v.y, -kG / 60, 1e-3f);
}

TEST_F(BodyTest, BuoyantBodiesFloatInTheWorldsFluidAndOthersSink) {
  Ref<TBody> floats = Box({1, 1, 1}, {0, 2, 0}, 1);
  Ref<TBody> sinks = Box({1, 1, 1}, {5, 2, 0}, 1);
  SetBodyBuoyancyMode(sinks.get(), 0);
  for (int i = 0; i < 60; ++i) UpdateWorld(1);
  // With no water plane, 60 steps of free fall carry the box about 4.9 m down, well below -2.
  EXPECT_LT(floats->WorldPosition().y, -2) << "no fluid plane: no buoyancy";
  floats->SetPositionf(0, 2, 0, 1);
  sinks->SetPositionf(5, 2, 0, 1);
  const float water[4] = {0, 1, 0, 0};  // the fluid lies below y = 0
  SetWorldWaterPlane(water, 0);
  SetFluidDensity(2);  // twice the boxes' density: they float half submerged
  SetFluidViscosity(2, -1);
  for (int i = 0; i < 600; ++i) UpdateWorld(1);
  EXPECT_NEAR(floats->WorldPosition().y, 0, 0.1f);
  EXPECT_LT(sinks->WorldPosition().y, -10);
}

TEST_F(BodyTest, BetweenStepsThePoseIsBlendedBetweenTheLastTwoTicks) {
  Ref<TBody> b = Box({1, 1, 1}, {0, 0, 0}, 1);
  // The blended x is 10 × a, so the three cases give 0, 2.5 and 10.
  for (float a : {0.0f, 0.25f, 1.0f}) {
    b->prevmat = Mat4f::Identity();
    b->nextmat = Mat4f::Identity();
    b->nextmat.tx = 10;
    // Tween reads this leftover fraction of a step to choose how far to blend from prevmat toward
    // nextmat.
    world->accumulatedPhysicsSteps = a;
    b->Tween();
    EXPECT_NEAR(b->WorldPosition().x, 10 * a, 1e-5f) << a;
    // Outside an update the blended pose also becomes both ticks.
    EXPECT_EQ(b->prevmat.tx, b->WorldPosition().x);
    EXPECT_EQ(b->nextmat.tx, b->WorldPosition().x);
  }
  // In an update of half a step the body shows half way between its two last ticks,
  // in place and in turn.
  world->accumulatedPhysicsSteps = 0;
  SetBodyGravityMode(b.get(), 0);
  const float v[3] = {6, 0, 0};
  const float w[3] = {0, 600, 0};  // degrees per second: 10 per tick (the yaw reads as -10)
  b->SetVelocity(v, 1);
  b->SetOmega(w, 1);
  b->SetPositionf(0, 0, 0, 1);
  UpdateWorld(1);     // tick 1 at x = 0.1, turned 10 degrees
  // This call is one full step plus half a step left over, so the body is shown midway between
  // tick 1 and tick 2.
  UpdateWorld(1.5f);  // tick 2 at 0.2 and 20 degrees, shown half way from tick 1
  EXPECT_NEAR(b->WorldPosition().x, 0.15f, 1e-4f);
  EXPECT_NEAR(std::abs(b->GetRotation(1)->y), 15, 0.2f);
  UpdateWorld(0);  // no step: blended again, the same place
  EXPECT_NEAR(b->WorldPosition().x, 0.15f, 1e-4f);
  EXPECT_NEAR(std::abs(b->GetRotation(1)->y), 15, 0.2f);
}

TEST_F(BodyTest, ANewWorldSizeKeepsBodiesWhereTheyAre) {
  Floor();
  Ref<TBody> resting = Box({1, 1, 1}, {3, 0.5f, 5}, 1);
  Ref<TBody> fixed = Box({1, 1, 1}, {-3, 4, 5}, 0);
  Ref<TVec3> size = New<TVec3>(Vec3f{100, 50, 100});
  // Resizing the world must not move anything: the resting box may shift by 2 cm at most and the
  // static one by 1e-5.
  SetWorldSize(size.get());
  for (int i = 0; i < 30; ++i) UpdateWorld(1);
  test::ExpectNear(resting->WorldPosition(), {3, 0.5f, 5}, 0.02f);
  test::ExpectNear(fixed->WorldPosition(), {-3, 4, 5}, 1e-5f);
}

TEST_F(BodyTest, ResetAfterFixReturnsToTheFixedPoseAtRest) {
  Ref<TBody> b = Box({1, 1, 1}, {1, 2, 3}, 1);
  // Fix records the pose that ResetBody later restores; the 20 steps under velocity and gravity
  // move the body away from it first.
  b->Fix();
  const float push[3] = {5, 0, 0};
  b->SetVelocity(push, 1);
  for (int i = 0; i < 20; ++i) UpdateWorld(1);
  ResetBody(b.get());
  EXPECT_EQ(b->WorldPosition(), (Vec3f{1, 2, 3}));
  EXPECT_EQ(V(b->GetVelocity(1)), (Vec3f{0, 0, 0}));
  EXPECT_EQ(V(b->GetOmega(1)), (Vec3f{0, 0, 0}));
  b->FieldsRead();  // as a script's read of the field
  EXPECT_EQ(V(b->force), (Vec3f{0, 0, 0}));
}

TEST_F(BodyTest, LocalVectorsTurnWithTheBody) {
  Ref<TBody> b = Box({1, 1, 1}, {0, 0, 0}, 1);
  SetBodyGravityMode(b.get(), 0);
  b->SetRotationf(0, 90, 0, 1);
  const float forward[3] = {0, 0, 1};
  // The last argument 0 makes the vector local to the body; 1 makes it world.
  b->SetVelocity(forward, 0);  // local +z
  // A quarter turn about y takes local +z onto world -x.
  test::ExpectNear(V(b->GetVelocity(1)), {-1, 0, 0});
  test::ExpectNear(V(b->GetVelocity(0)), {0, 0, 1}, 1e-4f);
}

TEST_F(BodyTest, CalcOmegaTakesTheShortWayToARotation) {
  Ref<TBody> b = Box({1, 1, 1}, {0, 0, 0}, 1);
  struct Case {
    Vec3f current, target;
    float expectedLength;
  };
  // Going from 170 to -170 degrees crosses 180 for a 20 degree turn, instead of turning 340
  // degrees the other way.
  for (Case c : {Case{{0, 0, 0}, {0, 0, 0}, 0}, {{0, 0, 0}, {0, 90, 0}, 90}, {{0, 170, 0}, {0, -170, 0}, 20}}) {
    b->SetRotationf(c.current.x, c.current.y, c.current.z, 1);
    Ref<TVec3> target = New<TVec3>(c.target);
    const Vec3f w = V(b->CalcOmega(target.get(), 1));
    EXPECT_NEAR(w.Length(), c.expectedLength, 0.01f) << c.target.y;
    EXPECT_NEAR(std::fabs(w.y), c.expectedLength, 0.01f) << c.target.y;
  }
  Ref<TVec3> to = New<TVec3>(Vec3f{1, 2, 3});
  // In this case the result equals the target scaled by the second argument: (1, 2, 3) × 2.
  test::ExpectNear(V(b->CalcVelocity(to.get(), 2)), {2, 4, 6}, 1e-5f);
}

TEST_F(BodyTest, ACopySharesTheShapeAndCarriesMassButNotMaterials) {
  Ref<TBody> b = Box({1, 2, 1}, {0, 0, 0}, 3);
  b->buoyant = 0;
  b->SetFriction(0.1f, 0.2f);
  b->SetElasticity(0.9f);
  b->SetGravityMode(0);
  Ref<TBody> c = DownCast<TBody>(b->Copy(0).get());
  ASSERT_TRUE(c);
  EXPECT_EQ(c->shape.get(), b->shape.get());
  EXPECT_EQ(c->GetMass(), 3);
  EXPECT_EQ(c->buoyant, 0);
  // The copy keeps none of the material settings 0.1, 0.9 and gravity 0; it reads 0.5, 0.3 and 1
  // instead.
  EXPECT_EQ(c->staticfriction, 0.5f);
  EXPECT_EQ(c->elasticity, 0.3f);
  EXPECT_EQ(c->usegravity, 1.0f);
  EXPECT_EQ(c->GetClass(), kClassBody);
}

TEST_F(BodyTest, ANonFiniteForceOrTorqueIsDroppedAndTheBodyStaysFinite) {
  for (float bad : {NAN, INFINITY}) {
    Ref<TBody> b = Box({1, 1, 1}, {0, 10, 0}, 1);
    const float force[3] = {bad, 0, 0}, torque[3] = {0, bad, 0};
    b->AddForce(force, 1);
    b->AddTorque(torque, 1);
    for (int i = 0; i < 10; ++i) UpdateWorld(1);
    const Mat4f m = b->Matrix();
    for (int i = 0; i < 16; ++i) EXPECT_TRUE(std::isfinite(m.data()[i])) << bad;
    EXPECT_LT(b->WorldPosition().y, 10) << "later steps fall as before";
    // An exact x of 0 shows the non-finite force along x was never applied, while gravity still
    // acted.
    EXPECT_EQ(b->WorldPosition().x, 0);
    b->Free();
  }
}

TEST_F(BodyTest, AWorldUpdatedWhileAnotherIsCurrentAppliesItsOwnGravityToItsBodies) {
  Ref<TWorld> other = CreateWorld();
  other->SetGravityf(0, -2, 0);
  Ref<TBody> there = Box({1, 1, 1}, {0, 0, 0}, 1);
  // Box places bodies in the current world, so there went into other, which CreateWorld made
  // current; SetWorld switches back before here is made.
  SetWorld(world.get());
  Ref<TBody> here = Box({1, 1, 1}, {0, 0, 0}, 1);
  other->Update(1);
  // One step under other's gravity of -2 gives -2 / 60; here stays at rest because only other was
  // updated.
  EXPECT_NEAR(V(there->GetVelocity(1)).y, -2.0f / 60, 1e-5f);
  EXPECT_EQ(V(here->GetVelocity(1)).y, 0);
  world->Update(1);
  EXPECT_NEAR(V(here->GetVelocity(1)).y, -kG / 60, 1e-5f);
  other->Free();
}

TEST_F(BodyTest, ABodyMovedToAnotherWorldTakesItsLibraryBodyAlong) {
  Ref<TBody> b = Box({1, 2, 1}, {1, 5, 2}, 3);
  b->SetRotationf(0, 30, 0, 1);
  const float v[3] = {2, 0, 0}, w[3] = {0, 90, 0};
  b->SetVelocity(v, 1);
  b->SetOmega(w, 1);
  const Mat4f pose = b->Matrix();
  TNewtonCollision* collision = b->shape->newtonCollision;
  Ref<TWorld> other = CreateWorld();
  Ref<TBody> floor = Box({40, 1, 40}, {0, -0.5f, 0}, 0);
  SetEntityWorld(b.get(), other.get());
  EXPECT_EQ(b->world.get(), other.get());
  EXPECT_TRUE(other->bodies->Contains(b.get()));
  EXPECT_FALSE(world->bodies->Contains(b.get()));
  ASSERT_TRUE(b->newtonBody);
  // The library body keeps the same collision pointer, so the shape moves with it instead of being
  // rebuilt.
  EXPECT_EQ(NewtonBodyGetCollision(b->LibraryBody()), collision);
  EXPECT_EQ(b->GetMass(), 3);
  float m[16];
  NewtonBodyGetMatrix(b->LibraryBody(), m);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], pose.data()[i], 1e-5f) << i;
  test::ExpectNear(V(b->GetVelocity(1)), {2, 0, 0});
  test::ExpectNear(V(b->GetOmega(1)), {0, 90, 0}, 1e-3f);
  // The old world no longer moves it; the new one does, onto its floor.
  world->Update(1);
  test::ExpectNear(b->WorldPosition(), {1, 5, 2}, 1e-5f);
  for (int i = 0; i < 180; ++i) other->Update(1);
  // The box is 2 tall, so resting on the floor top at y = 0 puts its centre at y = 1.
  EXPECT_NEAR(b->WorldPosition().y, 1, 0.05f);
  other->Free();
}

TEST_F(BodyTest, ABodyWithoutAShapeHasNoLibraryBodyAndDoesNotBreak) {
  Ref<TBody> b = New<TBody>();
  // Without a shape no library body is made, and the result is 0.
  EXPECT_EQ(b->CreateNewtonBody(nullptr), 0);
  b->SetMass(1);
  const float v[3] = {1, 0, 0};
  b->SetVelocity(v, 1);
  UpdateWorld(1);
  // Mass, velocity and a step do not bring a body without a shape to life, and its copy has no
  // library body either.
  EXPECT_EQ(b->Active(), 0);
  Ref<TEntity> copy = b->Copy(0);
  EXPECT_EQ(copy->newtonBody, nullptr);
}

}  // namespace
}  // namespace gh
