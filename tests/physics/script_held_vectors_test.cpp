// A body's vectors that a script keeps stay the body's own after steps: the step skips
// the force and torque of a body that gathered nothing, and leaves its position,
// rotation, velocity and omega to be made when read; a vector a script holds must still
// act (force, torque) or show the latest values (the others), and a field read after
// steps shows what the step left.
#include <gtest/gtest.h>

#include <string>

#include "foundation/engine_globals.h"
#include "physics/body.h"
#include "physics/joint.h"
#include "physics/joint_commands.h"
#include "physics/physics_library.h"
#include "scene/world_commands.h"
#include "script/glue.h"
#include "script/lua_state.h"
#include "tests/physics/body_scene.h"

namespace gh {
namespace {

class ScriptHeldVectors : public test::BodySceneTest {
protected:
  void SetUp() override {
    if (!LoadNewton()) GTEST_SKIP() << "the physics library did not load";
    test::BodySceneTest::SetUp();
    RegisterEngineGlue();
    GlobalLuaState = New<TLuaState>();
  }
  void TearDown() override {
    if (GlobalLuaState) GlobalLuaState->DoString("b, f, t = nil, nil, nil collectgarbage()");
    GlobalLuaState = nullptr;
    test::BodySceneTest::TearDown();
  }
  void Lua(const std::string& code) { EXPECT_EQ(GlobalLuaState->DoString(code), 1) << code; }
};

TEST_F(ScriptHeldVectors, AForceOrTorqueWrittenInPlaceStepsAfterItWasTakenActsOnTheNextStep) {
  struct Case {
    const char* name;
    const char* take;   // before the first steps
    const char* write;  // after them
    bool torque;
  };
  const Case cases[] = {
      {"force kept", "f = b.force", "f.y = 120", false},
      {"torque kept", "t = b.torque", "t.y = 1000", true},
      {"force field replaced, then written", "b.force = Vec3(0, 0, 0) f = b.force", "f.y = 120", false},
      {"force read, let go, then added", "local x = b.force.y collectgarbage()", "b:AddForce(Vec3(0, 120, 0), 1)",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ref<TBody> body = Box({1, 1, 1}, {0, 0, 0}, 2);
    SetBodyGravityMode(body.get(), 0);
    GlobalLuaState->SetObject("b", body.get());
    Lua(c.take);
    for (int i = 0; i < 3; ++i) UpdateWorld(1);  // steps with nothing gathered
    EXPECT_EQ(body->GetVelocity(1)->Value(), (Vec3f{0, 0, 0}));
    Lua(c.write);
    UpdateWorld(1);
    if (c.torque) {
      EXPECT_GT(body->GetOmega(1)->Value().y, 1.0f);
      EXPECT_EQ(body->torque->Value(), (Vec3f{0, 0, 0})) << "taken by the step";
    } else {
      EXPECT_NEAR(body->GetVelocity(1)->Value().y, 1.0f, 1e-3f);  // 120 N on 2 kg for 1/60 s
      EXPECT_EQ(body->force->Value(), (Vec3f{0, 0, 0})) << "taken by the step";
    }
    Lua("b, f, t = nil, nil, nil collectgarbage()");
    body->Free();
  }
}

TEST_F(ScriptHeldVectors, VectorsHeldOrReadAfterStepsShowTheLatestStep) {
  Floor();
  Ref<TBody> body = Box({1, 1, 1}, {0, 3, 0}, 1);
  const float spin[3] = {0, 200, 0}, push[3] = {1, 2, 0};
  body->SetOmega(spin, 1);
  body->SetVelocity(push, 1);
  GlobalLuaState->SetObject("b", body.get());
  struct Read {
    const char* name;
    const char* lua;  // sets x, y, z
    bool keep;        // the script keeps the vector between the steps
  };
  const Read reads[] = {
      {"position kept", "x, y, z = p.x, p.y, p.z", true},
      {"velocity kept", "x, y, z = v.x, v.y, v.z", true},
      {"omega kept", "x, y, z = w.x, w.y, w.z", true},
      {"position read", "x, y, z = b.position.x, b.position.y, b.position.z", false},
      {"velocity read", "x, y, z = b.velocity.x, b.velocity.y, b.velocity.z", false},
      {"rotation read", "x, y, z = b.rotation.x, b.rotation.y, b.rotation.z", false},
  };
  for (const Read& r : reads) {
    SCOPED_TRACE(r.name);
    Lua(r.keep ? "p, v, w = b.position, b.velocity, b.omega" : "p, v, w = nil, nil, nil");
    Lua("collectgarbage()");
    for (int i = 0; i < 3; ++i) UpdateWorld(1);
    Lua(r.lua);
    const Vec3f seen{GlobalLuaState->GetFloat("x"), GlobalLuaState->GetFloat("y"), GlobalLuaState->GetFloat("z")};
    const std::string n = r.name;
    const Vec3f library = n.starts_with("position")   ? body->WorldPosition()
                          : n.starts_with("rotation") ? body->Matrix().Rotation().ToEuler()
                          : n.starts_with("velocity") ? body->GetVelocity(1)->Value()
                                                      : body->GetOmega(1)->Value();
    test::ExpectNear(seen, library, 1e-3f);
  }
  Lua("p, v, w = nil, nil, nil");
}

// A body's vectors and joint list are made at the first read that needs them: what the
// engine wrote before (a centre of mass, the velocities of steps, a joint) must be in
// them, whichever field a script reaches first.
TEST_F(ScriptHeldVectors, FieldsFirstReadAfterStepsHoldWhatTheEngineWroteBefore) {
  struct Case {
    const char* name;
    const char* first;  // the script's first reach into the body, before the steps
  };
  const Case cases[] = {
      {"nothing read before", ""},
      {"an entity field read before", "local x = b.position.x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ref<TBody> body = Box({1, 1, 1}, {0, 5, 0}, 2);
    Ref<TBody> other = Box({1, 1, 1}, {3, 5, 0}, 2);
    const float centre[3] = {0.25f, 0, 0}, spin[3] = {0, 90, 0};
    body->SetMassCenter(centre);
    body->SetOmega(spin, 1);
    Ref<TJoint> joint = CreateJointBall(body.get(), other.get(), nullptr, nullptr);
    GlobalLuaState->SetObject("b", body.get());
    Lua(c.first);
    for (int i = 0; i < 3; ++i) UpdateWorld(1);
    Lua("cx = b.centerofmass.x vy, wy = b.velocity.y, b.omega.y same = (b.joints == b.joints) "
        "and 1 or 0");
    EXPECT_EQ(GlobalLuaState->GetFloat("cx"), 0.25f);
    EXPECT_NEAR(GlobalLuaState->GetFloat("vy"), body->GetVelocity(1)->y, 1e-4f);
    EXPECT_LT(GlobalLuaState->GetFloat("vy"), -0.1f) << "the velocity of the steps, not a new vector's zero";
    EXPECT_NEAR(GlobalLuaState->GetFloat("wy"), body->GetOmega(1)->y, 1e-3f);
    ASSERT_TRUE(body->joints);
    EXPECT_EQ(body->joints->Count(), 1);
    EXPECT_EQ(GlobalLuaState->GetFloat("same"), 1.0f) << "one list, kept";
    Lua("b = nil collectgarbage()");
  }
}

}  // namespace
}  // namespace gh
