#pragma once
// Argument and result conventions of the math classes: a Null where an object is
// required (an argument, an element of a script-writable array) is a script error
// instead of a crash, and a Null result argument means "write into a new object".
#include "platform/object.h"

namespace gh {

template <class T>
T& Required(T* p) {
  if (!p) ScriptInputError("Attempt to access field or method of Null object");
  return *p;
}

// Writes value into result (a new T when result is Null) and returns the object written.
template <class T, class V>
Ref<T> WriteResult(T* result, const V& value) {
  Ref<T> r = result ? Ref<T>(result) : New<T>();
  r->Set(value);
  return r;
}

}  // namespace gh
