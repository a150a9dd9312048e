/*
 * Keeps the elements in the vector o, each held by a Ref. Inserting at the front shifts every
 * element up by one. Remove and Item check the index first and raise the runtime error before they
 * touch the vector.
 */
#include "foundation/container.h"

#include <string>

namespace gh {

namespace {
void CheckIndex(int index, int count) {
  if (index < 0 || index >= count) RuntimeError("Container index out of range: " + std::to_string(index));
}
}  // namespace

int TContainer::AddFirst(Object* object) {
  // Returns 0 because the new element always lands at index 0; every earlier index grows by one.
  o.insert(o.begin(), Ref<Object>(object));
  return 0;
}

int TContainer::AddLast(Object* object) {
  o.emplace_back(object);
  return Count() - 1;
}

int TContainer::Remove(int index) {
  CheckIndex(index, Count());
  o.erase(o.begin() + index);
  return 0;
}

Object* TContainer::Item(int index) const {
  CheckIndex(index, Count());
  return o[size_t(index)].get();
}

int TContainer::Clear() {
  o.clear();
  return 0;
}

}  // namespace gh
