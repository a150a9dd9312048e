/*
 * Passes the application's binding registration steps straight to the generated glue functions and
 * returns their results unchanged.
 */
#include "app/app_glue.h"

#include "script/glue.h"

namespace gh {

int AppGluePreInit(lua_State* L, RegisterFieldFn field, RegisterMethodFn method) {
  return GeneratedAppGluePreInit(L, field, method);
}

int AppGluePostInit(lua_State* L, lua_CFunction constructor) {
  return GeneratedAppGluePostInit(L, constructor);
}

}  // namespace gh
