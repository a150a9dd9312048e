#include "script/kit.h"

#include <cstdarg>
#include <deque>
#include <map>
#include <new>
#include <set>
#include <tuple>
#include <vector>

#include "platform/string_object.h"
#include "script/barrier.h"
#include "script/name_cache.h"
#include "script/userdata_slots.h"

namespace gh {

extern const char kKitBoxTag = 0;

extern const char kClassIndex[] =
    "local methods, index = ...\n"
    "return function(object, name)\n"
    "  local method = methods[name]\n"
    "  if method ~= nil then return method end\n"
    "  return index(object, name)\n"
    "end\n";

namespace {

// Registry keys: the addresses of private words.
char cacheKey;       // objects' userdata by slot number, weak
char metatablesKey;  // the metatable of each class's objects, by class number
char metatableKey;   // the metatable scripts see for every object
char flatKey;        // per class: every name its chain answers, the nearest class first
char classIndexKey;  // makes a class's __index (kClassIndex)

// Nested tables deeper than this are refused: a cyclic table would recurse for ever.
constexpr int kMaxNesting = 64;

// A field as the class tables hold it (as a light userdata): how to read and write it.
// Its type code was checked when it was registered.
struct FieldEntry {
  const FieldAccess* access;
};

struct GlueInfo {
  std::string name;
  const ClassInfo* cls;
  lua_CFunction fn;         // a method or global
  const FieldEntry* field;  // else a field
};

struct Glue {
  std::vector<GlueInfo> entries;  // oldest first
  std::set<std::tuple<const ClassInfo*, std::string, lua_CFunction>> methods;
  std::set<std::tuple<const ClassInfo*, std::string, const FieldAccess*, int>> fields;
  std::deque<FieldEntry> fieldEntries;  // never moved: the tables point into it
  std::deque<int> classNumbers;         // never moved: the class records point into it
  std::vector<Ref<LuGIInitFunction>> pre, post;
};

UserdataSlots& slots() {
  static UserdataSlots* s = new UserdataSlots();  // process lifetime, as the objects
  return *s;
}

Glue& glue() {
  static Glue* g = new Glue();  // process lifetime; states may close at exit
  return *g;
}

// A number per class (its record's binding data points to it), 1 upward: the index of
// the class's flattened lookup table and of its objects' metatable in the state's
// tables of them.
int ClassNumber(const ClassInfo* cls) {
  if (!cls->bindingData) {
    std::deque<int>& numbers = glue().classNumbers;
    cls->bindingData = &numbers.emplace_back(static_cast<int>(numbers.size()) + 1);
  }
  return *static_cast<const int*>(cls->bindingData);
}

void PushRegistry(lua_State* L, const void* key) {
  lua_pushlightuserdata(L, const_cast<void*>(key));
  lua_rawget(L, LUA_REGISTRYINDEX);
}

// Pushes registry[key]; when there is none yet, `make` pushes a new value, which is
// stored there.
void PushRegistryEntry(lua_State* L, const void* key, void (*make)(lua_State*)) {
  PushRegistry(L, key);
  if (!lua_isnil(L, -1)) return;
  lua_pop(L, 1);
  make(L);
  lua_pushlightuserdata(L, const_cast<void*>(key));
  lua_pushvalue(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
}

void MakeTable(lua_State* L) { lua_newtable(L); }

int AbsIndex(lua_State* L, int index) {
  return (index < 0 && index > LUA_REGISTRYINDEX) ? lua_gettop(L) + index + 1 : index;
}

#define KIT_ERROR(L, fn, ...) KitError(L, __LINE__, fn, __VA_ARGS__)

// Where a value being read came from, named when it is nested too deeply: the argument
// of a call (function and position), a field (function = its name, argument 0), or
// else the stack index it was read at.
struct Origin {
  int index;
  const char* function = nullptr;
  int argument = 0;
};

[[noreturn]] void RaiseTooDeep(lua_State* L, const char* fn, const Origin& origin);
Object* ToObjectOrRaise(lua_State* L, int index, Ref<Object>* box, int depth, const char* fn, const Origin& origin);
Object* ToObjectOrRaise(lua_State* L, int index, Ref<Object>* box, int depth, const char* fn) {
  return ToObjectOrRaise(L, index, box, depth, fn, Origin{index});
}
Ref<ArrayObject> ToArray(lua_State* L, int index, int depth, const char* fn, const Origin& origin);
void PushObject(lua_State* L, Object* o, int depth);

void PushArray(lua_State* L, ArrayObject* a, int depth) {
  if (!a || a->Length() == 0) {
    if (a && a->dimensions.size() > 1)
      KIT_ERROR(L, "lua_pushquorarray", "UNSUPPORTED: Attempt to push multidimension array");
    lua_newtable(L);
    return;
  }
  if (a->dimensions.size() > 1)
    KIT_ERROR(L, "lua_pushquorarray", "UNSUPPORTED: Attempt to push multidimension array");
  if (depth >= kMaxNesting || !lua_checkstack(L, 4)) KIT_ERROR(L, "lua_pushquorarray", "Array is nested too deeply.");
  int n = static_cast<int>(a->Length());
  lua_createtable(L, n, 0);
  for (int i = 0; i < n; ++i) {
    switch (a->tag) {
      case 'b': lua_pushinteger(L, static_cast<lua_Integer>(static_cast<uint8_t>(a->ints[i]))); break;
      case 's': lua_pushinteger(L, static_cast<lua_Integer>(static_cast<uint16_t>(a->ints[i]))); break;
      case 'i':
      case 'l': lua_pushinteger(L, static_cast<lua_Integer>(static_cast<int32_t>(a->ints[i]))); break;
      case 'f':
      case 'd': lua_pushnumber(L, a->reals[i]); break;
      case '$': lua_pushlstring(L, a->strings[i].data(), a->strings[i].size()); break;
      case ':': PushObject(L, a->objects[i].get(), depth + 1); break;
      case '[': PushArray(L, DownCast<ArrayObject>(a->objects[i].get()), depth + 1); break;
      default: return;  // unknown element type: the table stays empty
    }
    lua_rawseti(L, -2, i + 1);
  }
}

// The class tables never change once a state is set up, so each class's lookup can be
// flattened into one table: the class's own names, then its ancestors' not yet there,
// the root table's last. The state keeps them by class number in one table, which the
// metamethods hold as their upvalue: finding a name is an array read and one lookup.
void PushFlats(lua_State* L) { PushRegistryEntry(L, &flatKey, &MakeTable); }

// Pushes the flattened table of the class, made on first use; flats is the index of
// the state's table of them.
void PushFlatTable(lua_State* L, const ClassInfo* cls, int flats) {
  const int number = ClassNumber(cls);
  lua_rawgeti(L, flats, number);
  if (lua_istable(L, -1)) return;
  lua_pop(L, 1);
  lua_pushvalue(L, flats);  // flats
  lua_newtable(L);          // flats, flat
  for (const ClassInfo* c = cls; c; c = c->super) {
    PushRegistry(L, c);  // flats, flat, classtable?
    if (lua_istable(L, -1)) {
      for (lua_pushnil(L); lua_next(L, -2); lua_pop(L, 1)) {
        lua_pushvalue(L, -2);
        lua_rawget(L, -5);
        bool taken = !lua_isnil(L, -1);
        lua_pop(L, 1);
        if (taken) continue;
        lua_pushvalue(L, -2);
        lua_pushvalue(L, -2);
        lua_rawset(L, -6);  // flat[key] = value
      }
    }
    lua_pop(L, 1);
  }
  lua_pushvalue(L, -1);
  lua_rawseti(L, -3, number);  // flats, flat
  lua_remove(L, -2);
}

// Each class's objects get a metatable of their own that scripts never see: its
// __metatable is the shared one, which getmetatable answers for every object, and its
// other metamethods are the shared one's. Only its __index differs (kClassIndex): the
// shared __index handles every name that is no method (fields, unknown names, which
// raise errors), so errors and tracebacks read as they do from the shared one.

// Makes the metatable of a class's objects (see kClassIndex) and pushes it; the state's
// table of them at index `metatables` keeps it for the next push.
[[gnu::noinline]] void MakeClassMetatable(lua_State* L, const ClassInfo* cls, int metatables) {
  metatables = AbsIndex(L, metatables);
  lua_checkstack(L, 12);
  PushRegistry(L, &metatableKey);
  const int shared = lua_gettop(L);
  lua_newtable(L);
  const int mt = lua_gettop(L);
  for (const char* name : {"__newindex", "__gc", "__eq", "__lt", "__le"}) {
    lua_getfield(L, shared, name);
    lua_setfield(L, mt, name);
  }
  lua_pushvalue(L, shared);
  lua_setfield(L, mt, "__metatable");
  PushFlats(L);
  const int flats = lua_gettop(L);
  PushRegistry(L, &classIndexKey);  // factory
  lua_newtable(L);                  // factory, methods
  PushFlatTable(L, cls, flats);     // factory, methods, flat
  for (lua_pushnil(L); lua_next(L, -2); lua_pop(L, 1)) {
    if (lua_type(L, -1) != LUA_TFUNCTION) continue;
    lua_pushvalue(L, -2);
    lua_pushvalue(L, -2);
    lua_rawset(L, -6);  // methods[name] = method
  }
  lua_pop(L, 1);                       // factory, methods
  lua_getfield(L, shared, "__index");  // factory, methods, index
  lua_call(L, 2, 1);                   // the class's __index
  lua_setfield(L, mt, "__index");
  lua_pushvalue(L, mt);
  lua_rawseti(L, metatables, ClassNumber(cls));
  lua_pushvalue(L, mt);
  lua_replace(L, shared);
  lua_settop(L, shared);
}

void PushClassMetatable(lua_State* L, const ClassInfo* cls) {
  PushRegistryEntry(L, &metatablesKey, &MakeTable);  // metatables
  lua_rawgeti(L, -1, ClassNumber(cls));              // metatables, mt?
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    MakeClassMetatable(L, cls, -1);
  }
  lua_remove(L, -2);
}

// Pushes the one userdata of an object (not a string or array) in this state, made
// when there is none; `cache` is the index of the state's object cache (absolute or an
// upvalue); `metatable`, when not 0, the index of the class's metatable.
void PushBoxed(lua_State* L, Object* o, const ClassInfo* cls, int cache, int metatable = 0) {
  // An object without a number has no userdata in any state.
  if (const uint32_t slot = o->BindingSlot()) {
    lua_rawgeti(L, cache, static_cast<int>(slot));  // ud?
    const KitBox* found = KitBoxAt(L, -1);
    if (found && found->object == o) return;
    lua_pop(L, 1);
  }
  auto* box = static_cast<KitBox*>(lua_newuserdata(L, sizeof(KitBox)));  // ud
  box->tag = &kKitBoxTag;
  box->object = o;
  box->cls = cls;
  if (metatable) {
    lua_pushvalue(L, metatable);  // ud, mt
  } else {
    PushClassMetatable(L, cls);  // ud, mt
  }
  lua_setmetatable(L, -2);  // ud
  kitBlocks.Insert(box);    // its __gc drops it
  const uint32_t slot = slots().Add(o);
  o->Retain();
  lua_pushvalue(L, -1);
  lua_rawseti(L, cache, static_cast<int>(slot));
}

void PushObject(lua_State* L, Object* o, int depth) {
  if (!o) {
    lua_pushnil(L);
    return;
  }
  const ClassInfo* cls = o->Class();
  if (cls == TString::StaticClass()) {
    const std::string& s = static_cast<TString*>(o)->text;
    lua_pushlstring(L, s.data(), s.size());
    return;
  }
  if (cls == ArrayObject::StaticClass()) {
    PushArray(L, static_cast<ArrayObject*>(o), depth);
    return;
  }
  PushRegistry(L, &cacheKey);           // cache
  PushBoxed(L, o, cls, lua_gettop(L));  // cache, ud
  lua_remove(L, -2);
}

bool IsKitObject(lua_State* L, int index) { return KitBoxAt(L, index) != nullptr; }

void RaiseTooDeep(lua_State* L, const char* fn, const Origin& origin) {
  if (origin.function && origin.argument > 0)
    KIT_ERROR(L, fn, "%s: argument %d is nested too deeply.", origin.function, origin.argument);
  if (origin.function) KIT_ERROR(L, fn, "Value for %s is nested too deeply.", origin.function);
  KIT_ERROR(L, fn, "Value at index (%d) is nested too deeply.", origin.index);
}

Object* ToObjectOrRaise(lua_State* L, int index, Ref<Object>* box, int depth, const char* fn, const Origin& origin) {
  if (KitBox* kit = KitBoxAt(L, index)) return kit->object;
  switch (lua_type(L, index)) {
    case LUA_TNONE: KIT_ERROR(L, fn, "Invalid index (%d)", index);
    case LUA_TNIL: return nullptr;
    case LUA_TSTRING: {
      size_t len;
      const char* s = lua_tolstring(L, index, &len);
      *box = New<TString>(std::string(s, len));
      return box->get();
    }
    case LUA_TTABLE: {
      Ref<ArrayObject> a = ToArray(L, index, depth, "lua_toquorarray", origin);
      *box = a;
      return a.get();
    }
    default: KIT_ERROR(L, fn, "Value at index (%d) is not an object.", index);
  }
}

Ref<ArrayObject> ToArray(lua_State* L, int index, int depth, const char* fn, const Origin& origin) {
  int t = lua_type(L, index);
  if (t == LUA_TNONE) KIT_ERROR(L, fn, "Invalid index (%d)", index);
  if (t == LUA_TNIL) return ArrayObject::Empty();
  if (t != LUA_TTABLE) KIT_ERROR(L, fn, "Value at index (%d) is not a table.", index);
  index = AbsIndex(L, index);
  if (depth >= kMaxNesting || !lua_checkstack(L, 4)) RaiseTooDeep(L, fn, origin);
  int n = static_cast<int>(lua_objlen(L, index));
  if (n == 0) return ArrayObject::Empty();
  lua_rawgeti(L, index, 1);
  int first = lua_type(L, -1);
  lua_pop(L, 1);
  char tag;
  switch (first) {
    case LUA_TBOOLEAN: tag = 'i'; break;
    case LUA_TNUMBER: tag = 'd'; break;
    case LUA_TSTRING: tag = '$'; break;
    case LUA_TTABLE: tag = ':'; break;
    case LUA_TUSERDATA: {
      lua_rawgeti(L, index, 1);
      bool object = IsKitObject(L, -1);
      lua_pop(L, 1);
      if (object) {
        tag = ':';
        break;
      }
      KIT_ERROR(L, fn, "Arrays of type %s are not unsupported", lua_typename(L, first));
    }
    default: KIT_ERROR(L, fn, "Arrays of type %s are not unsupported", lua_typename(L, first));
  }
  Ref<ArrayObject> a = New<ArrayObject>(tag, static_cast<size_t>(n));
  for (int i = 1; i <= n; ++i) {
    lua_rawgeti(L, index, i);
    switch (tag) {
      case 'i': a->ints[i - 1] = lua_toboolean(L, -1); break;
      case 'd': a->reals[i - 1] = lua_tonumber(L, -1); break;
      case '$': {
        const char* s = lua_tostring(L, -1);
        a->strings[i - 1] = s ? s : "";  // up to the first zero byte
        break;
      }
      default: {
        Ref<Object> keep;
        Object* o = ToObjectOrRaise(L, lua_gettop(L), &keep, depth + 1, "lua_toquorobject", origin);
        a->objects[i - 1] = o;
        break;
      }
    }
    lua_pop(L, 1);
  }
  return a;
}

// Metamethods and root methods -------------------------------------------------------

const char* kNotAField = "Index for object is not a valid field or method.";

// Pushes the entry for key (at index 2) in the class chain of o; false when none.
// With fieldsOnly, methods are passed over.
bool LookUp(lua_State* L, Object* o, bool fieldsOnly) {
  for (const ClassInfo* c = o->Class(); c; c = c->super) {
    lua_pushlightuserdata(L, const_cast<ClassInfo*>(c));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1)) {
      lua_pushvalue(L, 2);
      lua_rawget(L, -2);
      int t = lua_type(L, -1);
      if (t == LUA_TLIGHTUSERDATA || (!fieldsOnly && t == LUA_TFUNCTION)) {
        lua_remove(L, -2);
        return true;
      }
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
  }
  return false;
}

// The field entry at the top of the stack (popped): how to read and write the field.
const FieldAccess* Descriptor(lua_State* L) {
  const FieldAccess* access = static_cast<const FieldEntry*>(lua_touserdata(L, -1))->access;
  lua_pop(L, 1);
  return access;
}

// The kit userdata at index 1 with its object, raising the kit's errors for other values
// (a key that is no string is no name: that error first).
KitBox* Receiver(lua_State* L, const char* fn) {
  KitBox* box = KitBoxAt(L, 1);
  if (box && box->object) return box;
  if (lua_type(L, 2) != LUA_TSTRING || box) KIT_ERROR(L, fn, kNotAField);
  Ref<Object> keep;
  ToObjectOrRaise(L, 1, &keep, 0, "lua_toquorobject");
  KIT_ERROR(L, fn, kNotAField);  // nil, a string or a table has no fields
}

// Pushes what the name at index 2 stands for in the class of the userdata at index 1:
// one read in the class's flattened table (the metamethods' upvalue 1 holds them all).
// Only string names are in the tables.
void LookUpName(lua_State* L, const KitBox* box) {
  PushFlatTable(L, box->cls, lua_upvalueindex(1));
  lua_pushvalue(L, 2);
  lua_rawget(L, -2);
}

// The metamethods' upvalues 2 and 3: the state's cache of resolved names, and its
// method array (the methods the cache names, by index; each method also maps to its
// index there).
NameCache* Names(lua_State* L) { return static_cast<NameCache*>(lua_touserdata(L, lua_upvalueindex(2))); }
constexpr int kMethods = lua_upvalueindex(3);

// Remembers what the name resolved to; the method at the top of the stack stays there.
void RememberMethod(lua_State* L, const KitBox* box, const char* name) {
  lua_pushvalue(L, -1);
  lua_rawget(L, kMethods);
  int index = static_cast<int>(lua_tointeger(L, -1));
  lua_pop(L, 1);
  if (index == 0) {
    index = static_cast<int>(lua_objlen(L, kMethods)) + 1;
    lua_pushvalue(L, -1);
    lua_rawseti(L, kMethods, index);
    lua_pushvalue(L, -1);
    lua_pushinteger(L, index);
    lua_rawset(L, kMethods);
  }
  Names(L)->At(box->cls, name) = {box->cls, name, nullptr, index};
}

void RememberField(lua_State* L, const KitBox* box, const char* name, const FieldAccess* field) {
  Names(L)->At(box->cls, name) = {box->cls, name, field, 0};
}

[[gnu::noinline]] int IndexObjectByLookUp(lua_State* L, const char* name) {
  KitBox* box = Receiver(L, "lugi_index_object");
  LookUpName(L, box);
  const int t = lua_type(L, -1);
  if (t == LUA_TFUNCTION) {
    if (name) RememberMethod(L, box, name);
    return 1;
  }
  if (t != LUA_TLIGHTUSERDATA) KIT_ERROR(L, "lugi_index_object", kNotAField);
  const FieldAccess* f = Descriptor(L);
  if (name) RememberField(L, box, name, f);
  f->get(L, box->object);
  return 1;
}

// A name's characters when it can be in the cache: the key of a live kit object, as a
// string (a number turns into one in this frame's copy of the key, which is then no
// name any class holds, as it was not one before).
const char* CachedName(lua_State* L, const KitBox* box) {
  return box && box->object ? lua_tolstring(L, 2, nullptr) : nullptr;
}

int IndexObject(lua_State* L) {
  KitBox* box = KitBoxAt(L, 1);
  const char* name = CachedName(L, box);
  if (name) {
    if (const NameCache::Entry* e = Names(L)->Find(box->cls, name)) {
      if (e->field) {
        e->field->get(L, box->object);
      } else {
        lua_rawgeti(L, kMethods, e->method);
      }
      return 1;
    }
  }
  return IndexObjectByLookUp(L, name);
}

int NewIndexObjectByLookUp(lua_State* L, const char* name);

int NewIndexObject(lua_State* L) {
  KitBox* box = KitBoxAt(L, 1);
  const char* name = CachedName(L, box);
  if (name) {
    const NameCache::Entry* e = Names(L)->Find(box->cls, name);
    if (e && e->field) {
      e->field->set(L, box->object, 3);
      return 0;
    }
  }
  return NewIndexObjectByLookUp(L, name);
}

[[gnu::noinline]] int NewIndexObjectByLookUp(lua_State* L, const char* name) {
  KitBox* box = Receiver(L, "lugi_newindex_object");
  LookUpName(L, box);
  // A method found first may hide a field of an ancestor: only fields count here.
  const int t = lua_type(L, -1);
  const bool nearest = t == LUA_TLIGHTUSERDATA;
  if (!nearest) {
    lua_pop(L, 2);
    if (!LookUp(L, box->object, true)) KIT_ERROR(L, "lugi_newindex_object", kNotAField);
  }
  const FieldAccess* f = Descriptor(L);
  if (nearest && name) RememberField(L, box, name, f);
  f->set(L, box->object, 3);
  return 0;
}

int GcObject(lua_State* L) {
  // Only live kit blocks are in the set: anything else given to __gc is left alone.
  void* block = lua_touserdata(L, 1);
  if (kitBlocks.Erase(block)) {
    auto* box = static_cast<KitBox*>(block);
    Object* o = box->object;
    box->object = nullptr;
    // A script may still reach it (a finaliser of its own, or a call of __gc): its names
    // are then looked up by the shared __index, which knows a finalised object.
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_setmetatable(L, 1);
    slots().Remove(o);
    o->Release();
  }
  return 0;
}

int CompareOperands(lua_State* L) {
  Ref<Object> ka, kb;
  Object* a = ToObjectOrRaise(L, 1, &ka, 0, "lua_toquorobject");
  Object* b = ToObjectOrRaise(L, 2, &kb, 0, "lua_toquorobject");
  if (!a) return b ? -1 : 0;
  return a->Compare(b);
}

int EqObject(lua_State* L) {
  lua_pushboolean(L, CompareOperands(L) == 0);
  return 1;
}
int LtObject(lua_State* L) {
  lua_pushboolean(L, CompareOperands(L) < 0);
  return 1;
}
int LeObject(lua_State* L) {
  lua_pushboolean(L, CompareOperands(L) <= 0);
  return 1;
}

int ToStringObject(lua_State* L) {
  int n = lua_gettop(L);
  if (n == 0) KIT_ERROR(L, "p_lugi_tostring_object", "No instance for call to Object#ToString");
  if (n > 1) KIT_ERROR(L, "p_lugi_tostring_object", "Too many arguments (%d for 0) to Object#ToString", n - 1);
  Ref<Object> keep;
  Object* o = ToObjectOrRaise(L, 1, &keep, 0, "lua_toquorobject");
  if (!o) KIT_ERROR(L, "p_lugi_tostring_object", "No instance for call to Object#ToString");
  std::string s = o->ToString();
  lua_pushlstring(L, s.data(), s.size());
  return 1;
}

int CompareObject(lua_State* L) {
  int n = lua_gettop(L);
  if (n == 0) KIT_ERROR(L, "p_lugi_compare_object", "No instance for call to Object#Compare");
  if (n == 1) KIT_ERROR(L, "p_lugi_compare_object", "Too few arguments (%d for 1) for Object#Compare", 0);
  if (n > 2) KIT_ERROR(L, "p_lugi_compare_object", "Too many arguments (%d for 1) for Object#Compare", n - 1);
  Ref<Object> ka, kb;
  Object* a = ToObjectOrRaise(L, 1, &ka, 0, "lua_toquorobject");
  Object* b = ToObjectOrRaise(L, 2, &kb, 0, "lua_toquorobject");
  if (!a) KIT_ERROR(L, "p_lugi_compare_object", "No instance for call to Object#Compare");
  lua_pushinteger(L, a->Compare(b));
  return 1;
}

int SendMessageObject(lua_State* L) {
  int n = lua_gettop(L);
  if (n == 0) KIT_ERROR(L, "p_lugi_sendmessage_object", "No instance for call to Object#SendMessage");
  if (n == 1) KIT_ERROR(L, "p_lugi_sendmessage_object", "Too few arguments (%d for 1) for Object#SendMessage", 0);
  if (n > 3) KIT_ERROR(L, "p_lugi_sendmessage_object", "Too many arguments (%d for 2) for Object#SendMessage", n - 1);
  Ref<Object> ko, km, kc;
  Object* o = ToObjectOrRaise(L, 1, &ko, 0, "lua_toquorobject");
  Object* message = ToObjectOrRaise(L, 2, &km, 0, "lua_toquorobject");
  Object* context = n >= 3 ? ToObjectOrRaise(L, 3, &kc, 0, "lua_toquorobject") : nullptr;
  if (!o) KIT_ERROR(L, "p_lugi_sendmessage_object", "No instance for call to Object#SendMessage");
  Ref<Object> result = o->SendMessage(message, context);
  PushObject(L, result.get(), 0);
  return 1;
}

int NewObject(lua_State* L) {
  auto* cls = static_cast<const ClassInfo*>(lua_touserdata(L, lua_upvalueindex(1)));
  if (!cls || !cls->construct)
    KIT_ERROR(L, "p_lugi_new_object", "Class %s cannot be created.", cls ? cls->name : "?");
  Ref<Object> o = cls->construct();
  PushObject(L, o.get(), 0);
  return 1;
}

// A registered function: a closure whose upvalue 1 is the state's object cache, where
// its object results are found or entered, and whose upvalue 2 keeps the metatable of
// the class its results are declared as, once it has pushed one (PushResultObject).
void PushGlueFunction(lua_State* L, lua_CFunction fn) {
  PushRegistry(L, &cacheKey);
  lua_pushnil(L);
  lua_pushcclosure(L, fn, 2);
}

void SetFunctionField(lua_State* L, const char* name, lua_CFunction fn) {
  lua_pushcfunction(L, fn);
  lua_setfield(L, -2, name);
}

// What a state's registry holds for the kit, each made by the first p_lugi_init.

void MakeObjectCache(lua_State* L) {
  lua_createtable(L, 256, 0);  // userdata by object number
  lua_newtable(L);
  lua_pushliteral(L, "v");
  lua_setfield(L, -2, "__mode");
  lua_setmetatable(L, -2);
}

// The class table of Object: the methods every object answers.
void MakeRootClassTable(lua_State* L) {
  lua_newtable(L);
  SetFunctionField(L, "SendMessage", &script::Guarded<SendMessageObject>);
  SetFunctionField(L, "ToString", &script::Guarded<ToStringObject>);
  SetFunctionField(L, "Compare", &script::Guarded<CompareObject>);
}

void MakeSharedMetatable(lua_State* L) {
  lua_newtable(L);
  SetFunctionField(L, "__le", &script::Guarded<LeObject>);
  SetFunctionField(L, "__lt", &script::Guarded<LtObject>);
  SetFunctionField(L, "__eq", &script::Guarded<EqObject>);
  // The name lookups hold the state's flattened class tables, its name cache and its
  // method array.
  PushFlats(L);
  new (lua_newuserdata(L, sizeof(NameCache))) NameCache();
  lua_newtable(L);
  lua_pushvalue(L, -3);
  lua_pushvalue(L, -3);
  lua_pushvalue(L, -3);
  lua_pushcclosure(L, &script::Guarded<IndexObject>, 3);
  lua_setfield(L, -5, "__index");
  lua_pushcclosure(L, &script::Guarded<NewIndexObject>, 3);
  lua_setfield(L, -2, "__newindex");
  lua_pushvalue(L, -1);
  lua_pushcclosure(L, &GcObject, 1);
  lua_setfield(L, -2, "__gc");
}

void LoadClassIndexFactory(lua_State* L) {
  if (luaL_loadbuffer(L, kClassIndex, sizeof kClassIndex - 1, "=class index") != 0) lua_error(L);
}

// The registered globals, and the methods and fields in their class tables; a name
// registered before keeps its place.
void AddGlueEntries(lua_State* L) {
  std::set<std::string> globalsSet;
  for (const GlueInfo& e : glue().entries) {
    if (!e.cls) {
      // The first glue global wins, but replaces what the standard libraries defined.
      if (!globalsSet.insert(e.name).second) continue;
      PushGlueFunction(L, e.fn);
      lua_setfield(L, LUA_GLOBALSINDEX, e.name.c_str());
      continue;
    }
    PushRegistryEntry(L, e.cls, &MakeTable);
    lua_getfield(L, -1, e.name.c_str());  // raw enough: class tables have no metatable
    bool taken = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (!taken) {
      if (e.field) {
        lua_pushlightuserdata(L, const_cast<FieldEntry*>(e.field));
      } else {
        PushGlueFunction(L, e.fn);
      }
      lua_setfield(L, -2, e.name.c_str());
    }
    lua_pop(L, 1);
  }
}

bool KnownFieldType(int typeCode) {
  switch (typeCode & ~kFieldBoolFlag) {
    case kFieldByte:
    case kFieldShort:
    case kFieldInt:
    case kFieldFloat:
    case kFieldLong:
    case kFieldDouble:
    case kFieldString:
    case kFieldObject:
    case kFieldArray: return true;
    default: return false;
  }
}

}  // namespace

void KitError(lua_State* L, int line, const char* function, const char* format, ...) {
  luaL_where(L, 1);
  lua_pushfstring(L, "kit.cpp:%d@%s: ", line, function);
  va_list args;
  va_start(args, format);
  lua_pushvfstring(L, format, args);
  va_end(args);
  lua_concat(L, 3);
  lua_error(L);
  __builtin_unreachable();
}

void lugi_register_method(lua_CFunction fn, const std::string& name, const ClassInfo* cls) {
  Glue& g = glue();
  if (!g.methods.emplace(cls, name, fn).second) return;
  g.entries.push_back({name, cls, fn, nullptr});
}

void lugi_register_field(const FieldAccess* field, int typeCode, const std::string& name, const ClassInfo* cls) {
  if (!cls) RuntimeError("Cannot pass Null QRClass for field.");
  if (!KnownFieldType(typeCode))
    RuntimeError("Unknown type code " + std::to_string(typeCode) + " for field " + cls->name + "." + name + ".");
  Glue& g = glue();
  if (!g.fields.emplace(cls, name, field, typeCode).second) return;
  g.fieldEntries.push_back({field});
  g.entries.push_back({name, cls, nullptr, &g.fieldEntries.back()});
}

size_t GlueInfoCount() { return glue().entries.size(); }

void p_lugi_init(lua_State* L) {
  lua_checkstack(L, 8);
  PushRegistryEntry(L, &cacheKey, &MakeObjectCache);
  PushRegistryEntry(L, Object::StaticClass(), &MakeRootClassTable);
  lua_pop(L, 2);
  AddGlueEntries(L);
  PushRegistryEntry(L, &metatableKey, &MakeSharedMetatable);
  PushRegistryEntry(L, &classIndexKey, &LoadClassIndexFactory);
  lua_pop(L, 2);
}

void lua_pushquorobject(lua_State* L, Object* object) { PushObject(L, object, 0); }

void PushResultObject(lua_State* L, Object* object, const ClassInfo* declared) {
  if (!object) {
    lua_pushnil(L);
    return;
  }
  constexpr int cache = lua_upvalueindex(1), metatable = lua_upvalueindex(2);
  const ClassInfo* cls = object->Class();
  // Most results are of the declared class, whose metatable the function keeps once it
  // has made one (only this function's results are stored there).
  if (cls == declared && lua_istable(L, metatable)) {
    PushBoxed(L, object, cls, cache, metatable);
    return;
  }
  // Strings and arrays become Lua values; a function pushed without the kit has no cache.
  if (cls == TString::StaticClass() || cls == ArrayObject::StaticClass() || !lua_istable(L, cache)) {
    PushObject(L, object, 0);
    return;
  }
  PushBoxed(L, object, cls, cache);
  if (cls == declared) {
    PushClassMetatable(L, cls);
    lua_replace(L, metatable);
  }
}
void lua_pushquorarray(lua_State* L, ArrayObject* array) { PushArray(L, array, 0); }

Ref<Object> lua_toquorobject(lua_State* L, int index) {
  Ref<Object> box;
  Object* o = ToObjectOrRaise(L, index, &box, 0, "lua_toquorobject");
  return box ? box : Ref<Object>(o);
}

Object* ReadObject(lua_State* L, int index, Ref<Object>* box, const char* function, int argument) {
  return ToObjectOrRaise(L, index, box, 0, "lua_toquorobject", Origin{index, function, argument});
}

Ref<ArrayObject> lua_toquorarray(lua_State* L, int index) {
  return ToArray(L, index, 0, "lua_toquorarray", Origin{index});
}

Ref<ArrayObject> ReadArray(lua_State* L, int index, const char* function, int argument) {
  return ToArray(L, index, 0, "lua_toquorarray", Origin{index, function, argument});
}

int lugi_is_object(lua_State* L, int index) { return IsKitObject(L, index) ? 1 : 0; }

Object* ObjectAt(lua_State* L, int index) {
  KitBox* box = KitBoxAt(L, index);
  return box ? box->object : nullptr;
}

int p_lugi_new_object(lua_State* L) { return script::Guarded<NewObject>(L); }

void DefineConstructor(lua_State* L, const ClassInfo* cls, lua_CFunction constructor) {
  lua_pushlightuserdata(L, const_cast<ClassInfo*>(cls));
  lua_pushcclosure(L, constructor, 1);
  std::string name = "New" + cls->scriptName;
  lua_setfield(L, LUA_GLOBALSINDEX, name.c_str());
}

// Hand-over ----------------------------------------------------------------------------

LuGIInitFunction* LuGIInitFunction::PreInit(PreInitCallback cb) {
  pre_ = cb;
  glue().pre.emplace_back(this);
  return this;
}

LuGIInitFunction* LuGIInitFunction::PostInit(PostInitCallback cb) {
  post_ = cb;
  glue().post.emplace_back(this);
  return this;
}

int LuGIInitFunction::Pre(lua_State* L, RegisterFieldFn field, RegisterMethodFn method) {
  if (pre_) pre_(L, field, method);
  return 0;
}

int LuGIInitFunction::Post(lua_State* L, lua_CFunction constructor) {
  if (post_) post_(L, constructor);
  return 0;
}

int RunLuGIPreInits(lua_State* L) {
  for (const auto& f : glue().pre) f->Pre(L, &lugi_register_field, &lugi_register_method);
  return 0;
}

int RunLuGIPostInits(lua_State* L) {
  for (const auto& f : glue().post) f->Post(L, &p_lugi_new_object);
  return 0;
}

int InitLuGI(lua_State* L) {
  RunLuGIPreInits(L);
  p_lugi_init(L);
  RunLuGIPostInits(L);
  return 0;
}

// Kept last, so that the kit's error positions above stay where its users' pages quote them.
KitBox* FinalisedBoxAt(lua_State* L, int index) {
  // A light userdata has no length, a full one of another size is no box, and only the
  // kit writes the tag.
  if (lua_objlen(L, index) != sizeof(KitBox)) return nullptr;
  auto* box = static_cast<KitBox*>(lua_touserdata(L, index));
  return box->tag == &kKitBoxTag ? box : nullptr;
}

}  // namespace gh
