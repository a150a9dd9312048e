/*
 * Calls Lua's global FlipHook in the global state when one exists; returns 0.
 */
#include "script/flip_hook.h"

#include "foundation/engine_globals.h"
#include "script/lua_state.h"

namespace gh {

int CallFlipHook() {
  if (GlobalLuaState) GlobalLuaState->CallGlobal("FlipHook");
  return 0;
}

}  // namespace gh
