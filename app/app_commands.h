#pragma once
// The application's six script functions, hand-written Lua C functions with their own
// argument rules: integers truncate, an entity argument that is not an entity makes
// the function do nothing.
#include "math/vector.h"
#include "script/lua.h"

namespace gh {

int lua_SetEntityCallback(lua_State* L);
int lua_SetEntityLuaData(lua_State* L);
int lua_GetEntityLuaData(lua_State* L);
int lua_ExitApp(lua_State* L);
int lua_LightViewRange(lua_State* L);
int lua_PaintVertices(lua_State* L);

// PaintVertices' test of one vertex (in its surface's own coordinates): painted when
// its distance to the centre, truncated to an integer, is below the radius.
bool WithinPaintRadius(const Vec3f& vertex, const Vec3f& centre, int radius);

}  // namespace gh
