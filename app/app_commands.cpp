#include "app/app_commands.h"

#include <cmath>
#include <string>

#include "app/game_object.h"
#include "foundation/process_exit.h"
#include "scene/entity.h"
#include "script/kit.h"
#include "script/lua_value.h"
#include "script/script_error.h"

namespace gh {

namespace {

// The first argument read as an object; the entity, or nullptr when it is none.
TEntity* EntityArg(lua_State* L) {
  Ref<Object> o = lua_toquorobject(L, 1);
  return DownCast<TEntity>(o.get());
}

// An integer argument: truncated toward zero, 0 when missing; booleans count 1 and 0.
int TruncatedInt(lua_State* L, int index) {
  if (lua_isboolean(L, index)) return lua_toboolean(L, index);
  double v = lua_tonumber(L, index);
  if (!(v > -2147483649.0 && v < 2147483648.0)) return v > 0 ? 2147483647 : (v < 0 ? -2147483647 - 1 : 0);
  return static_cast<int>(std::trunc(v));
}

std::string StringArg(lua_State* L, int index) {
  size_t n = 0;
  const char* s = lua_isstring(L, index) ? lua_tolstring(L, index, &n) : nullptr;
  return s ? std::string(s, n) : std::string();
}

}  // namespace

int lua_SetEntityCallback(lua_State* L) {
  std::string name = StringArg(L, 2);
  int type = TruncatedInt(L, 3);
  TEntity* entity = EntityArg(L);
  if (!entity) return 0;
  // Joining the update list needs the entity's world.
  if (type == kUpdateCallback && !name.empty() && entity->IsFreed()) {
    throw ScriptError("SetEntityCallback: the entity has been freed.");
  }
  GameObject* g = GameObject::Ensure(entity);
  if (type == kUpdateCallback) {
    g->updateFunc = name;
    entity->SetCallback(name.empty() ? nullptr : AsEntityCallback(&GameObject::UpdateCallback), kUpdateCallback);
  } else if (type == kCollisionCallback) {
    g->collideFunc = name;
    entity->SetCallback(name.empty() ? nullptr : AsEntityCallback(&GameObject::CollideCallback),
                        kCollisionCallback);
  }
  return 0;
}

int lua_SetEntityLuaData(lua_State* L) {
  TEntity* entity = EntityArg(L);
  if (!entity) return 0;
  Ref<Object> value = TLuaValue::Keep(L, 2);
  GameObject::Ensure(entity)->userData = value;
  return 0;
}

int lua_GetEntityLuaData(lua_State* L) {
  TEntity* entity = EntityArg(L);
  GameObject* g = entity ? GameObject::Of(entity) : nullptr;
  if (g) {
    TLuaValue::Push(L, g->userData.get());
  } else {
    lua_pushnil(L);
  }
  return 1;
}

int lua_ExitApp(lua_State*) { EndProgram(0); }

int lua_LightViewRange(lua_State* L) {
  int range = TruncatedInt(L, 2);
  if (TEntity* entity = EntityArg(L)) entity->SetViewDistance(range, 1);
  return 0;
}

int lua_PaintVertices(lua_State* L) {
  for (int i = 2; i <= 9; ++i) luaL_checknumber(L, i);
  // Painting reaches mesh surfaces; it joins with the mesh and surface classes.
  return 0;
}

}  // namespace gh
