#pragma once
// The group commands scripts use (a group is an opaque object to them). A Null group
// raises the runtime error naming the command.
#include "platform/object.h"

namespace gh {

class TGroup;

// A new group below the current world's root, then below parent when given.
Ref<TGroup> CreateGroup(TGroup* parent);
int FreeGroup(TGroup* group);
int SetGroupParent(TGroup* group, TGroup* parent);
TGroup* GetGroupParent(TGroup* group);
int HideGroup(TGroup* group);
int ShowGroup(TGroup* group);
int GroupHidden(TGroup* group);

}  // namespace gh
