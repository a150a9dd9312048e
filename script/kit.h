#pragma once
// The binding kit: how engine objects live in Lua.
//
// Every engine object that reaches a script becomes one full userdata per Lua state
// (cached in a weak table) holding one reference. All of them share one metatable whose
// __index and __newindex look names up in per-class tables in the registry, walking
// from the object's class to its ancestors and last to the root table (ToString,
// Compare, SendMessage). Strings and one-dimensional arrays cross as Lua strings and
// tables.
//
// Registration: the generated glue lists methods, fields and global functions once per
// process (lugi_register_method / lugi_register_field); p_lugi_init builds the tables
// in each new state, the first registration of a name winning.
#include <cstddef>
#include <string>

#include "platform/array_object.h"
#include "platform/object.h"
#include "script/box_addresses.h"
#include "script/lua.h"

namespace gh {

// Field type codes; kBoolFlag marks an integer field read as a boolean.
enum FieldType : int {
  kFieldByte = 1,
  kFieldShort = 2,
  kFieldInt = 4,
  kFieldFloat = 8,
  kFieldLong = 16,
  kFieldDouble = 32,
  kFieldString = 64,
  kFieldObject = 128,
  kFieldArray = 256,
  kFieldBoolFlag = 0x8000,
};

// How the kit reads and writes one field of an object: get pushes the value, set reads
// the value at the stack index and stores it (raising a kit error for a wrong value,
// leaving the field unchanged).
struct FieldAccess {
  void (*get)(lua_State* L, Object* self);
  void (*set)(lua_State* L, Object* self, int index);
};

// Registration (process-wide, before states are made). Identical entries are not added
// twice, so running the registrations again for a later state adds nothing.
void lugi_register_method(lua_CFunction fn, const std::string& name, const ClassInfo* cls);
void lugi_register_field(const FieldAccess* field, int typeCode, const std::string& name, const ClassInfo* cls);
size_t GlueInfoCount();

// Builds the registry tables and global functions in a state.
void p_lugi_init(lua_State* L);

// Conversions for wrappers and the engine.
void lua_pushquorobject(lua_State* L, Object* object);
// The same for the result of a registered function (lugi_register_method) declared to
// return objects of class `declared` (or nullptr for any object): such a function is a
// closure that holds the state's object cache and the declared class's metatable, so
// the push needs no registry look-up.
void PushResultObject(lua_State* L, Object* object, const ClassInfo* declared);
void lua_pushquorarray(lua_State* L, ArrayObject* array);
Ref<Object> lua_toquorobject(lua_State* L, int index);
Ref<ArrayObject> lua_toquorarray(lua_State* L, int index);
int lugi_is_object(lua_State* L, int index);

// The block of an object's userdata: a private tag, the object (nullptr once Lua
// collected the userdata) and the object's class, stamped when the userdata is made. A
// live block is known by kitBlocks; the tag tells a finalised one, which a script may
// still hold, from any other userdata of the same size.
struct KitBox {
  const void* tag;
  Object* object;
  const ClassInfo* cls;
};
extern const char kKitBoxTag;

// The Lua chunk that makes a class's __index: called with the class's method table and a
// C __index, it returns a function that answers a method with one table read (which the
// VM makes itself, without a C call) and hands any other name to the C __index as a
// tail call.
extern const char kClassIndex[];

// The box of a finalised kit userdata at the index (its block no longer in kitBlocks),
// or nullptr for any other value.
KitBox* FinalisedBoxAt(lua_State* L, int index);

// The box of a kit userdata at the index, live or finalised, or nullptr for any other
// value. One call into Lua for a live object; the rest take a second, out of line.
[[gnu::always_inline]] inline KitBox* KitBoxAt(lua_State* L, int index) {
  void* p = lua_touserdata(L, index);
  // clang-format off
  if (kitBlocks.Contains(p)) [[likely]] return static_cast<KitBox*>(p);
  // clang-format on
  return p ? FinalisedBoxAt(L, index) : nullptr;
}

// The class record of T, read from a local copy (a guard test inline) rather than by a
// call of T::StaticClass(), which the compiler keeps out of line.
template <class T>
inline const ClassInfo* ClassOf() {
  static const ClassInfo* const cls = T::StaticClass();
  return cls;
}

// The class record of T as a constant the readers compare without a call. It is set
// before main; a read before that finds nullptr, which sends the reader the full way.
template <class T>
inline const ClassInfo* const kClassRecord = T::StaticClass();

// The object of class T (or derived) a kit userdata at the index holds, or nullptr for
// anything else: the readers' quick way, before their full rules. One call into Lua:
// the set of live blocks says whether the pointer may be read as a block at all (a
// live block has its tag and its object).
template <class T>
[[gnu::always_inline]] inline T* KitObjectAt(lua_State* L, int index) {
  const void* block = lua_touserdata(L, index);
  const ClassInfo* want = kClassRecord<T>;
  if (!kitBlocks.Contains(block) || !want) return nullptr;
  const auto* box = static_cast<const KitBox*>(block);
  return box->cls == want || box->cls->IsA(want) ? static_cast<T*>(box->object) : nullptr;
}

// Fast readers for wrappers. ReadObject raises the kit's errors like lua_toquorobject;
// a string or table is boxed into *box, which keeps it alive for the call. A table
// nested too deeply is named by function and argument (a field: its name and 0) when
// given, else by its stack index.
Object* ReadObject(lua_State* L, int index, Ref<Object>* box, const char* function = nullptr, int argument = 0);
Ref<ArrayObject> ReadArray(lua_State* L, int index, const char* function, int argument);
// The object of a kit userdata, or nullptr for any other value (no error).
Object* ObjectAt(lua_State* L, int index);

// Raises a kit error: "<kit location>@<function>: <text>", after the script position.
[[noreturn]] void KitError(lua_State* L, int line, const char* function, const char* format, ...);

// The constructor-global function (upvalue 1: the class record as light userdata).
int p_lugi_new_object(lua_State* L);

// Start-up hand-over: each module hands a pre-init callback (registers its glue) and a
// post-init callback (defines its constructor globals). InitLuGI runs them around
// p_lugi_init on every new state, in hand-over order.
using RegisterFieldFn = void (*)(const FieldAccess*, int, const std::string&, const ClassInfo*);
using RegisterMethodFn = void (*)(lua_CFunction, const std::string&, const ClassInfo*);
using PreInitCallback = int (*)(lua_State*, RegisterFieldFn, RegisterMethodFn);
using PostInitCallback = int (*)(lua_State*, lua_CFunction constructor);

class LuGIInitFunction : public Object {
  GH_OBJECT(LuGIInitFunction, Object)
public:
  LuGIInitFunction* PreInit(PreInitCallback cb);
  LuGIInitFunction* PostInit(PostInitCallback cb);
  int Pre(lua_State* L, RegisterFieldFn field, RegisterMethodFn method);
  int Post(lua_State* L, lua_CFunction constructor);

private:
  PreInitCallback pre_ = nullptr;
  PostInitCallback post_ = nullptr;
};

int RunLuGIPreInits(lua_State* L);
int RunLuGIPostInits(lua_State* L);
int InitLuGI(lua_State* L);

// Defines the constructor global "New" + script name of a class in a state.
void DefineConstructor(lua_State* L, const ClassInfo* cls, lua_CFunction constructor);

}  // namespace gh
