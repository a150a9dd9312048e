#pragma once
// What the generated glue (script/generate.py) needs besides the wrapper pieces: the
// rows it registers, class records for classes not built yet, and the registration
// and constructor loops.
#include <iterator>

#include "script/kit.h"
#include "script/wrap.h"

namespace gh::glue {

struct GlueRow {
  enum Kind { kMethod, kField, kGlobal };
  Kind kind;
  const char* name;
  const ClassInfo* (*cls)();  // nullptr for globals
  lua_CFunction fn;
  const FieldAccess* field;
  int typeCode;
};

struct CtorRow {
  const ClassInfo* (*cls)();
  const char* global;  // "New" + script name
  lua_CFunction stub;  // raises "not implemented" while the class is not built
};

// A class record standing in for a class whose C++ type does not exist yet.
ClassInfo StubClass(const char* name, const ClassInfo* super);
// Gives the class its script name; a real (not stub) class becomes known by name.
void NameClass(const ClassInfo* cls, const char* scriptName, bool real);

int RegisterRows(lua_State* L, RegisterFieldFn field, RegisterMethodFn method, const GlueRow* rows, size_t count);
int DefineConstructors(lua_State* L, lua_CFunction constructor, const CtorRow* rows, size_t count);

}  // namespace gh::glue
