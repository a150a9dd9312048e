// The application's script functions in a Lua state of their own process: entity data
// kept as Lua values, the entity callbacks that call script functions, view ranges.
#include "app/app_commands.h"

#include <gtest/gtest.h>

#include "app/app_startup.h"
#include "app/game_object.h"
#include "foundation/engine_globals.h"
#include "scene/entity.h"
#include "scene/world.h"
#include "script/glue.h"
#include "script/lua_state.h"

namespace gh {
namespace {

// The world and its global Lua state are made once for the whole suite and kept in statics, so Lua
// globals such as p, Tick or calls carry over from test to test; each test assigns the globals it
// reads before reading them.
class AppCommandsTest : public ::testing::Test {
protected:
  // The engine glue is registered before the world is made, the world makes GlobalLuaState, and
  // RegisterAppCommands runs only after the assertion confirms that state exists.
  static void SetUpTestSuite() {
    RegisterEngineGlue();
    // The world is made with new and never deleted, so it and the Lua state it made stay alive for
    // every test of the process.
    world_ = new Ref<TWorld>(New<TWorld>());  // makes the global Lua state, no window
    ASSERT_TRUE(GlobalLuaState);
    RegisterAppCommands();
  }
  // Runs the chunk; the printed lines (Lua errors among them) are returned.
  static std::string Run(const std::string& chunk, int expectOk = 1) {
    ::testing::internal::CaptureStdout();
    // DoString's result must equal expectOk: tests that expect the chunk to raise pass 0, and the
    // captured output is attached to a failing expectation so the Lua error text shows.
    int ok = GlobalLuaState->DoString(chunk);
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(ok, expectOk) << out;
    return out;
  }
  // Reads a Lua global and downcasts it to an entity; callers such as the update test check the
  // result against nullptr before using it.
  static TEntity* Global(const char* name) {
    Ref<Object> o = GlobalLuaState->GetObject(name);
    return DownCast<TEntity>(o.get());
  }
  static Ref<TWorld>* world_;
};
Ref<TWorld>* AppCommandsTest::world_ = nullptr;

// The stored value is the Lua value itself, not a copy: changing t.health after storing shows
// through, and numbers, strings, the entity itself and nil all come back as they went in.
TEST_F(AppCommandsTest, EntityDataKeepsTheLuaValueItself) {
  Run(R"(
    local p = CreatePivot()
    assert(GetEntityLuaData(p) == nil)
    local t = {health = 100, 1, 2}
    SetEntityLuaData(p, t)
    t.health = 50
    local got = GetEntityLuaData(p)
    assert(got == t and got.health == 50 and got[2] == 2)
    SetEntityLuaData(p, 7)             assert(GetEntityLuaData(p) == 7)
    SetEntityLuaData(p, 'text')        assert(GetEntityLuaData(p) == 'text')
    SetEntityLuaData(p, p)             assert(GetEntityLuaData(p) == p)
    SetEntityLuaData(p, nil)           assert(GetEntityLuaData(p) == nil)
    -- Data and callbacks share the entity's one GameObject.
    SetEntityLuaData(p, t)
    SetEntityCallback(p, 'Tick', 8)
    assert(GetEntityLuaData(p) == t)
  )");
}

// Strings, nil and tables in the entity slot are passed over quietly, but a plain number makes the
// binding raise, so that call alone runs with expectOk 0 and its output is searched for the error
// prefix.
TEST_F(AppCommandsTest, NonEntityArgumentsDoNothing) {
  Run(R"(
    SetEntityCallback('x', 'f', 8)
    SetEntityCallback(nil, 'f', 3)
    SetEntityLuaData({}, 1)
    assert(GetEntityLuaData(nil) == nil)
    assert(GetEntityLuaData('p') == nil)
    LightViewRange(nil, 3)
  )");
  // A value that is no object at all is the binding's error.
  EXPECT_NE(Run("SetEntityCallback(12, 'f', 8)", 0).find("Lua error: "), std::string::npos);
}

// The third argument picks the callback kind: 8.9 truncates to 8, the update kind, which sets
// UpdateCallback and puts the pivot on the update list (updatelink).
TEST_F(AppCommandsTest, UpdateCallbackCallsTheNamedFunctionWithTheEntity) {
  Run(R"(
    calls = 0
    function Tick(e) calls = calls + 1 seen = e end
    p = CreatePivot()
    SetEntityCallback(p, 'Tick', 8.9)  -- integers truncate
  )");
  TEntity* p = Global("p");
  ASSERT_NE(p, nullptr);
  ASSERT_NE(p->UpdateCallback, nullptr);
  EXPECT_TRUE(p->updatelink);
  // Calling the C++ callback directly, with no world update, must run the Lua Tick once with p as
  // its argument.
  p->UpdateCallback(p);
  Run("assert(calls == 1 and seen == p)");

  // Errors inside the function, or no such function, are ignored without a word.
  Run("function Tick(e) error('boom') end");
  GameObject* g = GameObject::Of(p);
  ASSERT_NE(g, nullptr);
  ::testing::internal::CaptureStdout();
  // The stack size taken before both failing calls must be the same after them, so neither the
  // error path nor the missing-function path leaves values on the Lua stack, and neither prints
  // anything.
  int top = GlobalLuaState->StackSize();
  p->UpdateCallback(p);
  // Writing updateFunc straight on the GameObject changes the function the callback looks up,
  // without going through SetEntityCallback.
  g->updateFunc = "NoSuchFunction";
  p->UpdateCallback(p);
  EXPECT_EQ(GlobalLuaState->StackSize(), top);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");

  // An empty name takes the callback away and the entity off the update list.
  Run("SetEntityCallback(p, '', 8)");
  EXPECT_EQ(p->UpdateCallback, nullptr);
  EXPECT_FALSE(p->updatelink);
  EXPECT_EQ(GameObject::Of(p)->updateFunc, "");
}

// 3.5 truncates to 3, the collision kind; the callback receives the two entities plus further
// arguments, given here as nullptr and 2.0f, and Lua must see a as p and b as q.
TEST_F(AppCommandsTest, CollisionCallbackPassesBothEntities) {
  Run(R"(
    function Hit(a, b) hitA, hitB = a, b end
    p, q = CreatePivot(), CreatePivot()
    SetEntityCallback(p, 'Hit', 3.5)
  )");
  TEntity* p = Global("p");
  TEntity* q = Global("q");
  ASSERT_NE(p->CollisionCallback, nullptr);
  p->CollisionCallback(p, q, nullptr, nullptr, nullptr, 2.0f);
  Run("assert(hitA == p and hitB == q)");
  Run("SetEntityCallback(p, '', 3)");
  EXPECT_EQ(p->CollisionCallback, nullptr);
}

// Kind 5 is neither 8 nor 3: a GameObject is attached, but neither callback pointer is set.
TEST_F(AppCommandsTest, OtherCallbackTypesOnlyAttachTheGameObject) {
  Run("p = CreatePivot() SetEntityCallback(p, 'Tick', 5)");
  TEntity* p = Global("p");
  ASSERT_NE(GameObject::Of(p), nullptr);
  EXPECT_EQ(p->UpdateCallback, nullptr);
  EXPECT_EQ(p->CollisionCallback, nullptr);
}

// Once SetEntityUserData puts another object in the entity's user data, the update callback calls
// nothing and the entity's Lua data reads as nil.
TEST_F(AppCommandsTest, ReplacedUserDataSilencesTheCallback) {
  Run(R"(
    calls = 0
    function Tick() calls = calls + 1 end
    p = CreatePivot()
    SetEntityCallback(p, 'Tick', 8)
    SetEntityUserData(p, CreatePivot())
  )");
  TEntity* p = Global("p");
  p->UpdateCallback(p);
  Run("assert(calls == 0 and GetEntityLuaData(p) == nil)");
}

TEST_F(AppCommandsTest, AFreedEntityCannotJoinTheUpdateList) {
  // Setting a callback on a freed entity raises a Lua error that says so, while the clearing call
  // that follows still succeeds.
  std::string out = Run("p = CreatePivot() FreeEntity(p) SetEntityCallback(p, 'Tick', 8)", 0);
  EXPECT_NE(out.find("the entity has been freed"), std::string::npos) << out;
  // Clearing still works.
  Run("SetEntityCallback(p, '', 8)");
}

TEST_F(AppCommandsTest, LightViewRangeReachesEveryDescendant) {
  Run(R"(
    root = CreatePivot()
    child = CreatePivot(root)
    grandchild = CreatePivot(child)
    LightViewRange(root, 3.7)
  )");
  // 3.7 truncates to 3, and every level of the hierarchy, root to grandchild, must carry that view
  // distance.
  for (const char* name : {"root", "child", "grandchild"}) EXPECT_EQ(Global(name)->viewdistance, 3) << name;
}

TEST(PaintVertices, TheTruncatedDistanceMustBeBelowTheRadius) {
  const Vec3f centre{1, 1, 1};
  EXPECT_TRUE(WithinPaintRadius({1, 1, 3.9f}, centre, 3));   // 2.9 truncates to 2
  EXPECT_FALSE(WithinPaintRadius({1, 1, 4.0f}, centre, 3));  // 3.0 is not below 3
  EXPECT_TRUE(WithinPaintRadius({1, 1, 1}, centre, 1));
  EXPECT_FALSE(WithinPaintRadius({1, 1, 1}, centre, 0));  // radius 0 paints nothing
  EXPECT_FALSE(WithinPaintRadius({1, 1, 1}, centre, -5));
  // Two points 6e38 apart, a distance far beyond the int range, must still fall outside even the
  // largest int radius.
  EXPECT_FALSE(WithinPaintRadius({3e38f, 0, 0}, {-3e38f, 0, 0}, 2147483647));
}

// Arguments are counted with the entity as argument 1: with seven given, argument 8 is the first
// one missing, and the message is prefixed by the chunk's own text as its name.
TEST_F(AppCommandsTest, PaintVerticesNeedsItsNumbers) {
  Run("p = CreatePivot() PaintVertices(p, 0, 0, 0, 1, 1, 1, 1, 5)");
  // The error names the function and the argument.
  EXPECT_NE(Run("PaintVertices(p, 0, 0, 0, 1, 1, 1)", 0)
                .find("Lua error: [string \"PaintVertices(p, 0, 0, 0, 1, 1, 1)\"]:1: "
                      "PaintVertices: argument 8 is not a number."),
            std::string::npos);
  // A string where a number belongs fails the same way; here 'x' is the fourth argument.
  EXPECT_NE(Run("PaintVertices(p, 0, 0, 'x', 1, 1, 1, 1, 5)", 0).find("PaintVertices: argument 4 is not a number."),
            std::string::npos);
}

}  // namespace
}  // namespace gh
