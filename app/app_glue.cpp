#include "app/app_glue.h"

#include <cmath>

#include "foundation/log.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/window.h"
#include "script/barrier.h"
#include "script/glue.h"

namespace gh {

namespace {

// Interim script access to the window, console and input commands that the first
// scripts need. The engine's generated registrations come first and so replace these
// names as soon as they bind them.
int IntArg(lua_State* L, int i) {
  return lua_isboolean(L, i) ? lua_toboolean(L, i) : int(std::nearbyint(lua_tonumber(L, i)));
}

int PrintCmd(lua_State* L) {
  const char* s = lua_tostring(L, 1);
  Print(s ? s : "");
  lua_pushinteger(L, 0);
  return 1;
}

template <int (*F)()>
int NoArgCmd(lua_State* L) {
  lua_pushinteger(L, F());
  return 1;
}

template <int (*F)(int)>
int IntArgCmd(lua_State* L) {
  lua_pushinteger(L, F(IntArg(L, 1)));
  return 1;
}

}  // namespace

int AppGluePreInit(lua_State* L, RegisterFieldFn field, RegisterMethodFn method) {
  GeneratedAppGluePreInit(L, field, method);
  method(&script::Guarded<PrintCmd>, "Print", nullptr);
  method(&script::Guarded<IntArgCmd<Flip>>, "Flip", nullptr);
  method(&script::Guarded<NoArgCmd<GraphicsWidth>>, "GraphicsWidth", nullptr);
  method(&script::Guarded<NoArgCmd<GraphicsHeight>>, "GraphicsHeight", nullptr);
  method(&script::Guarded<NoArgCmd<AppTerminate>>, "AppTerminate", nullptr);
  method(&script::Guarded<NoArgCmd<Millisecs>>, "Millisecs", nullptr);
  method(&script::Guarded<IntArgCmd<KeyHit>>, "KeyHit", nullptr);
  method(&script::Guarded<IntArgCmd<KeyDown>>, "KeyDown", nullptr);
  return 0;
}

int AppGluePostInit(lua_State* L, lua_CFunction constructor) {
  return GeneratedAppGluePostInit(L, constructor);
}

}  // namespace gh
