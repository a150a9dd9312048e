// TEntity properties that scripts and loaders set on a whole subtree, moving to another
// world, the target slots and the native callbacks by id. A recursive setter changes
// the entity first, then calls itself on each child in kids order; the call is virtual,
// so every child's own override runs.
#include "scene/entity.h"
#include "scene/group.h"
#include "scene/world.h"

namespace gh {

namespace {

template <class F>
void ForEachChild(const TEntity::KidRange& kids, F f) {
  for (Object* o : kids) f(static_cast<TEntity*>(o));
}

bool IsTargetSlot(int index) { return index >= 0 && index < kTargetSlots; }

}  // namespace

int TEntity::SetWorld(TWorld* newWorld) {
  if (!newWorld) ScriptInputError("SetWorld: the world is Null");
  if (newWorld == world.get()) return 0;
  RequireWorld("SetWorld");
  Ref<TEntity> keep(this);
  world = newWorld;
  DropLink(link);
  link = newWorld->entities->AddFirst(this);
  // The entity's own octree, update and sound memberships move with it, so it is drawn,
  // updated and heard in the new world only.
  RemoveFromOctree();
  DropLink(octreenodeupdatelink);
  if (updatelink) {
    DropLink(updatelink);
    updatelink = newWorld->updateentities->AddFirst(this);
  }
  if (updatephysicslink) {
    DropLink(updatephysicslink);
    updatephysicslink = newWorld->updatephysicsentities->AddFirst(this);
  }
  if (emitsoundlistlink) {
    DropLink(emitsoundlistlink);
    emitsoundlistlink = newWorld->emitsoundlist->AddFirst(this);
  }
  UpdateOctreeNode();
  TGroup* g = newWorld->root.get();
  if (parent && parent->world.get() == newWorld) g = parent->group.get();
  SetGroup(g, 0);
  return 0;
}

int TEntity::SetShadowRange(float range, int recursive) {
  shadowdistance = range;
  if (recursive) ForEachChild(Kids(), [&](TEntity* c) { c->SetShadowRange(range, 1); });
  return 0;
}

int TEntity::Paint(Object* newMaterial, int recursive) {
  material = newMaterial;
  if (recursive) ForEachChild(Kids(), [&](TEntity* c) { c->Paint(newMaterial, 1); });
  return 0;
}

int TEntity::GetShadowMode() { return castshadows; }

int TEntity::SetShadowMode(int mode, int recursive) {
  castshadows = mode;
  if (recursive) ForEachChild(Kids(), [&](TEntity* c) { c->SetShadowMode(mode, 1); });
  return 0;
}

int TEntity::SetColorf(float r, float g, float b, float a, int recursive) {
  const float p[4] = {r, g, b, a};
  return SetColor(p, recursive);
}

int TEntity::SetColor_(TVec4* v, int recursive) {
  if (!v) ScriptInputError("SetColor: the colour is Null");
  const float p[4] = {v->x, v->y, v->z, v->w};
  return SetColor(p, recursive);
}

int TEntity::SetColor(const float* p, int recursive) {
  if (!p) ScriptInputError("SetColor: the colour is Null");
  if (!color) color = New<TVec4>();
  color->Set(Vec4f{p[0], p[1], p[2], p[3]});
  if (recursive) ForEachChild(Kids(), [&](TEntity* c) { c->SetColor(p, 1); });
  return 0;
}

int TEntity::SetCollisionType(int type, int recursive) {
  collisiontype = static_cast<float>(type);
  if (recursive) ForEachChild(Kids(), [&](TEntity* c) { c->SetCollisionType(type, 1); });
  return 0;
}

int TEntity::SetViewDistance(int viewClass, int recursive) {
  if (viewClass != viewdistance) {
    // The octree keeps one list per class: leave the old one, queue for the new one.
    RequireWorld("SetViewDistance");
    RemoveFromOctree();
    viewdistance = viewClass;
    UpdateOctreeNode();
  }
  if (recursive) ForEachChild(Kids(), [&](TEntity* c) { c->SetViewDistance(viewClass, 1); });
  return 0;
}

int TEntity::SetOcclusionMode(int mode, int recursive) {
  if (mode != 0) {
    EnableQueries();
  } else {
    DisableQueries();
  }
  if (recursive) ForEachChild(Kids(), [&](TEntity* c) { c->SetOcclusionMode(mode, 1); });
  return 0;
}

int TEntity::RayCast(TVec3*, TVec3*, TVec3*, TVec3*, float, int) { return 0; }

// ---- Targets -----------------------------------------------------------------------------

int TEntity::SetTarget(TEntity* newTarget, int index) {
  if (!IsTargetSlot(index)) return 0;
  ClearTarget(index);
  if (!newTarget) return 0;
  if (!targets) targets = std::make_unique<TargetSlots>();
  targets->entity[index] = newTarget;
  if (!newTarget->targetingentities) newTarget->targetingentities = New<TList>();
  targets->link[index] = newTarget->targetingentities->AddLast(this);
  return 0;
}

int TEntity::ClearTarget(int index) {
  if (!IsTargetSlot(index) || !targets) return 0;
  targets->entity[index] = nullptr;
  DropLink(targets->link[index]);
  return 0;
}

TEntity* TEntity::GetTarget(int index) {
  if (!IsTargetSlot(index) || !targets) return nullptr;
  return targets->entity[index].get();
}

int TEntity::RemoveTarget(TEntity* entity) {
  if (!targets) return 0;
  // The links stay in the entity's list: its Free discards the whole list.
  for (int i = 0; i < kTargetSlots; ++i) {
    if (targets->entity[i].get() == entity) {
      targets->entity[i] = nullptr;
      targets->link[i] = nullptr;
    }
  }
  return 0;
}

// ---- Callbacks -----------------------------------------------------------------------------

int TEntity::SetCallback(AnyEntityCallback function, int id) {
  switch (id) {
    case kFreeCallback: FreeCallback = reinterpret_cast<EntityCallback>(function); break;
    case kUpdateMatrixCallback: UpdateMatrixCallback = reinterpret_cast<EntityCallback>(function); break;
    case kCollisionCallback: CollisionCallback = reinterpret_cast<EntityCollisionCallback>(function); break;
    case kUpdateCallback:
    case kUpdatePhysicsCallback: {
      if (function) RequireWorld("SetCallback");
      bool update = id == kUpdateCallback;
      Ref<TLink>& l = update ? updatelink : updatephysicslink;
      DropLink(l);
      // Setting it again moves the entity to the front of the world's list.
      if (function) l = (update ? world->updateentities : world->updatephysicsentities)->AddFirst(this);
      if (update) {
        UpdateCallback = reinterpret_cast<EntityCallback>(function);
      } else {
        UpdatePhysicsCallback = reinterpret_cast<EntityCallback>(function);
      }
      break;
    }
    case kMessageReceiveCallback: MessageReceiveCallback = reinterpret_cast<EntityMessageCallback>(function); break;
    case kDrawCallback: DrawCallback = reinterpret_cast<EntityDrawCallback>(function); break;
    case kDrawEachCallback: DrawEachCallback = reinterpret_cast<EntityDrawCallback>(function); break;
    default: break;
  }
  return 0;
}

}  // namespace gh
