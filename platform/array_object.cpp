/*
 * Makes typed arrays whose tag picks which of four vectors holds the elements, and measures an
 * array by that same vector. The other vectors stay empty.
 */
#include "platform/array_object.h"

namespace gh {

// The array gets one dimension of count elements. Any tag not listed here, such as ':' or '[',
// stores objects.
ArrayObject::ArrayObject(char t, size_t count) : tag(t) {
  dimensions.push_back(static_cast<int>(count));
  switch (t) {
    case 'b':
    case 's':
    case 'i':
    case 'l': ints.resize(count); break;
    case 'f':
    case 'd': reals.resize(count); break;
    case '$': strings.resize(count); break;
    default: objects.resize(count); break;
  }
}

ArrayObject* ArrayObject::Empty() {
  // The shared empty array is built on the first call only; its dimensions stay empty.
  static ArrayObject* empty = [] {
    auto* a = new ArrayObject();
    a->Retain();  // lives for the whole process
    return a;
  }();
  return empty;
}

size_t ArrayObject::Length() const {
  switch (tag) {
    case 'b':
    case 's':
    case 'i':
    case 'l': return ints.size();
    case 'f':
    case 'd': return reals.size();
    case '$': return strings.size();
    default: return objects.size();
  }
}

}  // namespace gh
