#include "script/lua_value.h"

#include <gtest/gtest.h>

#include "lua_fixture.h"

namespace gh::test {
namespace {

using LuaValue = LuaFixture;

// Kept values, the way SetEntityLuaData and GetEntityLuaData use them.
Ref<Object> kept;
int KeepBody(lua_State* L) {
  kept = TLuaValue::Keep(L, 1);
  return 0;
}
int GiveBody(lua_State* L) {
  TLuaValue::Push(L, kept.get());
  return 1;
}

TEST_F(LuaValue, TablesKeepTheirNamedFieldsAndLaterChanges) {
  state_->SetGlobalFunction("Keep", KeepBody);
  state_->SetGlobalFunction("Give", GiveBody);
  Run("t = {name = 'crate', hp = 3} Keep(t) t.hp = 4");
  EXPECT_TRUE(True("Give() == t and Give().name == 'crate' and Give().hp == 4"));
  Run("Keep(nil)");
  EXPECT_TRUE(True("Give() == nil"));
  Run("Keep(print)");
  EXPECT_TRUE(True("Give() == print")) << "any Lua value is kept";
  Run("v = NewTLuaState() Keep(v)");
  EXPECT_TRUE(True("rawequal(Give(), v)")) << "engine objects stay objects";
  // Releasing the holder drops the reference, so Lua can collect the value.
  Run("Keep(setmetatable({}, {__mode = 'k'})) weak = setmetatable({}, {__mode = 'v'}) weak[1] = Give()");
  kept = nullptr;
  GCCollect();
  state_->CollectGarbage();
  EXPECT_TRUE(True("weak[1] == nil"));
}

}  // namespace
}  // namespace gh::test
