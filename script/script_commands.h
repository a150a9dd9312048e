#pragma once
// The script-running commands (dofile and require replace Lua's own). They act on
// GlobalLuaState. RunScript is declared in script/lua_state.h.
#include <string>

namespace gh {

// Runs the file with no results kept: 1 on success, 0 after the error is printed.
int dofile(const std::string& path);
// Runs the script the name resolves to once per state.
int require(const std::string& name);
// Raises the engine's runtime error with the message (the program ends).
int RunTimeError(const std::string& message);

}  // namespace gh
