#include "app/app_startup.h"

#include <cstdio>
#include <new>

#include "app/app_commands.h"
#include "app/game_object.h"
#include "engine/framework_module.h"
#include "foundation/abstract_file_system.h"
#include "foundation/engine_globals.h"
#include "foundation/process_exit.h"
#include "physics/world_creation.h"
#include "platform/app_info.h"
#include "platform/engine_error.h"
#include "platform/filesystem.h"
#include "platform/message_box.h"
#include "platform/window.h"
#include "scene/world.h"
#include "scene/world_commands.h"
#include "script/glue.h"
#include "script/lua_state.h"

namespace gh {

namespace {

void OpenWindow() {
  if (Graphics(kAppWindowWidth, kAppWindowHeight, 0, kAppWindowHertz, 0)) return;
  RuntimeError("Failed to open the graphics window (" + std::to_string(kAppWindowWidth) + " x " +
               std::to_string(kAppWindowHeight) + "): " + GraphicsError());
}

}  // namespace

int AppEntry() {
  static bool entered = false;
  if (entered) return 0;
  entered = true;
  return AppStartup();
}

int AppStartup() {
  static bool started = false;
  if (started) return 0;
  started = true;
  InitFrameworkModule();
  RegisterClass(GameObject::StaticClass());
  // The application's binding registrations follow the engine's, so where both
  // register a name the engine's stays.
  RegisterAppGlue();
  RegisterAbstractPath(AppDir());
  SetAppTitle(kAppTitle);
  OpenWindow();
  // Without a world (a library failed to load and has said so) there is no Lua
  // state: nothing can run, and the program ends as a failure.
  if (!CreateWorld() || !GlobalLuaState) EndProgram(1);
  SetPhysicsQuality(0);
  RegisterAppCommands();
  RunStartScript("start.lua");
  return 0;
}

int RunStartScript(const std::string& path) {
  lua_State* L = GlobalLuaState->L;
  // A plain file of the working folder, not an abstract path; its name in any case.
  std::string actual = path;
  if (!ResolveExistingPath(path, actual)) actual = path;
  int status = luaL_loadfile(L, actual.c_str());
  if (status == 0) status = lua_pcall(L, 0, LUA_MULTRET, 0);
  if (status != 0) {
    const char* message = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
    try {
      Notify(message, 0);
    } catch (const std::bad_alloc&) {
      // Memory ran out (often the very error being told): the text goes out as it is.
      std::fprintf(stderr, "%s\n", message);
    }
    // A failure is never reported as success.
    EndProgram(1);
  }
  return 0;
}

int RegisterAppCommands() {
  TLuaState& s = *GlobalLuaState;
  s.SetGlobalFunction("SetEntityCallback", lua_SetEntityCallback);
  s.SetGlobalFunction("SetEntityLuaData", lua_SetEntityLuaData);
  s.SetGlobalFunction("GetEntityLuaData", lua_GetEntityLuaData);
  s.SetGlobalFunction("ExitApp", lua_ExitApp);
  s.SetGlobalFunction("LightViewRange", lua_LightViewRange);
  s.SetGlobalFunction("PaintVertices", lua_PaintVertices);
  return 0;
}

}  // namespace gh
