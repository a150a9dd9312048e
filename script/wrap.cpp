/*
 * Out-of-line helpers for the generated wrappers: the script errors they raise, the
 * array-parameter reader and its conversions to std::vector, and the checked read of an array
 * value written to a field. Each Raise function reports through KitError with the function or
 * field name, so a refused call or write ends in a script error, not a return. The vector
 * converters work the other way: a wrong element tag gives an empty vector, not an error.
 */
#include "script/wrap.h"

namespace gh::script {

void RaiseNullArgument(lua_State* L, const char* function, int param, const char* cls) {
  KitError(L, __LINE__, function, "Argument %d is nil or not a %s.", param, cls);
}

void RaiseNoInstance(lua_State* L, const char* function) {
  KitError(L, __LINE__, function, "No instance for call to %s", function);
}

// luaL_error does not return, so the unreachable marker stands in for the int result the
// declaration promises.
int RaiseNotImplemented(lua_State* L, const char* what) {
  luaL_error(L, "not implemented: %s", what);
  __builtin_unreachable();
}

Ref<ArrayObject> ArgArray(lua_State* L, int pos, char kind, const char* function, int param) {
  // An absent argument reads as the empty array, following the zero-value rule; a nil that is
  // present still goes to the reader.
  if (lua_isnone(L, pos)) return ArrayObject::Empty();
  // With a function name, the kit reader is used, which can name the argument in its errors;
  // without one, lua_toquorarray is used.
  Ref<ArrayObject> a = function ? ReadArray(L, pos, function, param) : lua_toquorarray(L, pos);
  // An empty array passes whatever its tag, and ':' takes any object array. A mismatch is not an
  // error but gives the empty array, so an 'i' parameter given two strings reads as no elements.
  bool accepted = a->Length() == 0 || a->tag == kind || (kind == ':' && a->IsObjectArray());
  return accepted ? a : Ref<ArrayObject>(ArrayObject::Empty());
}

std::vector<int> ToIntVector(ArrayObject* a) {
  std::vector<int> out;
  // The four integer tags all use ints; each 64-bit value is narrowed to int by static_cast, and
  // any other tag gives an empty vector.
  if (a->tag == 'i' || a->tag == 'b' || a->tag == 's' || a->tag == 'l')
    for (int64_t v : a->ints) out.push_back(static_cast<int>(v));
  return out;
}

std::vector<float> ToFloatVector(ArrayObject* a) {
  std::vector<float> out;
  if (a->tag == 'f' || a->tag == 'd')
    for (double v : a->reals) out.push_back(static_cast<float>(v));
  return out;
}

std::vector<double> ToDoubleVector(ArrayObject* a) {
  return (a->tag == 'f' || a->tag == 'd') ? a->reals : std::vector<double>();
}

std::vector<std::string> ToStringVector(ArrayObject* a) {
  return a->tag == '$' ? a->strings : std::vector<std::string>();
}

void PushFieldArray(lua_State* L, ArrayObject* a) { lua_pushquorarray(L, a); }

void RaiseFieldType(lua_State* L, const char* field, const char* expected) {
  KitError(L, __LINE__, "lugi_newindex_object", "Value for %s is not a %s.", field, expected);
}

void RaiseFieldNil(lua_State* L, const char* field, const char* expected) {
  KitError(L, __LINE__, "lugi_newindex_object", "Value for %s is nil; the engine needs a %s there.", field, expected);
}

void RaiseReadOnlyField(lua_State* L, const char* field) {
  KitError(L, __LINE__, "lugi_newindex_object", "%s is kept by the engine and cannot be written.", field);
}

void RaiseFieldLength(lua_State* L, const char* field, size_t length) {
  KitError(L, __LINE__, "lugi_newindex_object", "Value for %s must have %d elements.", field,
           static_cast<int>(length));
}

void RaiseMultidimensional(lua_State* L) {
  KitError(L, __LINE__, "lua_pushquorarray", "UNSUPPORTED: Attempt to push multidimension array");
}

Ref<ArrayObject> FieldArrayValue(lua_State* L, int index, char kind, const char* field) {
  // Unlike ArgArray, a mismatch here raises instead of reading as empty; an empty array is
  // accepted for any kind.
  Ref<ArrayObject> a = ReadArray(L, index, field, 0);
  if (a->Length() == 0) return a;
  if (a->tag == kind || (kind == ':' && a->IsObjectArray())) return a;
  if (kind == 'i' && a->tag == 'd') {  // numbers into an int array: the int conversion
    // Each real goes through NumberToInt into a new 'i' array of the same length, so three numbers
    // become three ints.
    Ref<ArrayObject> ints = New<ArrayObject>('i', a->Length());
    for (size_t i = 0; i < a->reals.size(); ++i) ints->ints[i] = NumberToInt(a->reals[i]);
    return ints;
  }
  const char* what = kind == 'i' ? "int" : kind == 'd' ? "number" : kind == '$' ? "string" : "object";
  KitError(L, __LINE__, "lugi_newindex_object", "Value for %s is not an array of %s.", field, what);
}

void MultidimensionalGet(lua_State* L, Object*) { RaiseMultidimensional(L); }

void MultidimensionalSet(lua_State* L, Object*, int) {
  KitError(L, __LINE__, "lugi_newindex_object", "Value at index (3) cannot be stored in a multidimension array.");
}

}  // namespace gh::script
