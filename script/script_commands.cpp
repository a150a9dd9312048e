/*
 * Thin wrappers that run scripts on GlobalLuaState, giving 0 when no global state exists, plus a
 * runtime error that ends the program.
 */
#include "script/script_commands.h"

#include "foundation/engine_globals.h"
#include "platform/engine_error.h"
#include "script/lua_state.h"

namespace gh {

int dofile(const std::string& path) { return GlobalLuaState ? GlobalLuaState->DoFile(path, 0) : 0; }

int require(const std::string& name) { return GlobalLuaState ? GlobalLuaState->Require(name) : 0; }

int RunTimeError(const std::string& message) { EndProgramError(message); }

}  // namespace gh
