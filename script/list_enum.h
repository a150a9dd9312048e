#pragma once
// Walking an engine list from a script: ListEnum(list) gives an enumerator (script
// class TListEnum) with HasNext and NextObject. Elements added behind the current
// position during the walk are still visited.
#include "platform/list.h"
#include "platform/object.h"

namespace gh {

class TListEnumWrapper : public Object {
  GH_OBJECT(TListEnumWrapper, Object)
public:
  // Takes the list's enumerator and returns this; for a Null list, Null and no change.
  TListEnumWrapper* Init(TList* list);
  // The next element (nullptr when none is left), then advances.
  Object* NextObject();
  int HasNext();
  TListEnumWrapper* ObjectEnumerator() { return this; }

  Ref<TListEnum> _enum;  // Null until Init: such an enumerator is empty
};

// A new enumerator at the list's first element; Null for a Null list.
Ref<TListEnumWrapper> ListEnum(TList* list);

}  // namespace gh
