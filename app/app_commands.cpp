#include "app/app_commands.h"

#include "foundation/process_exit.h"

namespace gh {

// The entity functions act on entities only; until the entity class exists no
// argument is one, so they do nothing (GetEntityLuaData gives nil) beyond reading
// their arguments by the rules.

int lua_SetEntityCallback(lua_State*) { return 0; }

int lua_SetEntityLuaData(lua_State*) { return 0; }

int lua_GetEntityLuaData(lua_State* L) {
  lua_pushnil(L);
  return 1;
}

int lua_ExitApp(lua_State*) { EndProgram(0); }

int lua_LightViewRange(lua_State*) { return 0; }

int lua_PaintVertices(lua_State* L) {
  for (int i = 2; i <= 9; ++i) luaL_checknumber(L, i);
  return 0;
}

}  // namespace gh
