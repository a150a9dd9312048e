/*
 * Wraps a TList's own enumerator for scripts: ListEnum makes the wrapper and Init attaches the
 * enumerator, while a wrapper without one reports no next element and yields nullptr.
 */
#include "script/list_enum.h"

namespace gh {

TListEnumWrapper* TListEnumWrapper::Init(TList* list) {
  if (!list) return nullptr;
  _enum = list->ObjectEnumerator();
  return this;
}

Object* TListEnumWrapper::NextObject() { return _enum ? _enum->NextObject() : nullptr; }

int TListEnumWrapper::HasNext() { return _enum ? _enum->HasNext() : 0; }

Ref<TListEnumWrapper> ListEnum(TList* list) {
  if (!list) return nullptr;
  Ref<TListEnumWrapper> e = New<TListEnumWrapper>();
  e->Init(list);
  return e;
}

}  // namespace gh
