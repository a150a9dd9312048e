#pragma once
// Handing the generated binding to the kit. The engine's module start-up calls
// RegisterEngineGlue, the application's start-up RegisterAppGlue after it; every Lua
// state made afterwards gets the whole binding. Each runs once per process.
#include "script/kit.h"

namespace gh {

void RegisterEngineGlue();
void RegisterAppGlue();

// The generated registration callbacks (engine: the engine's classes and commands;
// application: the same entries, then the framework's).
int GluePreInit(lua_State* L, RegisterFieldFn field, RegisterMethodFn method);
int GluePostInit(lua_State* L, lua_CFunction constructor);
int AppGluePreInit(lua_State* L, RegisterFieldFn field, RegisterMethodFn method);
int AppGluePostInit(lua_State* L, lua_CFunction constructor);

}  // namespace gh
