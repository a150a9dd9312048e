#pragma once
// Arrays as objects, for values typed "any object" (Object parameters and fields, list
// elements, global objects); scripts see an ArrayObject as a table. Text is a TString
// (platform/string_object.h).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/object.h"

namespace gh {

// A typed array. The element tag says what the elements are:
// 'b' byte, 's' short, 'i' int, 'l' long, 'f' float, 'd' double, '$' string,
// ':' object, '[' array of arrays (elements are ArrayObjects in `objects`).
class ArrayObject : public Object {
  GH_OBJECT(ArrayObject, Object)
public:
  ArrayObject() = default;
  explicit ArrayObject(char tag, size_t count = 0);

  // The shared empty array stands in for every absent array.
  static ArrayObject* Empty();

  char tag = ':';
  std::vector<int> dimensions;       // one entry per dimension; empty for the empty array
  std::vector<int64_t> ints;         // 'b', 's', 'i', 'l'
  std::vector<double> reals;         // 'f', 'd'
  std::vector<std::string> strings;  // '$'
  std::vector<Ref<Object>> objects;  // ':', '['

  size_t Length() const;
  bool IsObjectArray() const { return tag == ':' || tag == '['; }
};

}  // namespace gh
