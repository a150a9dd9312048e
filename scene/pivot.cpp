/*
 * Pivot entities: their class key and number, group membership through a group's pivots list,
 * copying, and creation under an optional parent.
 */
#include "scene/pivot.h"

#include "scene/group.h"

namespace gh {

TPivot::TPivot() { SetClassKey("Pivot"); }

int TPivot::GetClass() { return kClassPivot; }

Ref<TLink> TPivot::AddToGroup(TGroup* g) {
  if (!g) ScriptInputError("AddToGroup: the group is Null");
  // The pivot goes in first place in the group's pivots list.
  return g->pivots->AddFirst(this);
}

Ref<TEntity> TPivot::Copy(int recursive) {
  RequireWorld("Copy");
  Ref<TPivot> copy = New<TPivot>();
  CopyTo(copy.get(), recursive);
  return copy;
}

Ref<TPivot> CreatePivot(TEntity* parent) {
  RequireLiveParent(parent, "CreatePivot");
  Ref<TPivot> pivot = New<TPivot>();
  if (parent) pivot->SetParent(parent, 0);
  return pivot;
}

}  // namespace gh
