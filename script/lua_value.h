#pragma once
// A Lua value kept by the engine as it is (SetEntityLuaData): a registry reference, so
// a table keeps its named fields and the changes a script makes to it later. Released
// when the holder goes. Values can only be kept for the engine's own state
// (GlobalLuaState); for any other state the value is read as an engine object.
#include "platform/object.h"
#include "script/lua.h"
#include "script/lua_state.h"

namespace gh {

class TLuaValue : public Object {
  GH_OBJECT(TLuaValue, Object)
public:
  ~TLuaValue() override;

  // The value at the index: nil gives Null; a kit object gives the object itself; any
  // other value of the engine's state a TLuaValue. May raise the kit's errors.
  static Ref<Object> Keep(lua_State* L, int index);
  // Pushes what Keep stored (nil for Null, the object, or the kept Lua value).
  static void Push(lua_State* L, Object* kept);

private:
  Ref<TLuaState> state_;
  int ref_ = LUA_NOREF;
};

}  // namespace gh
