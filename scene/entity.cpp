// TEntity core: construction, the world-matrix chain, boxes, octree bookkeeping,
// hiding, groups, the physics body, sound sources, messages and Free.
#include "scene/entity.h"

#include <new>

#include "audio/sound.h"
#include "foundation/app_time.h"
#include "foundation/engine_globals.h"
#include "math/scalar.h"
#include "math/space_transform.h"
#include "scene/entity_hold.h"
#include "scene/entity_message.h"
#include "scene/group.h"
#include "scene/octree.h"
#include "scene/physics_boundary.h"
#include "scene/subtree_walk.h"
#include "scene/world.h"

namespace gh {

namespace {

Ref<TVec3> NewVec3(const Vec3f& v) { return New<TVec3>(v); }

// Hidden's kept answers are those of this epoch; 0 is never current.
uint64_t hideEpoch = 1;

// The matrices of an entity and its subtree: each composed before its kids', the
// follow-up work after theirs.
void UpdateSubtreeMatrices(TEntity* top) {
  WalkSubtree(
      top,
      [top](TEntity* e) {
        if (e != top && !e->MatrixFollowsParent()) {
          e->UpdateMatrix(1);
          return false;
        }
        e->ComposeMatrix();
        return true;
      },
      [top](TEntity* e) {
        if (e != top && !e->MatrixFollowsParent()) return;
        e->DoUpdateMatrixStuff();
        e->MatrixUpdated();
      });
}

}  // namespace

void RequireLiveParent(TEntity* parent, const char* command) {
  if (parent && parent->IsFreed()) ScriptInputError(std::string(command) + ": the parent has been freed");
}

TEntity::TEntity() {
  TWorld* w = currentworld.get();
  if (!w) ScriptInputError("No current world.");
  position = New<TVec3>();
  rotation = New<TVec3>();
  scale = New<TVec3>(Vec3f{1, 1, 1});
  mat = New<TMat4>();
  mat->Set(Mat4f::Identity());
  aabb = New<TAABB>();
  recursiveaabb = New<TAABB>();
  WatchRecursiveBox();

  world = w;
  link = w->entities->AddFirst(this);
  // Queued for placement with its recursive box stale (recursiveaabbinvalidated starts
  // at 1): what invalidating the box would do, done without a call on a half-built object.
  try {
    octreenodeupdatelink = w->octreeupdatelist->AddLastReusing(this, octreeupdatespare);
  } catch (const std::bad_alloc&) {
    DropLink(link);  // the destructor does not run for a constructor that throws
    throw;
  }
}

TEntity::~TEntity() {
  // A constructor that failed once the entity had joined its world's lists (memory ran
  // out in a later allocation) leaves it there: it leaves them before the object goes.
  // A freed entity has dropped these links already. A kind's own lists are its own
  // destructor's to leave; the group a kind joins in its constructor is left here.
  DropLink(grouplink);
  DropLink(octreenodeupdatelink);
  DropLink(link);
  if (watchedbox_ && watchedbox_->watcher == this) watchedbox_->watcher = nullptr;
}

void TEntity::WatchRecursiveBox() {
  TAABB* box = recursiveaabb.get();
  if (box == watchedbox_) return;
  // The box that was replaced lives on (the write has not collected it yet).
  if (watchedbox_ && watchedbox_->watcher == this) watchedbox_->watcher = nullptr;
  watchedbox_ = box;
  if (!box || box->watcher == this) return;
  if (!box->watcher) {
    box->watcher = this;
    return;
  }
  box->watcher->BoxChanged();  // the first owner's copy is stale from now on
  box->watcher = TAABB::kSharedWatch;
}

void TEntity::FieldsWritten() {
  WatchRecursiveBox();
  BoxChanged();
}

void TEntity::BoxChanged() {
  if (octreenode && octreeslot >= 0) octreenode->MarkCullRecordStale(this);
}

void TEntity::RequireWorld(const char* operation) const {
  if (!world) ScriptInputError(std::string(operation) + ": the entity has been freed");
}

void TEntity::DropLink(Ref<TLink>& l) {
  if (l) {
    l->Remove();
    l = nullptr;
  }
}

int TEntity::GetClass() { return 0; }

// ---- Boxes and octree bookkeeping ---------------------------------------------------

int TEntity::InvalidateRecursiveAABB() {
  // The first stale entity on the way up has already queued the root.
  TEntity* e = this;
  for (; e->recursiveaabbinvalidated != 1; e = e->parent.get()) {
    e->recursiveaabbinvalidated = 1;
    if (!e->parent) {
      e->BoxChanged();
      e->UpdateOctreeNode();
      break;
    }
  }
  return 0;
}

int TEntity::RemoveFromOctree() {
  if (octreenode && octreeslot >= 0) octreenode->RemoveCullRecord(this);
  octreeslot = -1;
  DropLink(octreenodelink);
  if (octreenode) {
    octreenode->DecrementEntityCount(octreeviewclass);
    octreenode = nullptr;
  }
  return 0;
}

int TEntity::UpdateOctreeNode() {
  if (parent || _hidden != 0) {
    RemoveFromOctree();
    DropLink(octreenodeupdatelink);
  } else if (!octreenodeupdatelink) {
    RequireWorld("UpdateOctreeNode");
    octreenodeupdatelink = world->octreeupdatelist->AddLastReusing(this, octreeupdatespare);
  }
  return 0;
}

int TEntity::UpdateLocalAABB() { return 0; }

int TEntity::UpdateAABB() {
  if (!localaabb) {
    Vec3f t = WorldPosition();
    AABBf b;
    b.x0 = b.x1 = b.cx = t.x;
    b.y0 = b.y1 = b.cy = t.y;
    b.z0 = b.z1 = b.cz = t.z;
    aabb->Set(b);
  } else {
    Mat4f m = Matrix();
    aabb->Set(localaabb->Value().Transformed(&m, nullptr));
  }
  UpdateOctreeNode();
  InvalidateRecursiveAABB();
  return 0;
}

int TEntity::UpdateRecursiveAABB(int force) {
  // Below the entity, only subtrees with something to draw count. A stale (or forced)
  // box starts from the entity's own and gathers its kids' on the way back up.
  WalkSubtree(
      this,
      [this, force](TEntity* e) {
        if (e != this && !e->HasRenderables()) return false;
        if (e->recursiveaabbinvalidated != 1 && force != 1) return false;
        e->recursiveaabbinvalidated = 0;
        e->recursiveaabb->Set(e->aabb->Value());
        return true;
      },
      [this](TEntity* e) {
        if (e != this && !e->HasRenderables()) return;
        AABBf box = e->recursiveaabb->Value();
        box.Update();
        e->recursiveaabb->Set(box);
        if (e->HasRenderables() && e->parent) {
          AABBf sum = e->parent->recursiveaabb->Value();
          sum.Add(box);
          e->parent->recursiveaabb->Set(sum);
        }
      });
  return 0;
}

// ---- Getters ------------------------------------------------------------------------

Ref<TVec3> TEntity::GetPosition(int global) {
  if (global) return NewVec3(WorldPosition());
  RefreshLocalOrientation();
  return NewVec3(position->Value());
}

Ref<TVec3> TEntity::GetRotation(int global) {
  RefreshLocalOrientation();
  return NewVec3(global ? Matrix().Rotation().ToEuler() : rotation->Value());
}

Ref<TVec3> TEntity::GetScale(int global) {
  RefreshLocalOrientation();
  return NewVec3(global ? Matrix().Scale() : scale->Value());
}

// ---- The world-matrix chain ---------------------------------------------------------

int TEntity::UpdateMatrix(int recursive) {
  if (recursive) {
    UpdateSubtreeMatrices(this);
  } else {
    ComposeMatrix();
    DoUpdateMatrixStuff();
    MatrixUpdated();
  }
  return 0;
}

void TEntity::ComposeMatrix() {
  RefreshLocalOrientation();
  networkmatrixreset = 1;
  Mat4f local;
  local.MakeTransRotScale(position->Value(), quaternion, scale->Value());
  if (!parent) {
    mat->Set(local);
  } else {
    Mat4f m = Matrix();  // the product leaves the w entries of rows i, j, k as they were
    MultiplyAffine(parent->Matrix(), local, m);
    mat->Set(m);
  }
}

int TEntity::DoUpdateMatrixStuff() {
  SetNewtonBodyMatrix();
  bool touchedEdge = false;
  if (group) touchedEdge = aabb->Value().IsOnEdge(group->aabb->Value());
  UpdateAABB();
  if (group) {
    AABBf b = aabb->Value();
    AABBf g = group->aabb->Value();
    if (touchedEdge || b.x0 < g.x0 || b.y0 < g.y0 || b.z0 < g.z0 || b.x1 > g.x1 || b.y1 > g.y1 || b.z1 > g.z1)
      group->altered = 1;
  }
  if (UpdateMatrixCallback) {
    Ref<TEntity> keep(this);  // the callback may free the entity and collect
    UpdateMatrixCallback(this);
  }
  if (sources) {
    Vec3f t = WorldPosition();
    for (Object* o : *sources) static_cast<TSource*>(o)->SetPosition(t.data());
  }
  return 0;
}

int TEntity::UpdateChildren() {
  if (!HasKids()) return 0;  // most moving entities (bodies) have none
  for (Object* o : Kids()) {
    auto* kid = static_cast<TEntity*>(o);
    if (kid->MatrixFollowsParent()) {
      UpdateSubtreeMatrices(kid);
    } else {
      kid->UpdateMatrix(1);
    }
  }
  return 0;
}

int TEntity::SetNewtonBodyMatrix() {
  if (worldupdating == 0 && newtonBody) {
    Mat4f m = Matrix();
    PhysicsBoundary::Get().SetBodyMatrix(newtonBody, m.data());
  }
  return 0;
}

int TEntity::GetNewtonBodyMatrix() {
  if (newtonBody) {
    RefreshLocalOrientation();  // derived from the matrix this replaces
    Mat4f m;
    PhysicsBoundary::Get().GetBodyMatrix(newtonBody, &m.ix);
    mat->Set(m);
  }
  return 0;
}

void TEntity::SetLocalFromWorldMatrix() {
  localOrientationDeferred_ = false;
  Mat4f m = Matrix();
  const Mat4f* parentMat = nullptr;
  Mat4f pm;
  if (parent) {
    pm = parent->Matrix();
    parentMat = &pm;
  }
  position->Set(TransformPoint(m.Translation(), nullptr, parentMat));
  quaternion = TransformQuat(m.Rotation(), nullptr, parentMat);
  rotation->Set(quaternion.ToEuler());
  scale->Set(m.Scale());
}

int TEntity::UpdateLocalOrientation() {
  SetLocalFromWorldMatrix();
  localOrientationChanged = 0;
  return 0;
}

bool TEntity::VectorsHeld() const {
  return position->RefCount() != 1 || rotation->RefCount() != 1 || scale->RefCount() != 1;
}

void TEntity::UpdateLocalOrientationOnRead() {
  // Only the matrix's own changes may happen in between: a child's local values depend on
  // its parent's matrix too, and a held vector or matrix can be read or written unseen.
  // Scripts reach the vectors through field reads alone, which mark the entity; the
  // vectors themselves, apart from it in memory, are looked at only then.
  if (fieldsexposed && !VectorsHeld()) fieldsexposed = false;
  if (parent || fieldsexposed || mat->RefCount() != 1) {
    UpdateLocalOrientation();
    return;
  }
  localOrientationDeferred_ = true;
  localOrientationChanged = 0;
}

int TEntity::SetMatrix(TMat4* m) {
  if (!m) ScriptInputError("SetMatrix: the matrix is Null");
  RequireWorld("SetMatrix");
  // The matrix hooks run before the rest of the placing: a free they ask for waits.
  EntityHold hold(this);
  mat->Set(m->Value());
  localOrientationChanged = 1;
  UpdateLocalOrientation();
  DoUpdateMatrixStuff();
  UpdateChildren();
  if (world->usescenegraph != 0 && useSceneGraph != 0 && !Hidden()) RefreshNode(0);
  UpdateOctreeNode();
  return 0;
}

// ---- Hiding and showing ---------------------------------------------------------------

int TEntity::Hide() {
  if (_hidden == 0) {
    _hidden = 1;
    HideUpdate();
  }
  return 0;
}

int TEntity::Show() {
  if (_hidden != 0) {
    RequireWorld("Show");
    _hidden = 0;
    UpdateOctreeNode();
    ShowUpdate();
  }
  return 0;
}

void TEntity::HideAnswersStale() { ++hideEpoch; }

int TEntity::Hidden() {
  if (_hidden != 0) return 1;
  if (!parent) return 0;
  if (hideAnswerEpoch_ != hideEpoch) {
    // Up to the first ancestor that is hidden or whose answer is kept: building a deep
    // chain asks each new child's parent, whose own parent answered just before.
    bool above = false;
    for (TEntity* a = parent.get(); a; a = a->parent.get()) {
      if (a->_hidden == 1) {
        above = true;
        break;
      }
      if (a->parent && a->hideAnswerEpoch_ == hideEpoch) {
        above = a->hiddenAbove_;
        break;
      }
    }
    hiddenAbove_ = above;
    hideAnswerEpoch_ = hideEpoch;
  }
  return hiddenAbove_ ? 1 : 0;
}

int TEntity::HideUpdate() {
  HideAnswersStale();
  ForEachInSubtree(this, [](TEntity* e) { e->HideUpdateOne(); });
  return 0;
}

int TEntity::HideUpdateOne() {
  Ref<TEntity> keep(this);  // the callback may free the entity and collect
  RemoveFromOctree();
  DropLink(octreenodeupdatelink);
  if (HideCallback) HideCallback(this);
  return 0;
}

int TEntity::ShowUpdate() {
  HideAnswersStale();
  WalkSubtree(
      this,
      [this](TEntity* e) {
        if (e != this && e->_hidden != 0) return false;  // it stays hidden, and its subtree
        e->ShowUpdateOne();
        return true;
      },
      [](TEntity*) {});
  return 0;
}

int TEntity::ShowUpdateOne() {
  Ref<TEntity> keep(this);  // the callback may free the entity and collect
  if (ShowCallback) ShowCallback(this);
  hierarchalhidestate = 0.0f;
  RefreshNode(0);
  ClearQueries(nullptr);
  if (group) {
    if (!grouplink) grouplink = AddToGroup(group.get());
    if (!group->aabb->Value().Contains(aabb->Value())) group->altered = 1;
  }
  UpdateOctreeNode();
  return 0;
}

int TEntity::RemoveNode(int) { return 0; }

int TEntity::RemoveNodeRefresh(int recursive) {
  if (!recursive) {
    DropLink(nodeupdatelink);
    return 0;
  }
  ForEachInSubtree(this, [](TEntity* e) { e->RemoveNodeRefresh(0); });
  return 0;
}

int TEntity::RefreshNode(int) { return 0; }

// ---- Groups -----------------------------------------------------------------------------

int TEntity::SetGroup(TGroup* newGroup, int recursive) {
  if (!newGroup) RemoveFromGroup();
  if (newGroup == group.get()) return 0;
  RemoveFromGroup();
  TGroup* old = group.get();
  if (old && !(world && world->root.get() == old) && aabb->Value().IsOnEdge(old->aabb->Value())) old->altered = 1;
  group = newGroup;
  if (newGroup && !Hidden()) {
    grouplink = AddToGroup(newGroup);
    if (!newGroup->aabb->Value().Contains(aabb->Value())) newGroup->altered = 1;
  }
  if (recursive) {
    for (Object* o : Kids()) static_cast<TEntity*>(o)->SetGroup(newGroup, 1);
  }
  return 0;
}

int TEntity::RemoveFromGroup() {
  DropLink(grouplink);
  return 0;
}

// A plain TEntity (made by NewTEntity) has no group list to join: no link.
Ref<TLink> TEntity::AddToGroup(TGroup*) { return nullptr; }

// ---- Physics body ---------------------------------------------------------------------

int TEntity::FreeNewtonBody() {
  if (newtonBody) {
    PhysicsBoundary::Get().DestroyBody(world.get(), newtonBody);
    newtonBody = nullptr;
  }
  return 0;
}

// ---- Sound sources ----------------------------------------------------------------------

Ref<TSource> TEntity::EmitSound(TSound* sound, float range, float volume, int loop) {
  if (!sound) ScriptInputError("EmitSound: the sound is Null");
  RequireWorld("EmitSound");
  Ref<TSource> source = sound->Cue(loop);
  if (source) {
    source->SetVolume(volume);
    source->SetRange(range);
    Vec3f t = WorldPosition();
    source->SetPosition(t.data());
    if (!sources) sources = New<TList>();
    source->Play();
    sources->AddLast(source.get());
  }
  if (!emitsoundlistlink) emitsoundlistlink = world->emitsoundlist->AddFirst(this);
  return source;
}

int TEntity::Updatesources() {
  if (sources) {
    for (TLink* l = sources->FirstLink(); l;) {
      Ref<TLink> current(l);
      l = l->NextLink();
      if (static_cast<TSource*>(current->Value())->GetState() == 0) current->Remove();
    }
    if (sources->IsEmpty()) {
      DropLink(emitsoundlistlink);
      sources = nullptr;
    }
  } else {
    DropLink(emitsoundlistlink);
  }
  return 0;
}

int TEntity::Stopsources() {
  if (sources) {
    for (Object* o : *sources) static_cast<TSource*>(o)->Stop();
    sources = nullptr;
  }
  return 0;
}

// ---- Messages ---------------------------------------------------------------------------

int TEntity::SendMessage_(const std::string& message, Object* extra, int delay) {
  if (delay != 0) {
    RequireWorld("SendMessage");
    // Due times are kept wide: an int of milliseconds would overflow in a long run.
    double due = static_cast<double>(AppTime()) + delay;
    // Scripts may set the clock anywhere (SetAppTime_), to infinity too: a due time
    // past the range is held at its end, and comes when the clock reaches it.
    constexpr double kEnd = 9.2e18;
    int64_t dueTime = !(due < kEnd) ? INT64_MAX : due <= -kEnd ? INT64_MIN : static_cast<int64_t>(due);
    TEntityMessage::Create(this, message, extra, dueTime);
  } else if (MessageReceiveCallback) {
    MessageReceiveCallback(this, message, extra);
  }
  return 0;
}

// ---- Free -------------------------------------------------------------------------------

int TEntity::Free() {
  if (FreeWaitsForHold(this)) return 0;
  // Each entity leaves its parent's kids as it is freed; the walk goes on down.
  ForEachInSubtree(this, [](TEntity* e) { e->FreeOne(); });
  return 0;
}

int TEntity::FreeOne() {
  Ref<TEntity> keep(this);  // the lists may hold the last references
  RemoveFromOctree();
  DropLink(octreenodeupdatelink);
  // Callbacks are unset before they run, so one that frees the entity again cannot
  // recurse into itself.
  if (auto networkCallback = freefromnetworkcallback) {
    freefromnetworkcallback = nullptr;
    networkCallback(this);
  }
  terminal = nullptr;
  client = nullptr;
  if (auto freeCallback = FreeCallback) {
    FreeCallback = nullptr;
    freeCallback(this);
  }
  material = nullptr;
  valid = 0;
  model = nullptr;
  animMesh = nullptr;
  if (world) SetGroup(nullptr, 0);
  DropLink(grouplink);
  group = nullptr;
  objects.reset();
  DropLink(updatephysicslink);
  DropLink(updatelink);
  FreeNewtonBody();
  UpdateMatrixCallback = nullptr;
  HideCallback = nullptr;
  ShowCallback = nullptr;
  MessageReceiveCallback = nullptr;
  ContactProcessCallback = nullptr;
  userdata = userdata1 = userdata2 = userdata3 = nullptr;
  Stopsources();
  DropLink(emitsoundlistlink);
  if (targetingentities) {
    Ref<TList> holders = targetingentities;
    for (Object* o : *holders) {
      if (o) static_cast<TEntity*>(o)->RemoveTarget(this);
    }
    targetingentities = nullptr;
  }
  if (targets) {
    for (int i = 0; i < kTargetSlots; ++i) ClearTarget(i);
    targets.reset();
  }
  DropLink(parentLink);
  if (parent) {
    if (HasRenderables()) parent->RenderableKidChanged(-1, false);
    parent = nullptr;
  }
  DropLink(link);
  world = nullptr;
  queries.Clear(nullptr);
  RemoveNode(0);
  RemoveNodeRefresh(0);
  DisableQueries();
  return 0;
}

}  // namespace gh
