#pragma once
// The application's binding registrations, handed to the binding kit at start-up
// after the engine's, so the engine's registration of a name stays.
#include "script/kit.h"

namespace gh {

int AppGluePreInit(lua_State* L, RegisterFieldFn field, RegisterMethodFn method);
int AppGluePostInit(lua_State* L, lua_CFunction constructor);

}  // namespace gh
