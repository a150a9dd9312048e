/*
 * The loops the generated glue runs: RegisterRows hands each row to the field or method callback,
 * DefineConstructors defines each New global, and StubClass and NameClass prepare class records.
 */
#include "script/glue_support.h"

namespace gh::glue {

ClassInfo StubClass(const char* name, const ClassInfo* super) {
  // Depth is one past the superclass's, so super must not be null.
  return ClassInfo{name, super, super->depth + 1, nullptr, name};
}

void NameClass(const ClassInfo* cls, const char* scriptName, bool real) {
  cls->scriptName = scriptName;
  if (real && !ClassForName(cls->name)) RegisterClass(cls);
}

int RegisterRows(lua_State*, RegisterFieldFn field, RegisterMethodFn method, const GlueRow* rows, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const GlueRow& r = rows[i];
    if (r.kind == GlueRow::kField) {
      field(r.field, r.typeCode, r.name, r.cls());
    } else {
      // Global rows carry no class getter, so the method callback gets a null class.
      method(r.fn, r.name, r.cls ? r.cls() : nullptr);
    }
  }
  return 0;
}

int DefineConstructors(lua_State* L, lua_CFunction constructor, const CtorRow* rows, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const CtorRow& r = rows[i];
    // A stub row binds its global directly; no constructor closure is made.
    if (r.stub) {
      lua_pushcfunction(L, r.stub);
      lua_setfield(L, LUA_GLOBALSINDEX, r.global);
    } else {
      DefineConstructor(L, r.cls(), constructor);
    }
  }
  return 0;
}

}  // namespace gh::glue
