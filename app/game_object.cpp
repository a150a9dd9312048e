#include "app/game_object.h"

#include "foundation/engine_globals.h"
#include "scene/entity.h"
#include "script/barrier.h"
#include "script/kit.h"
#include "script/lua_state.h"

namespace gh {

namespace {

// Calls the global named function with the entities as arguments; the stack is left
// as it was and a Lua error is dropped. An engine runtime error inside ends the program
// with the traceback, as in every script call; past the nesting limit of script calls
// the callback is dropped too.
void CallQuietly(const std::string& function, TEntity* a, TEntity* b) {
  if (!GlobalLuaState || script::HandlerDepth() >= TLuaState::kMaxScriptNesting) return;
  lua_State* L = GlobalLuaState->L;
  if (!lua_checkstack(L, 3)) return;
  int top = lua_gettop(L);
  lua_getfield(L, LUA_GLOBALSINDEX, function.c_str());
  lua_pushquorobject(L, a);
  if (b) lua_pushquorobject(L, b);
  {
    script::HandlerScope handler(GlobalLuaState.get());
    lua_pcall(L, b ? 2 : 1, 0, 0);
  }
  lua_settop(L, top);
}

}  // namespace

GameObject* GameObject::Of(TEntity* entity) { return DownCast<GameObject>(entity->userdata.get()); }

GameObject* GameObject::Ensure(TEntity* entity) {
  if (GameObject* existing = Of(entity)) return existing;
  Ref<GameObject> made = New<GameObject>();
  entity->userdata = made;
  return made.get();
}

int GameObject::UpdateCallback(TEntity* entity) {
  // The script may replace the user data during the call; the name is copied first.
  if (GameObject* g = Of(entity)) CallQuietly(std::string(g->updateFunc), entity, nullptr);
  return 0;
}

int GameObject::CollideCallback(TEntity* entity, TEntity* other, TVec3*, TVec3*, TVec3*, float) {
  if (GameObject* g = Of(entity)) CallQuietly(std::string(g->collideFunc), entity, other);
  return 0;
}

}  // namespace gh
