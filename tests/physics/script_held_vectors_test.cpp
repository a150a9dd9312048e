// A body's vectors that a script keeps stay the body's own after steps: the step skips
// the force and torque of a body that gathered nothing, so one a script holds and
// writes into later, steps after it took it, must still act on the next step.
#include <gtest/gtest.h>

#include <string>

#include "foundation/engine_globals.h"
#include "physics/body.h"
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

}  // namespace
}  // namespace gh
