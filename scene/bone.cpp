/*
 * A new bone takes the class key "Bone" and joins the current world's root group. Copies go
 * through CopyTo, and a matrix update only refreshes the animation matrix.
 */
#include "scene/bone.h"

#include "scene/group.h"
#include "scene/world.h"

namespace gh {

TBone::TBone() {
  SetClassKey("Bone");
  SetGroup(world->root.get(), 0);
}

int TBone::GetClass() { return kClassBone; }

Ref<TEntity> TBone::Copy(int recursive) {
  Ref<TBone> copy = New<TBone>();
  CopyTo(copy.get(), recursive);
  return copy;
}

int TBone::DoUpdateMatrixStuff() { return UpdateAnimationMatrix(0); }

Ref<TLink> TBone::AddToGroup(TGroup* g) {
  if (!g) RuntimeError("AddToGroup: the group is Null");
  // Bones are added at the front of the group's bones list.
  return g->bones->AddFirst(this);
}

int TBone::UpdateOctreeNode() { return 0; }

Ref<TBone> CreateBone(TEntity* parent) {
  RequireLiveParent(parent, "CreateBone");
  Ref<TBone> bone = New<TBone>();
  // With a Null parent, the bone stays in the root group that the constructor set.
  if (parent) bone->SetParent(parent, 0);
  return bone;
}

}  // namespace gh
