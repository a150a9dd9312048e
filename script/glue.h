#pragma once
// Handing the generated binding to the kit. The engine's module start-up hands over
// the engine's pair (RegisterEngineGluePreInit, then RegisterEngineGluePostInit); the
// application hands over its own pair after it, whose callbacks run the generated
// application lists (GeneratedAppGluePreInit / GeneratedAppGluePostInit). Every Lua
// state made afterwards gets the whole binding. Each hand-over happens once.
#include <string>

#include "script/kit.h"

namespace gh {

void RegisterEngineGluePreInit();
void RegisterEngineGluePostInit();
// Both engine callbacks, then the generated application pair: for programs and tests
// without an application of their own.
void RegisterEngineGlue();
void RegisterAppGlue();

// The generated registration callbacks. The engine's cover the engine's classes and
// commands; the application's repeat them and add the framework's.
int GluePreInit(lua_State* L, RegisterFieldFn field, RegisterMethodFn method);
int GluePostInit(lua_State* L, lua_CFunction constructor);
int GeneratedAppGluePreInit(lua_State* L, RegisterFieldFn field, RegisterMethodFn method);
int GeneratedAppGluePostInit(lua_State* L, lua_CFunction constructor);
// The class record the binding uses for an exposed class (engine name); a stand-in
// record while the class is not built. nullptr for other names.
const ClassInfo* GlueClassForName(const std::string& name);

}  // namespace gh
