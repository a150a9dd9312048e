#pragma once
// A growable array of objects with insertion at either end and removal by index.
#include <vector>

#include "platform/object.h"

namespace gh {

class TContainer : public Object {
  GH_OBJECT(TContainer, Object)

public:
  int AddFirst(Object* object);
  // Returns the new element's index.
  int AddLast(Object* object);
  // Raises the runtime error for an index out of range.
  int Remove(int index);
  int Count() const { return static_cast<int>(o.size()); }
  // Raises the runtime error for an index out of range.
  Object* Item(int index) const;
  int Clear();
  // A copy of the elements: later changes of the container do not reach it.
  std::vector<Ref<Object>> Array() const { return o; }

  std::vector<Ref<Object>> o;
  int space = -1;  // kept for its layout; nothing reads it
};

}  // namespace gh
