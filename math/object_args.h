#pragma once
// Argument and result conventions of the math classes: a Null where an object is
// required raises the engine's runtime error instead of crashing, and a Null result
// argument means "write into a new object".
#include "platform/object.h"

namespace gh {

template <class T>
T& Required(T* p) {
  if (!p) ThrowNullAccess();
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
