#include "script/kit.h"

#include <cstdarg>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "platform/string_object.h"
#include "script/barrier.h"

namespace gh {

namespace {

// Registry keys: the addresses of two private words.
char cacheKey;
char metatableKey;
char flatKey;  // per class: every name its chain answers, the nearest class first

// Nested tables deeper than this are refused: a cyclic table would recurse for ever.
constexpr int kMaxNesting = 64;

// The userdata block: the object and the address of the metatable it was made with,
// so that a foreign userdata given our metatable is never taken for an object.
struct Box {
  Object* object;
  const void* metatable;
};

struct GlueInfo {
  int kind;  // 0 field, 1 method or global
  std::string name;
  const ClassInfo* cls;
  lua_CFunction fn;
  const FieldAccess* field;
  int typeCode;
};

struct Glue {
  std::vector<GlueInfo> entries;  // oldest first
  std::set<std::tuple<const ClassInfo*, std::string, lua_CFunction>> methods;
  std::set<std::tuple<const ClassInfo*, std::string, const FieldAccess*, int>> fields;
  std::vector<const FieldAccess*> accessors;  // a field descriptor holds an index here
  std::map<const FieldAccess*, int> accessorIndex;
  std::vector<Ref<LuGIInitFunction>> pre, post;
};

Glue& glue() {
  static Glue* g = new Glue();  // process lifetime; states may close at exit
  return *g;
}

void PushRegistry(lua_State* L, const void* key) {
  lua_pushlightuserdata(L, const_cast<void*>(key));
  lua_rawget(L, LUA_REGISTRYINDEX);
}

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
Object* ToObjectOrRaise(lua_State* L, int index, Ref<Object>* box, int depth, const char* fn,
                        const Origin& origin);
Object* ToObjectOrRaise(lua_State* L, int index, Ref<Object>* box, int depth, const char* fn) {
  return ToObjectOrRaise(L, index, box, depth, fn, Origin{index});
}
Ref<ArrayObject> ToArray(lua_State* L, int index, int depth, const char* fn, const Origin& origin);
void PushObject(lua_State* L, Object* o, int depth);

void PushArray(lua_State* L, ArrayObject* a, int depth) {
  if (!a || a->Length() == 0) {
    if (a && a->dimensions.size() > 1) KIT_ERROR(L, "lua_pushquorarray", "UNSUPPORTED: Attempt to push multidimension array");
    lua_newtable(L);
    return;
  }
  if (a->dimensions.size() > 1) KIT_ERROR(L, "lua_pushquorarray", "UNSUPPORTED: Attempt to push multidimension array");
  if (depth >= kMaxNesting || !lua_checkstack(L, 4)) KIT_ERROR(L, "lua_pushquorarray", "Array is nested too deeply.");
  int n = static_cast<int>(a->Length());
  lua_createtable(L, n, 0);
  for (int i = 0; i < n; ++i) {
    switch (a->tag) {
      case 'b': lua_pushinteger(L, static_cast<lua_Integer>(static_cast<uint8_t>(a->ints[i]))); break;
      case 's': lua_pushinteger(L, static_cast<lua_Integer>(static_cast<uint16_t>(a->ints[i]))); break;
      case 'i': case 'l': lua_pushinteger(L, static_cast<lua_Integer>(static_cast<int32_t>(a->ints[i]))); break;
      case 'f': case 'd': lua_pushnumber(L, a->reals[i]); break;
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
// the root table's last. Every object userdata carries its class's table as its
// environment, which __index reads in one step.
void PushFlatTable(lua_State* L, const ClassInfo* cls) {
  PushRegistry(L, &flatKey);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushlightuserdata(L, &flatKey);
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
  }
  lua_pushlightuserdata(L, const_cast<ClassInfo*>(cls));
  lua_rawget(L, -2);  // flats, flat?
  if (lua_istable(L, -1)) {
    lua_remove(L, -2);
    return;
  }
  lua_pop(L, 1);
  lua_newtable(L);  // flats, flat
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
  lua_pushlightuserdata(L, const_cast<ClassInfo*>(cls));
  lua_pushvalue(L, -2);
  lua_rawset(L, -4);  // flats, flat
  lua_remove(L, -2);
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
  PushRegistry(L, &cacheKey);                 // cache
  lua_pushlightuserdata(L, o);
  lua_rawget(L, -2);                          // cache, ud?
  if (!lua_isnil(L, -1)) {
    lua_remove(L, -2);
    return;
  }
  lua_pop(L, 1);                              // cache
  auto* box = static_cast<Box*>(lua_newuserdata(L, sizeof(Box)));  // cache, ud
  box->object = o;
  PushRegistry(L, &metatableKey);             // cache, ud, mt
  box->metatable = lua_topointer(L, -1);
  lua_setmetatable(L, -2);                    // cache, ud
  PushFlatTable(L, o->Class());
  lua_setfenv(L, -2);
  o->Retain();
  lua_pushlightuserdata(L, o);
  lua_pushvalue(L, -2);
  lua_rawset(L, -4);                          // cache, ud
  lua_remove(L, -2);
}

Box* BoxAt(lua_State* L, int index) {
  if (lua_type(L, index) != LUA_TUSERDATA || lua_objlen(L, index) != sizeof(Box)) return nullptr;
  if (!lua_getmetatable(L, index)) return nullptr;
  const void* mt = lua_topointer(L, -1);
  lua_pop(L, 1);
  auto* box = static_cast<Box*>(lua_touserdata(L, index));
  return box->metatable == mt ? box : nullptr;
}

// Userdata cannot move between states, and only the kit writes a box whose recorded
// metatable is its own: that check is enough.
bool IsKitObject(lua_State* L, int index) { return BoxAt(L, index) != nullptr; }

void RaiseTooDeep(lua_State* L, const char* fn, const Origin& origin) {
  if (origin.function && origin.argument > 0)
    KIT_ERROR(L, fn, "%s: argument %d is nested too deeply.", origin.function, origin.argument);
  if (origin.function) KIT_ERROR(L, fn, "Value for %s is nested too deeply.", origin.function);
  KIT_ERROR(L, fn, "Value at index (%d) is nested too deeply.", origin.index);
}

Object* ToObjectOrRaise(lua_State* L, int index, Ref<Object>* box, int depth, const char* fn,
                        const Origin& origin) {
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
    case LUA_TUSERDATA:
      if (IsKitObject(L, index)) return static_cast<Box*>(lua_touserdata(L, index))->object;
      [[fallthrough]];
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
      if (t == LUA_TNUMBER || (!fieldsOnly && t == LUA_TFUNCTION)) {
        lua_remove(L, -2);
        return true;
      }
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
  }
  return false;
}

const FieldAccess* Descriptor(lua_State* L, const char* fn) {
  auto d = static_cast<long long>(lua_tonumber(L, -1));
  lua_pop(L, 1);
  int type = static_cast<int>(d & 0x7FFF);
  size_t index = static_cast<size_t>(d >> 16);
  switch (type) {
    case kFieldByte: case kFieldShort: case kFieldInt: case kFieldFloat: case kFieldLong:
    case kFieldDouble: case kFieldString: case kFieldObject: case kFieldArray: break;
    default: KIT_ERROR(L, fn, "Unrecognized field type (%d).", static_cast<int>(d & 0xFFFF));
  }
  if (index >= glue().accessors.size()) KIT_ERROR(L, fn, "Unrecognized field type (%d).", static_cast<int>(d & 0xFFFF));
  return glue().accessors[index];
}

// The object of a kit userdata at index 1, raising the kit's errors for other values.
Object* Receiver(lua_State* L, const char* fn) {
  if (Box* box = BoxAt(L, 1)) {
    if (!box->object) KIT_ERROR(L, fn, kNotAField);
    return box->object;
  }
  Ref<Object> keep;
  ToObjectOrRaise(L, 1, &keep, 0, "lua_toquorobject");
  KIT_ERROR(L, fn, kNotAField);  // nil, a string or a table has no fields
}

int IndexObject(lua_State* L) {
  if (lua_type(L, 2) != LUA_TSTRING) KIT_ERROR(L, "lugi_index_object", kNotAField);
  Object* o = Receiver(L, "lugi_index_object");
  lua_getfenv(L, 1);
  lua_pushvalue(L, 2);
  lua_rawget(L, -2);
  int t = lua_type(L, -1);
  if (t == LUA_TFUNCTION) return 1;
  if (t != LUA_TNUMBER) KIT_ERROR(L, "lugi_index_object", kNotAField);
  const FieldAccess* f = Descriptor(L, "lugi_index_object");
  f->get(L, o);
  return 1;
}

int NewIndexObject(lua_State* L) {
  if (lua_type(L, 2) != LUA_TSTRING) KIT_ERROR(L, "lugi_newindex_object", kNotAField);
  Object* o = Receiver(L, "lugi_newindex_object");
  lua_getfenv(L, 1);
  lua_pushvalue(L, 2);
  lua_rawget(L, -2);
  // A method found first may hide a field of an ancestor: only fields count here.
  if (lua_type(L, -1) != LUA_TNUMBER) {
    lua_pop(L, 2);
    if (!LookUp(L, o, true)) KIT_ERROR(L, "lugi_newindex_object", kNotAField);
  }
  const FieldAccess* f = Descriptor(L, "lugi_newindex_object");
  f->set(L, o, 3);
  return 0;
}

int GcObject(lua_State* L) {
  // A foreign userdata given the kit's metatable by a script is left alone.
  Box* box = BoxAt(L, 1);
  if (box && box->object) {
    Object* o = box->object;
    box->object = nullptr;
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

int EqObject(lua_State* L) { lua_pushboolean(L, CompareOperands(L) == 0); return 1; }
int LtObject(lua_State* L) { lua_pushboolean(L, CompareOperands(L) < 0); return 1; }
int LeObject(lua_State* L) { lua_pushboolean(L, CompareOperands(L) <= 0); return 1; }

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
  if (!cls || !cls->construct) KIT_ERROR(L, "p_lugi_new_object", "Class %s cannot be created.", cls ? cls->name : "?");
  Ref<Object> o = cls->construct();
  PushObject(L, o.get(), 0);
  return 1;
}

void SetFunctionField(lua_State* L, const char* name, lua_CFunction fn) {
  lua_pushcfunction(L, fn);
  lua_setfield(L, -2, name);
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
  g.entries.push_back({1, name, cls, fn, nullptr, 0});
}

void lugi_register_field(const FieldAccess* field, int typeCode, const std::string& name,
                         const ClassInfo* cls) {
  if (!cls) RuntimeError("Cannot pass Null QRClass for field.");
  Glue& g = glue();
  if (!g.fields.emplace(cls, name, field, typeCode).second) return;
  if (!g.accessorIndex.count(field)) {
    g.accessorIndex[field] = static_cast<int>(g.accessors.size());
    g.accessors.push_back(field);
  }
  g.entries.push_back({0, name, cls, nullptr, field, typeCode});
}

size_t GlueInfoCount() { return glue().entries.size(); }

void p_lugi_init(lua_State* L) {
  lua_checkstack(L, 8);
  PushRegistry(L, &cacheKey);
  bool haveCache = lua_istable(L, -1);
  lua_pop(L, 1);
  if (!haveCache) {
    lua_pushlightuserdata(L, &cacheKey);
    lua_newtable(L);
    lua_newtable(L);
    lua_pushliteral(L, "v");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
  }
  PushRegistry(L, Object::StaticClass());
  bool haveRoot = lua_istable(L, -1);
  lua_pop(L, 1);
  if (!haveRoot) {
    lua_pushlightuserdata(L, const_cast<ClassInfo*>(Object::StaticClass()));
    lua_newtable(L);
    SetFunctionField(L, "SendMessage", &script::Guarded<SendMessageObject>);
    SetFunctionField(L, "ToString", &script::Guarded<ToStringObject>);
    SetFunctionField(L, "Compare", &script::Guarded<CompareObject>);
    lua_rawset(L, LUA_REGISTRYINDEX);
  }

  std::set<std::string> globalsSet;
  for (const GlueInfo& e : glue().entries) {
    if (!e.cls) {
      // The first glue global wins, but replaces what the standard libraries defined.
      if (!globalsSet.insert(e.name).second) continue;
      lua_pushcfunction(L, e.fn);
      lua_setfield(L, LUA_GLOBALSINDEX, e.name.c_str());
      continue;
    }
    PushRegistry(L, e.cls);
    if (!lua_istable(L, -1)) {
      lua_pop(L, 1);
      lua_newtable(L);
      lua_pushlightuserdata(L, const_cast<ClassInfo*>(e.cls));
      lua_pushvalue(L, -2);
      lua_rawset(L, LUA_REGISTRYINDEX);
    }
    lua_getfield(L, -1, e.name.c_str());  // raw enough: class tables have no metatable
    bool taken = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (!taken) {
      if (e.kind == 1) {
        lua_pushcfunction(L, e.fn);
      } else {
        long long d = (static_cast<long long>(glue().accessorIndex[e.field]) << 16) | (e.typeCode & 0xFFFF);
        lua_pushnumber(L, static_cast<lua_Number>(d));
      }
      lua_setfield(L, -2, e.name.c_str());
    }
    lua_pop(L, 1);
  }

  PushRegistry(L, &metatableKey);
  bool haveMeta = lua_istable(L, -1);
  lua_pop(L, 1);
  if (!haveMeta) {
    lua_pushlightuserdata(L, &metatableKey);
    lua_newtable(L);
    SetFunctionField(L, "__le", &script::Guarded<LeObject>);
    SetFunctionField(L, "__lt", &script::Guarded<LtObject>);
    SetFunctionField(L, "__eq", &script::Guarded<EqObject>);
    SetFunctionField(L, "__index", &script::Guarded<IndexObject>);
    SetFunctionField(L, "__newindex", &script::Guarded<NewIndexObject>);
    SetFunctionField(L, "__gc", &GcObject);
    lua_rawset(L, LUA_REGISTRYINDEX);
  }
}

void lua_pushquorobject(lua_State* L, Object* object) { PushObject(L, object, 0); }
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
  return IsKitObject(L, index) ? static_cast<Box*>(lua_touserdata(L, index))->object : nullptr;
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
  glue().pre.push_back(Ref<LuGIInitFunction>(this));
  return this;
}

LuGIInitFunction* LuGIInitFunction::PostInit(PostInitCallback cb) {
  post_ = cb;
  glue().post.push_back(Ref<LuGIInitFunction>(this));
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

}  // namespace gh
