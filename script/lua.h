#pragma once
// The Lua 5.1 C API (LuaJIT 2.1 is the VM); only the 5.1 API is used.
#include <lua.hpp>
