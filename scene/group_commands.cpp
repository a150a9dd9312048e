/*
 * Script-facing wrappers over TGroup: each checks the group for Null, raising the script error
 * with the command's name, then forwards the call.
 */
#include "scene/group_commands.h"

#include <string>

#include "scene/group.h"

namespace gh {

namespace {

TGroup& Use(TGroup* group, const char* command) {
  if (!group) ScriptInputError(std::string(command) + ": the group is Null");
  return *group;
}

}  // namespace

// No Null check: a Null parent leaves the new group under the world's root group.
Ref<TGroup> CreateGroup(TGroup* parent) { return TGroup::Create(parent); }

int FreeGroup(TGroup* group) { return Use(group, "FreeGroup").Free(); }

int SetGroupParent(TGroup* group, TGroup* parent) { return Use(group, "SetGroupParent").SetGroup(parent); }

TGroup* GetGroupParent(TGroup* group) { return Use(group, "GetGroupParent").group.get(); }

int HideGroup(TGroup* group) { return Use(group, "HideGroup").Hide(); }

int ShowGroup(TGroup* group) { return Use(group, "ShowGroup").Show(); }

int GroupHidden(TGroup* group) { return Use(group, "GroupHidden").Hidden(); }

}  // namespace gh
