/*
 * Converts between Lua values and engine objects: Keep pins a value of the global state in its
 * registry, Push fetches it again, and the destructor releases that reference.
 */
#include "script/lua_value.h"

#include "foundation/engine_globals.h"
#include "script/kit.h"

namespace gh {

namespace {
// Threads of one Lua VM share its registry, so equal registry addresses mean the same VM.
bool SameVm(lua_State* a, lua_State* b) {
  return a && b && lua_topointer(a, LUA_REGISTRYINDEX) == lua_topointer(b, LUA_REGISTRYINDEX);
}
}  // namespace

TLuaValue::~TLuaValue() {
  if (state_ && state_->L && ref_ != LUA_NOREF) luaL_unref(state_->L, LUA_REGISTRYINDEX, ref_);
}

Ref<Object> TLuaValue::Keep(lua_State* L, int index) {
  if (lua_isnoneornil(L, index)) return nullptr;
  if (Object* o = ObjectAt(L, index)) return Ref<Object>(o);
  if (!GlobalLuaState || !SameVm(L, GlobalLuaState->L)) return lua_toquorobject(L, index);
  Ref<TLuaValue> v = New<TLuaValue>();
  v->state_ = GlobalLuaState;
  lua_pushvalue(L, index);
  v->ref_ = luaL_ref(L, LUA_REGISTRYINDEX);
  return v;
}

void TLuaValue::Push(lua_State* L, Object* kept) {
  auto* v = DownCast<TLuaValue>(kept);
  if (!v) {
    lua_pushquorobject(L, kept);
    return;
  }
  // A registry reference means something only in the VM that made it, so any other VM gets nil.
  if (v->state_ && SameVm(L, v->state_->L)) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, v->ref_);
  } else {
    lua_pushnil(L);
  }
}

}  // namespace gh
