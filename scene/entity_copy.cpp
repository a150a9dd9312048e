// Copying an entity: each class's Copy makes a fresh entity of its own class and hands it
// to CopyTo, which carries this entity's state (and, when recursive, a copy of its
// subtree) onto it. Classes override CopyTo for their own fields and call this one.
#include <vector>

#include "scene/entity.h"
#include "scene/subtree_walk.h"
#include "scene/world.h"

namespace gh {

// A plain TEntity (made by NewTEntity) has no class of its own to copy into: Null.
Ref<TEntity> TEntity::Copy(int) { return nullptr; }

void TEntity::RequireCopyTarget(TEntity* t, int recursive) const {
  if (!t) ScriptInputError("CopyTo: the target entity is Null");
  if (t == this) ScriptInputError("CopyTo: an entity cannot be copied onto itself");
  if (!recursive) return;
  for (const TEntity* a = t->parent.get(); a; a = a->parent.get()) {
    if (a == this) ScriptInputError("CopyTo: a recursive copy cannot go onto a descendant of the entity");
  }
}

void TEntity::CopyKidsTo(TEntity* t) {
  // Each copy goes under its parent's copy before its own kids are copied: attaching a
  // leaf costs the same at any depth, where attaching a finished subtree would recompose
  // it once for every level above it.
  std::vector<Ref<TEntity>> copies;  // the copy of each entity on the way down; Null for none
  WalkSubtree(
      this,
      [&](TEntity* e) {
        if (e == this) {
          copies.emplace_back(t);
          return true;
        }
        Ref<TEntity> c = copies.back() ? e->Copy(0) : nullptr;
        if (c) c->SetParent(copies.back().get(), 0);
        copies.push_back(c);
        return c && e->CopyTakesKids();
      },
      [&](TEntity* e) {
        Ref<TEntity> c = std::move(copies.back());
        copies.pop_back();
        // A copied mesh gets its copied bones, found once they are all there.
        if (e != this && c && c->SkinMatrices()) c->FixAnimMesh();
      });
}

int TEntity::CopyTo(TEntity* t, int recursive) {
  RequireCopyTarget(t, recursive);
  t->CopyOrientation(this);
  // What Hidden kept for the target's descendants may change with its hide state.
  if (t->_hidden != _hidden && t->HasKids()) HideAnswersStale();
  t->_hidden = _hidden;
  t->bonecount = bonecount;
  if (queriesenabled) t->EnableQueries();
  t->material = material;
  t->viewDistance1 = viewDistance1;
  t->viewDistance2 = viewDistance2;
  t->keys = keys;
  t->classKey_ = classKey_;
  t->color = color ? New<TVec4>(color->Value()) : nullptr;
  if (localaabb) {
    t->localaabb = New<TAABB>();
    t->localaabb->Set(localaabb->Value());
  }
  t->aabb = New<TAABB>();
  t->aabb->Set(aabb->Value());
  t->recursiveaabbinvalidated = 1;
  // Copies share the sequences and the bind pose.
  t->animation = &Animation();
  t->animMatrixIndex = animMatrixIndex;
  t->bindposeinverse = bindposeinverse;
  t->collisiontype = collisiontype;
  if (recursive) CopyKidsTo(t);
  // A copied mesh gets its copied bones: they animate the copy, not this entity.
  if (t->SkinMatrices()) t->FixAnimMesh();
  if (world && world == t->world) t->SetGroup(group.get(), 0);
  t->InvalidateRecursiveAABB();
  t->CollisionCallback = CollisionCallback;
  t->FreeCallback = FreeCallback;
  t->UpdateMatrixCallback = UpdateMatrixCallback;
  t->HideCallback = HideCallback;
  t->ShowCallback = ShowCallback;
  t->DrawCallback = DrawCallback;
  t->MessageReceiveCallback = MessageReceiveCallback;
  t->UpdateCallback = UpdateCallback;
  t->UpdatePhysicsCallback = UpdatePhysicsCallback;
  // The copy takes part in the same per-update and per-physics-step calls.
  if (UpdateCallback && t->world) {
    DropLink(t->updatelink);
    t->updatelink = t->world->updateentities->AddFirst(t);
  }
  if (UpdatePhysicsCallback && t->world) {
    DropLink(t->updatephysicslink);
    t->updatephysicslink = t->world->updatephysicsentities->AddFirst(t);
  }
  return 0;
}

}  // namespace gh
