#pragma once
// The pieces the generated wrappers are made of (script/generate.py writes one small
// function per command and method). A wrapper reads its arguments by the rule below,
// calls exactly one engine function or member, and pushes exactly one result.
//
// Which parameters are read depends only on n (declared parameters) and g (given
// arguments): n = 1 reads the one when given; n >= 2 reads the given ones when
// 1 <= g <= n (methods, counting self) or g <= n-1 (commands), and otherwise all n.
// Every case comes to the same: a parameter is read exactly when its argument is given,
// and extra arguments are ignored. So a command called with nothing reads nothing:
// every parameter is its zero value (CreateSphere() is CreateSphere(0, nil)). The
// readers below apply it by position, without counting: an absent number or string
// reads as its zero value anyway, and an absent object, array or any-object is nil,
// the empty array or Null.
//
// The C++ side may vary: parameters may be taken by value or const reference, objects
// as T* or Ref<T>; results may be int-like, float or double, std::string or const
// char*, T* or Ref<T>, or void (pushed as 0).
#include <array>
#include <iterator>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/array_object.h"
#include "platform/object.h"
#include "platform/string_object.h"
#include "script/barrier.h"
#include "script/kit.h"
#include "script/lua_convert.h"

namespace gh::script {

// Readers of the parameter at stack position pos (its zero value when absent).
inline int ArgInt(lua_State* L, int pos) { return LuaToInt(L, pos); }
inline float ArgFloat(lua_State* L, int pos) { return LuaToFloat(L, pos); }
inline double ArgDouble(lua_State* L, int pos) { return LuaToDouble(L, pos); }
inline std::string ArgString(lua_State* L, int pos) { return LuaToString(L, pos); }

// Any object: strings and tables arrive boxed (kept alive by box). function and param
// name the argument in errors.
inline Object* ArgAny(lua_State* L, int pos, Ref<Object>* box, const char* function = nullptr, int param = 0) {
  if (KitBox* kit = KitBoxAt(L, pos)) return kit->object;
  return lua_isnone(L, pos) ? nullptr : ReadObject(L, pos, box, function, param);
}

[[noreturn]] void RaiseNullArgument(lua_State* L, const char* function, int param, const char* cls);
[[noreturn]] void RaiseNoInstance(lua_State* L, const char* function);
[[noreturn]] int RaiseNotImplemented(lua_State* L, const char* what);

// An object of class T (or derived), or nullptr for nil or an absent argument, which
// only a parameter that is not required takes. Anything else is a script error naming
// the function and the parameter: an object of another class is refused even where nil
// is allowed, as taking it for nil would quietly do something else.
template <class T>
[[gnu::noinline]] T* ArgObjectByRules(lua_State* L, int pos, bool required, const char* function, int param,
                                      const char* cls) {
  Ref<Object> box;
  Object* value = lua_isnone(L, pos) ? nullptr : ReadObject(L, pos, &box, function, param);
  T* o = DownCast<T>(value);
  if (!o && (required || value)) RaiseNullArgument(L, function, param, cls);
  return o;
}
template <class T>
inline T* ArgObject(lua_State* L, int pos, bool required, const char* function, int param, const char* cls) {
  // The common case first, inline: a live kit object of the class.
  // clang-format off
  if (T* o = KitObjectAt<T>(L, pos)) [[likely]] return o;
  // clang-format on
  return ArgObjectByRules<T>(L, pos, required, function, param, cls);
}

// The receiver of a method: position 1 downcast to the declaring class.
template <class T>
[[gnu::noinline]] T* ArgSelfByRules(lua_State* L, const char* function) {
  Ref<Object> box;
  T* self = DownCast<T>(ReadObject(L, 1, &box));
  if (!self) RaiseNoInstance(L, function);
  return self;
}
template <class T>
inline T* ArgSelf(lua_State* L, const char* function) {
  // clang-format off
  if (T* self = KitObjectAt<T>(L, 1)) [[likely]] return self;
  // clang-format on
  return ArgSelfByRules<T>(L, function);
}

// An array parameter: the kit's table reader, accepted only with the element kind
// wanted ('i' int, 'd' double, '$' string, ':' object); otherwise the empty array.
Ref<ArrayObject> ArgArray(lua_State* L, int pos, char kind, const char* function = nullptr, int param = 0);

// Array parameters reach C++ as std::vector of the element type.
std::vector<int> ToIntVector(ArrayObject* a);
std::vector<float> ToFloatVector(ArrayObject* a);
std::vector<double> ToDoubleVector(ArrayObject* a);
std::vector<std::string> ToStringVector(ArrayObject* a);
template <class T>
std::vector<T*> ToObjectVector(ArrayObject* a) {
  std::vector<T*> out;
  if (a->IsObjectArray())
    for (const auto& o : a->objects) out.push_back(DownCast<T>(o.get()));
  return out;
}

// Results ----------------------------------------------------------------------------

// clang-format off
template <class T> struct IsRef : std::false_type {};
template <class T> struct IsRef<Ref<T>> : std::true_type {};

template <class R>
void PushInt(lua_State* L, const R& r) {
  static_assert(std::is_arithmetic_v<R> || std::is_enum_v<R>, "an int result must be a number");
  lua_pushinteger(L, static_cast<int32_t>(static_cast<int64_t>(r)));
}
template <class R>
void PushFloat(lua_State* L, const R& r) {
  static_assert(std::is_arithmetic_v<R>, "a float result must be a number");
  lua_pushnumber(L, static_cast<double>(static_cast<float>(r)));
}
inline void PushString(lua_State* L, const std::string& s) { PushEngineString(L, s); }
inline void PushString(lua_State* L, const char* s) { lua_pushstring(L, s ? s : ""); }
// An object result, of the class Declared (void: any object).
template <class Declared, class R>
void PushObjectResult(lua_State* L, const R& r) {
  const ClassInfo* declared = nullptr;
  if constexpr (!std::is_void_v<Declared>) declared = ClassOf<Declared>();
  if constexpr (IsRef<R>::value) {
    PushResultObject(L, r.get(), declared);
  } else {
    static_assert(std::is_pointer_v<R>, "an object result must be T* or Ref<T>");
    PushResultObject(L, r, declared);
  }
}

enum class Result { Int, Float, String, Object };

// Calls f and pushes its result by the declared kind (an object result of the class
// Declared); a void call pushes 0.
template <Result K, class Declared = void, class F>
int CallAndPush(lua_State* L, F&& f) {
  using R = std::decay_t<decltype(f())>;
  if constexpr (std::is_void_v<R>) {
    f();
    lua_pushinteger(L, 0);
  } else if constexpr (K == Result::Int) {
    PushInt(L, f());
  } else if constexpr (K == Result::Float) {
    PushFloat(L, f());
  } else if constexpr (K == Result::String) {
    PushString(L, f());
  } else {
    PushObjectResult<Declared>(L, f());
  }
  return 1;
}

// Fields -----------------------------------------------------------------------------

template <class M> struct MemberOf;
template <class C, class V> struct MemberOf<V C::*> { using Class = C; using Value = V; };

// Array fields: std::vector<E> (any length), std::array<E, N> or E[N] (exactly N).
template <class T> struct ElementOf { using type = void; static constexpr bool fixed = false; };
template <class E, class A> struct ElementOf<std::vector<E, A>> { using type = E; static constexpr bool fixed = false; };
template <class E, size_t N> struct ElementOf<std::array<E, N>> { using type = E; static constexpr bool fixed = true; };
template <class E, size_t N> struct ElementOf<E[N]> { using type = E; static constexpr bool fixed = true; };

void PushFieldArray(lua_State* L, ArrayObject* a);
[[noreturn]] void RaiseFieldType(lua_State* L, const char* field, const char* expected);
[[noreturn]] void RaiseFieldNil(lua_State* L, const char* field, const char* expected);
[[noreturn]] void RaiseMultidimensional(lua_State* L);
[[noreturn]] void RaiseFieldLength(lua_State* L, const char* field, size_t length);
// Reads an array value for a field write; raises unless its elements suit `kind`.
Ref<ArrayObject> FieldArrayValue(lua_State* L, int index, char kind, const char* field);

template <class E> constexpr char ElementKind() {
  if constexpr (std::is_same_v<E, std::string>) return '$';
  else if constexpr (std::is_integral_v<E>) return 'i';
  else if constexpr (std::is_floating_point_v<E>) return 'd';
  else return ':';
}

template <class T> struct RefTarget { using type = void; };
template <class T> struct RefTarget<Ref<T>> { using type = T; };
template <class T> struct RefTarget<T*> { using type = T; };

// Field access through a pointer to member: int-like, float/double, std::string,
// Ref<T> and T* (objects), std::vector<E> (arrays). A write goes to Set, or, as the
// bound list says, to SetNonNull, SetVia or ReadOnlySet.
template <auto Member>
struct FieldOf {
  using Info = MemberOf<decltype(Member)>;
  using C = typename Info::Class;
  using V = typename Info::Value;

  // A class whose fields are made when read (an entity's deferred local values) says so.
  static void BeforeAccess(Object* o) {
    if constexpr (requires(C& c) { c.FieldsRead(); }) static_cast<C*>(o)->FieldsRead();
  }

  static void Get(lua_State* L, Object* o) {
    BeforeAccess(o);
    const V& v = static_cast<C*>(o)->*Member;
    if constexpr (std::is_same_v<V, bool>) lua_pushinteger(L, v ? 1 : 0);
    else if constexpr (std::is_integral_v<V> || std::is_enum_v<V>) lua_pushinteger(L, static_cast<int32_t>(v));
    else if constexpr (std::is_floating_point_v<V>) lua_pushnumber(L, static_cast<double>(v));
    else if constexpr (std::is_same_v<V, std::string>) lua_pushlstring(L, v.data(), v.size());
    else if constexpr (IsRef<V>::value) lua_pushquorobject(L, v.get());
    else if constexpr (std::is_pointer_v<V>) lua_pushquorobject(L, v);
    else {
      using E = typename ElementOf<V>::type;
      static_assert(!std::is_void_v<E>, "unsupported field type");
      const size_t n = std::size(v);
      Ref<ArrayObject> a = New<ArrayObject>(ElementKind<E>(), n);
      for (size_t i = 0; i < n; ++i) {
        if constexpr (ElementKind<E>() == '$') a->strings[i] = v[i];
        else if constexpr (ElementKind<E>() == 'i') a->ints[i] = static_cast<int64_t>(v[i]);
        else if constexpr (ElementKind<E>() == 'd') a->reals[i] = static_cast<double>(v[i]);
        else if constexpr (IsRef<E>::value) a->objects[i] = v[i];
        else a->objects[i] = Ref<Object>(v[i]);
      }
      PushFieldArray(L, a.get());
    }
  }

  static constexpr bool kScalar = std::is_arithmetic_v<V> || std::is_enum_v<V> ||
                                   std::is_same_v<V, std::string> || IsRef<V>::value || std::is_pointer_v<V>;

  // The value a write gives a field that is not an array, read and checked as the
  // field's type: a bool, an integer, a float, a string, or T* for an object field. An
  // object field takes objects of its declared class (Declared, from the declaration
  // table), which may be narrower than the C++ type of a field that a lower layer holds
  // as a plain object; a wrong class raises a kit error.
  template <const char* Name, class Declared = void>
  static auto ReadScalar(lua_State* L, int index) {
    if constexpr (std::is_same_v<V, bool>) return LuaToInt(L, index) != 0;
    else if constexpr (std::is_integral_v<V> || std::is_enum_v<V>) return static_cast<V>(LuaToInt(L, index));
    else if constexpr (std::is_floating_point_v<V>) return static_cast<V>(static_cast<float>(lua_tonumber(L, index)));
    else if constexpr (std::is_same_v<V, std::string>) return std::string(LuaToString(L, index).c_str());
    else {
      using T = std::conditional_t<std::is_void_v<Declared>, typename RefTarget<V>::type, Declared>;
      static_assert(IsRef<V>::value, "object fields written from scripts must be Ref<T>");
      Ref<Object> box;
      Object* value = ReadObject(L, index, &box, Name);
      T* typed = DownCast<T>(value);
      if (value && !typed) RaiseFieldType(L, Name, T::StaticClass()->scriptName.c_str());
      return typed;
    }
  }

  // Writes check the value first, so a refused value leaves the field unchanged.
  template <const char* Name, class Declared = void>
  static void Set(lua_State* L, Object* o, int index) {
    BeforeAccess(o);  // a write lands on current values, and nothing made later overwrites it
    V& field = static_cast<C*>(o)->*Member;
    if constexpr (kScalar) {
      field = ReadScalar<Name, Declared>(L, index);
    } else {
      using E = typename ElementOf<V>::type;
      static_assert(!std::is_void_v<E>, "unsupported field type");
      Ref<ArrayObject> a = FieldArrayValue(L, index, ElementKind<E>(), Name);
      const size_t n = a->Length();
      std::vector<E> out;
      out.reserve(n);
      for (size_t i = 0; i < n; ++i) {
        if constexpr (ElementKind<E>() == '$') out.push_back(a->strings[i]);
        else if constexpr (ElementKind<E>() == 'i') out.push_back(static_cast<E>(a->ints[i]));
        else if constexpr (ElementKind<E>() == 'd') out.push_back(static_cast<E>(a->reals[i]));
        else {
          using T = typename RefTarget<E>::type;
          static_assert(IsRef<E>::value, "object array fields written from scripts must hold Ref<T>");
          T* typed = DownCast<T>(a->objects[i].get());
          if (a->objects[i] && !typed) RaiseFieldType(L, Name, T::StaticClass()->scriptName.c_str());
          out.push_back(E(typed));
        }
      }
      if constexpr (ElementOf<V>::fixed) {
        if (n != std::size(field)) RaiseFieldLength(L, Name, std::size(field));
        for (size_t i = 0; i < n; ++i) field[i] = std::move(out[i]);
      } else {
        field = std::move(out);
      }
    }
    // A class that must know of script writes (a box someone watches) says so.
    if constexpr (requires(C& c) { c.FieldsWritten(); }) static_cast<C*>(o)->FieldsWritten();
  }
  // clang-format on

  // An object field the engine cannot do without: nil is refused too.
  template <const char* Name, class Declared = void>
  static void SetNonNull(lua_State* L, Object* o, int index) {
    static_assert(IsRef<V>::value, "only object fields can refuse nil");
    using T = std::conditional_t<std::is_void_v<Declared>, typename RefTarget<V>::type, Declared>;
    if (lua_isnoneornil(L, index)) RaiseFieldNil(L, Name, T::StaticClass()->scriptName.c_str());
    Set<Name, Declared>(L, o, index);
  }

  // A field whose write must keep a structure whole: the value, checked as the field's
  // type, goes to Setter(object, value), the operation that changes it.
  template <const char* Name, auto Setter, class Declared = void>
  static void SetVia(lua_State* L, Object* o, int index) {
    static_assert(kScalar, "a field written through an operation holds one value");
    Setter(static_cast<C*>(o), ReadScalar<Name, Declared>(L, index));
  }
};

// A field that only the engine changes (a structure's links and lists): writes are
// refused and change nothing.
[[noreturn]] void RaiseReadOnlyField(lua_State* L, const char* field);
template <const char* Name>
void ReadOnlySet(lua_State* L, Object*, int) {
  RaiseReadOnlyField(L, Name);
}

// A field that holds a multi-dimensional array: scripts can neither read nor write it.
void MultidimensionalGet(lua_State* L, Object* o);
void MultidimensionalSet(lua_State* L, Object* o, int index);

}  // namespace gh::script
