// The world update: how many physics steps a step takes, the order of everything an
// update runs (traced from Lua hooks, model scripts and native callbacks), pausing,
// and what a hook may not do to its own world.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "foundation/app_time.h"
#include "foundation/engine_globals.h"
#include "physics/collision_events.h"
#include "physics/physics_answers.h"
#include "scene/entity.h"
#include "scene/pivot.h"
#include "scene/render_boundary.h"
#include "scene/world.h"
#include "scene/world_commands.h"
#include "script/glue.h"
#include "script/lua_state.h"
#include "support/boundaries.h"
#include "tests/scene/scene_fixtures.h"

namespace gh {
namespace {

// Every traced step, whether from C++ callbacks or from Lua through LuaTrace, is appended here in
// the order it happens, and the fixture empties it after setup.
std::vector<std::string> trace;

void Trace(const std::string& what) { trace.push_back(what); }

// Lua's Trace records its first argument as a string and returns no values to Lua.
int LuaTrace(lua_State* L) {
  Trace(lua_tostring(L, 1));
  return 0;
}

class WorldUpdate : public test::SceneTest {
protected:
  // The engine binding and a new Lua state exist before the scene fixture's setup runs; the Lua
  // Trace global is added after it, and the trace is emptied so nothing from setup reaches the
  // checks.
  void SetUp() override {
    // A fresh Lua state with the engine's binding, for the hooks and model scripts.
    RegisterEngineGlue();
    GlobalLuaState = New<TLuaState>();
    test::SceneTest::SetUp();
    trace.clear();
    GlobalLuaState->SetGlobalFunction("Trace", LuaTrace);
  }
  // The hook and objecttable globals are cleared while the Lua state still exists, then the scene
  // is torn down, and the state is released last.
  void TearDown() override {
    GlobalLuaState->DoString("UpdatePhysicsHook = nil UpdateWorldHook = nil objecttable = nil");
    test::SceneTest::TearDown();
    GlobalLuaState = nullptr;
  }
  // updatePhysicsTicks counts steps over every update since it was last zeroed, so each case lists
  // running totals.
  int Steps() const { return world->updatePhysicsTicks; }
};

TEST_F(WorldUpdate, StepsTakenAndTheFractionCarried) {
  struct Case {
    std::vector<float> steps;
    std::vector<int> taken;  // physics steps after each update
    float carried;
  };
  const float nan = std::nanf(""), inf = std::numeric_limits<float>::infinity();
  // Worked: 2.5 takes 2 steps and carries 0.5; 0.5 then 0.5 reaches 1 on the second update; a
  // negative step takes none yet carries 0.5; NaN and the infinities take none and keep the carry
  // finite, so a later 1.0 or two 0.5 still make one step; 601.75 is cut to 600 and carries 0.75,
  // which with the next 0.5 makes 1.25, so one more step and 0.25 left.
  const Case cases[] = {
      {{1.0f}, {1}, 0.0f},
      {{0.5f, 0.5f}, {0, 1}, 0.0f},
      {{2.5f}, {2}, 0.5f},
      {{0.0f}, {0}, 0.0f},
      {{-0.5f}, {0}, 0.5f},
      {{0.5f, 1.0f}, {0, 1}, 0.5f},  // exactly 1 leaves the carried fraction alone
      {{nan, 1.0f}, {0, 1}, 0.0f},
      {{inf, -inf, 0.5f, 0.5f}, {0, 0, 0, 1}, 0.0f},
      // At most 600 steps an update; the rest is dropped, only the fraction carried.
      {{1e9f, 1.0f}, {600, 601}, 0.0f},
      {{601.75f, 0.5f}, {600, 601}, 0.25f},
      {{600.0f}, {600}, 0.0f},
  };
  for (const Case& c : cases) {
    world->accumulatedPhysicsSteps = 0;
    world->updatePhysicsTicks = 0;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      UpdateWorld(c.steps[i]);
      EXPECT_EQ(Steps(), c.taken[i]) << "update " << i << " of case starting " << c.steps[0];
      // Checked after every update, the NaN and infinite ones included.
      EXPECT_TRUE(std::isfinite(world->accumulatedPhysicsSteps));
    }
    EXPECT_FLOAT_EQ(world->accumulatedPhysicsSteps, c.carried) << "case starting " << c.steps[0];
  }
}

// PhysicsStepsFor writes the new carry back into the accumulator it is given. Worked: 3.75 plus
// 0.5 is 4.25, so 4 steps with 0.25 carried; a step of 1e30 is capped and the 0.25 already held is
// not kept; most plus 0.5 with 0.75 held is capped and carries 0.25.
TEST(PhysicsStepsFor, HugeStepsAreCutAndCarryOnlyTheirFraction) {
  struct Case {
    float step, accumulator;
    int steps;
    float carried;
  };
  const int most = kMaxPhysicsStepsPerUpdate;
  for (Case c : {Case{1e10f, 0.0f, most, 0.0f},
                 {1e30f, 0.25f, most, 0.0f},
                 {-1e30f, 0.0f, 0, 0.0f},
                 {3.75f, 0.5f, 4, 0.25f},
                 {most + 0.5f, 0.75f, most, 0.25f}}) {
    float step = c.step, accumulator = c.accumulator;
    EXPECT_EQ(PhysicsStepsFor(step, accumulator), c.steps) << c.step;
    EXPECT_FLOAT_EQ(accumulator, c.carried) << c.step;
  }
}

int TracePhysicsCallback(TEntity*) {
  Trace("update-physics callback");
  return 0;
}
// Records worldupdating so the order test can show that update callbacks run after that flag is
// back to 0.
int TraceUpdateCallback(TEntity*) {
  Trace(std::string("update callback, worldupdating ") + std::to_string(worldupdating));
  return 0;
}
int TraceMessage(TEntity*, const std::string& message, Object*) {
  Trace("message " + message);
  return 0;
}
// Records whether both entities arrived and whether the world was still updating when the
// collision was delivered.
int TraceCollision(TEntity* self, TEntity* other, TVec3*, TVec3*, TVec3*, float) {
  Trace(std::string("collision ") + (self && other ? "with both entities" : "missing an entity") +
        ", worldupdating " + std::to_string(worldupdating));
  return 0;
}

// One step runs the update-physics callback, the controller, UpdatePhysicsHook and the model's
// UpdatePhysics; once per update follow the model's Update, UpdateWorldHook, queued collisions,
// particles, due messages and finally the update callbacks.
TEST_F(WorldUpdate, OneUpdateRunsEverythingInItsOrder) {
  Ref<TEntity> model = CreatePivot(nullptr);
  Ref<TEntity> other = CreatePivot(nullptr);
  world->updatemodels->AddLast(model.get());
  world->updatephysicsmodels->AddLast(model.get());
  GlobalLuaState->SetObject("model", model.get());
  ASSERT_EQ(GlobalLuaState->DoString(R"(
    function UpdatePhysicsHook(w) Trace("UpdatePhysicsHook") end
    function UpdateWorldHook(w) Trace("UpdateWorldHook") end
    objecttable = {}
    local object = {}
    function object:UpdatePhysics() Trace("model UpdatePhysics") end
    function object:Update() Trace("model Update") end
    objecttable[model] = object
  )"),
            1);
  model->SetCallback(AsEntityCallback(TracePhysicsCallback), kUpdatePhysicsCallback);
  model->SetCallback(AsEntityCallback(TraceUpdateCallback), kUpdateCallback);
  model->SetCallback(AsEntityCallback(TraceMessage), kMessageReceiveCallback);
  model->SetCallback(AsEntityCallback(TraceCollision), kCollisionCallback);
  // A delay of -1 makes the message due within this update, where it arrives after the particles.
  model->SendMessage_("due", nullptr, -1);
  const float data[3] = {0, 0, 0};
  // Queued before the update, this collision is delivered once, after UpdateWorldHook and while
  // worldupdating is still 1.
  RecordCollisionEvent(0, model.get(), other.get(), data, data, data, 0);
  // The real physics answers, with a controller step that only traces.
  struct TracedControllers : PhysicsAnswers {
    // last is 1 only on the final physics step of an update, as the two-step trace shows.
    void UpdateController(TEntity*, int last) override { Trace("controller, last " + std::to_string(last)); }
  } physics;
  test::UseAnswers<PhysicsBoundary> usePhysics(physics);
  struct TracedEmitters : RenderBoundary {
    void UpdateEmitters() override { Trace("particles"); }
  } emitters;
  test::UseAnswers<RenderBoundary> useRender(emitters);
  // With an entity on the controllers list, the controller step runs in every physics step.
  world->controllers->AddLast(other.get());

  UpdateWorld(1);
  const std::vector<std::string> expected = {"update-physics callback",
                                             "controller, last 1",
                                             "UpdatePhysicsHook",
                                             "model UpdatePhysics",
                                             "model Update",
                                             "UpdateWorldHook",
                                             "collision with both entities, worldupdating 1",
                                             "particles",
                                             "message due",
                                             "update callback, worldupdating 0"};
  EXPECT_EQ(trace, expected);

  // Two physics steps: the per-step part twice, the controller told which is last.
  trace.clear();
  UpdateWorld(2);
  // The per-step part and the particles run twice, the particles both after UpdateWorldHook; the
  // collision and the message were used up by the first update and do not come back.
  const std::vector<std::string> twoSteps = {"update-physics callback",
                                             "controller, last 0",
                                             "UpdatePhysicsHook",
                                             "model UpdatePhysics",
                                             "update-physics callback",
                                             "controller, last 1",
                                             "UpdatePhysicsHook",
                                             "model UpdatePhysics",
                                             "model Update",
                                             "UpdateWorldHook",
                                             "particles",
                                             "particles",
                                             "update callback, worldupdating 0"};
  EXPECT_EQ(trace, twoSteps);

  // No physics step: the per-step part does not run, the rest does.
  trace.clear();
  UpdateWorld(0);
  // With no step, neither the per-step part nor collisions nor particles run.
  const std::vector<std::string> noStep = {"model Update", "UpdateWorldHook", "update callback, worldupdating 0"};
  EXPECT_EQ(trace, noStep);
}

TEST_F(WorldUpdate, PausedPhysicsRunsOnlyTheUpdatePhysicsCallbacks) {
  Ref<TEntity> e = CreatePivot(nullptr);
  e->SetCallback(AsEntityCallback(TracePhysicsCallback), kUpdatePhysicsCallback);
  ASSERT_EQ(GlobalLuaState->DoString("function UpdatePhysicsHook(w) Trace('UpdatePhysicsHook') end"), 1);
  // Three active bodies are set so the paused update can be seen to bring the count to zero.
  world->countActiveBodies[0] = 3;
  PausePhysics(1);
  EXPECT_EQ(PhysicsPaused(), 1);
  UpdateWorld(1);
  // While physics is paused only the update-physics callbacks run, and UpdatePhysicsHook does not.
  EXPECT_EQ(trace, std::vector<std::string>{"update-physics callback"});
  EXPECT_EQ(world->ActiveBodies(), 0);
  world->ResumePhysics();
  trace.clear();
  UpdateWorld(1);
  EXPECT_EQ(trace, (std::vector<std::string>{"update-physics callback", "UpdatePhysicsHook"}));
}

TEST_F(WorldUpdate, AModelWhoseScriptFailsLeavesItsList) {
  Ref<TEntity> broken = CreatePivot(nullptr);
  Ref<TEntity> scriptless = CreatePivot(nullptr);
  // scriptless has no objecttable entry at all.
  for (TEntity* m : {broken.get(), scriptless.get()}) world->updatemodels->AddLast(m);
  GlobalLuaState->SetObject("broken", broken.get());
  ASSERT_EQ(GlobalLuaState->DoString(R"(
    objecttable = {}
    objecttable[broken] = { Update = function(self) error("broken script") end }
  )"),
            1);
  UpdateWorld(0);
  // After one update both models are off the list: the broken one after its error and scriptless
  // too.
  EXPECT_TRUE(world->updatemodels->IsEmpty());
}

TEST_F(WorldUpdate, AHookCannotUpdateItsWorldAgainAndFreesItOnlyAfterTheUpdate) {
  Ref<TEntity> e = CreatePivot(nullptr);
  e->SetCallback(AsEntityCallback(TraceUpdateCallback), kUpdateCallback);
  ASSERT_EQ(GlobalLuaState->DoString(R"(
    function UpdateWorldHook(w)
      local ok, message = pcall(UpdateWorld, 1)
      Trace(ok and "nested update ran" or string.match(message, "already updating") and "nested update refused" or message)
      FreeWorld(w)
      Trace("freed from the hook")
    end
  )"),
            1);
  // Inside the hook a nested UpdateWorld raises an error containing "already updating", which
  // pcall catches; FreeWorld returns at once, and the world is freed only after the rest of the
  // update has run.
  UpdateWorld(1);
  // The refused nested update took no step of its own.
  EXPECT_EQ(world->updatePhysicsTicks, 1);
  // The update finished (its update callbacks ran) before the world was freed.
  const std::vector<std::string> expected = {"nested update refused", "freed from the hook",
                                             "update callback, worldupdating 0"};
  EXPECT_EQ(trace, expected);
  EXPECT_EQ(CurrentWorld(), nullptr);
  EXPECT_EQ(e->valid, 0);
  EXPECT_TRUE(world->entities->IsEmpty());
}

TEST_F(WorldUpdate, ATimedMessageArrivesAtItsTimeAndNotAMillisecondEarlier) {
  Ref<TEntity> receiver = CreatePivot(nullptr);
  Ref<TEntity> freed = CreatePivot(nullptr);
  for (TEntity* e : {receiver.get(), freed.get()})
    e->SetCallback(AsEntityCallback(TraceMessage), kMessageReceiveCallback);
  SetAppTime_(1000);
  // Sent at time 1000 with a delay of 500, both messages are due at 1500.
  receiver->SendMessage_("first", nullptr, 500);
  receiver->SendMessage_("second", nullptr, 500);
  freed->SendMessage_("to a freed entity", nullptr, 500);
  // Freed after its message was queued, so that message must be dropped unseen.
  freed->Free();
  SetAppTime_(1499);
  UpdateWorld(0);
  EXPECT_TRUE(trace.empty());
  // Half a millisecond early still delivers nothing.
  SetAppTime_(1499.5f);
  UpdateWorld(0);
  EXPECT_TRUE(trace.empty());
  SetAppTime_(1500);
  UpdateWorld(0);
  // Due together: the newest first. The freed receiver's message is gone unseen.
  EXPECT_EQ(trace, (std::vector<std::string>{"message second", "message first"}));
  EXPECT_TRUE(world->queuedmessages->IsEmpty());
  trace.clear();
  // Delivered messages are not sent a second time.
  UpdateWorld(0);
  EXPECT_TRUE(trace.empty());
}

}  // namespace
}  // namespace gh
