// TModel: construction, freeing and copying, the script hooks, the level of detail and
// the setters that reach every level copy.
#include "assets/model.h"

#include <cstdint>

#include "assets/model_reference.h"
#include "foundation/engine_globals.h"
#include "platform/text.h"
#include "scene/cull_camera.h"
#include "scene/group.h"
#include "scene/world.h"

namespace gh {

namespace {

// Removes the link from its list and clears the handle; an empty handle is left alone, so dropping
// twice does nothing.
void Drop(Ref<TLink>& link) {
  if (link) {
    link->Remove();
    link = nullptr;
  }
}

ScriptValue CameraValue(CullCamera* camera) { return ScriptValue::Of(camera ? camera->CameraEntity() : nullptr); }

}  // namespace

// LODEntity starts with eight empty level slots.
TModel::TModel() : LODEntity(8), hierarchicalaabb(New<TAABB>()) {
  SetClassKey("Model");
  // TBody's part put the model in its group's bodies list: a model belongs in models.
  TModel::SetGroup(nullptr, 0);
  TModel::SetGroup(world->root.get(), 0);
  // The model's lists last: should memory run out before it is in all of them, it leaves
  // those it joined (no destructor runs for a constructor that throws).
  try {
    modellink = world->models->AddFirst(this);
    updatelink = world->updatemodels->AddLast(this);
    updatephysicslink = world->updatephysicsmodels->AddLast(this);
  } catch (...) {
    DropLink(modellink);
    DropLink(updatelink);
    DropLink(updatephysicslink);
    throw;
  }
  isrenderable = 1;
}

TModel::~TModel() = default;

int TModel::GetClass() { return kClassModel; }

Ref<TLink> TModel::AddToGroup(TGroup* g) {
  if (!g) RuntimeError("AddToGroup: the group is Null");
  return g->models->AddFirst(this);
}

int TModel::RemoveFromGroup() { return TEntity::RemoveFromGroup(); }

// ---- Hooks ------------------------------------------------------------------------------------

bool TModel::CallHook(int bit, const char* name, std::initializer_list<ScriptValue> args, ScriptValue* result) {
  // A clear bit, or a model without a reference, skips the call and reports false.
  if (!reference || (reference->scriptflags & bit) == 0) return false;
  Ref<TModel> keep(this);  // the script may free the model and collect
  Ref<TModelRef> shared = reference;
  const bool done = CallObjectScript(this, name, args, result);
  // The bit is cleared through shared, which stays valid even when the script freed the model and
  // FreeOne cleared its reference.
  if (!done) shared->scriptflags &= ~bit;
  return done;
}

int TModel::SetKey(const std::string& key, const std::string& value) {
  // The key is lower-cased once, so the hook, the comparison and the stored key all see the same
  // spelling.
  const std::string k = ToLower(key);
  if (reference && (reference->scriptflags & kHookSetKey)) {
    // An unchanged value skips the hook and is not stored again; the comparison goes through
    // GetKey, so a GetKey hook's answer is what gets compared.
    if (GetKey(k, "") == value) return 0;
    ScriptValue result;
    // A hook call that does not complete falls through and stores the value, and so does any
    // non-zero result.
    if (CallHook(kHookSetKey, "SetKey", {ScriptValue::Of(k), ScriptValue::Of(value)}, &result)) {
      // The result as an integer: 0 (nil too) keeps the key as it was.
      if (static_cast<long long>(result.number) == 0) return 0;
    }
  }
  return TEntity::SetKey(k, value);
}

std::string TModel::GetKey(const std::string& key, const std::string& defaultValue) {
  // The stored value, or the default, is what the GetKey hook receives and may replace.
  std::string value = TEntity::GetKey(key, defaultValue);
  ScriptValue result;
  if (CallHook(kHookGetKey, "GetKey", {ScriptValue::Of(ToLower(key)), ScriptValue::Of(value)}, &result))
    value = result.text;  // "" for nil and for values that are neither strings nor numbers
  return value;
}

int TModel::LockKeys() {
  CallHook(kHookLockKeys, "LockKeys", {}, nullptr);
  return 0;
}

int TModel::UnlockKeys() {
  CallHook(kHookUnlockKeys, "UnlockKeys", {}, nullptr);
  return 0;
}

int TModel::SetTarget(TEntity* target, int index) {
  // With the script state corrupt the hook is skipped, but the target is still set.
  if (ScriptBoundary::Get().State() != ScriptState::kCorrupt)
    CallHook(kHookSetTarget, "SetTarget", {ScriptValue::Of(target), ScriptValue::Integer(index)}, nullptr);
  return TEntity::SetTarget(target, index);
}

int TModel::UseCollisionScript() { return reference && (reference->scriptflags & kHookCollision) ? 1 : 0; }

int TModel::RunCollisionScript(TEntity* entity, TVec3* position, TVec3* normal, TVec3* force, float speed) {
  if (!reference || (reference->scriptflags & kHookCollision) == 0) return 0;
  if (ScriptBoundary::Get().State() == ScriptState::kCorrupt) {
    // A corrupt script state turns the hook off for every model of the reference, so
    // UseCollisionScript reports 0 from then on.
    reference->scriptflags &= ~kHookCollision;
    return 0;
  }
  CallHook(kHookCollision, "Collision",
           {ScriptValue::Of(entity), ScriptValue::Of(position), ScriptValue::Of(normal), ScriptValue::Of(force),
            ScriptValue::Number(speed)},
           nullptr);
  return 0;
}

int TModel::SendMessage_(const std::string& message, Object* extra, int delay) {
  Ref<TModel> keep(this);
  TEntity::SendMessage_(message, extra, delay);
  // Only an immediate message (delay 0) calls the ReceiveMessage hook here.
  if (delay != 0) return 0;
  CallHook(kHookReceiveMessage, "ReceiveMessage", {ScriptValue::Of(message), ScriptValue::Of(extra)}, nullptr);
  return 0;
}

int TModel::Fix() {
  TBody::Fix();
  CallHook(kHookReset, "Reset", {}, nullptr);
  return 0;
}

int TModel::DoUpdateMatrixStuff() {
  TBody::DoUpdateMatrixStuff();
  CallHook(kHookUpdateMatrix, "UpdateMatrix", {}, nullptr);
  return 0;
}

int TModel::InvokeScript(const std::string& name) {
  Ref<TModel> keep(this);
  return CallGlobalScript(name.c_str(), this) ? 1 : 0;
}

int TModel::RenderHook(CullCamera* camera) {
  int draw = 1;
  // renderscriptticks makes the Draw hook run at most once per world render tick, however many
  // cameras draw the model in that tick.
  if (reference && (reference->scriptflags & kHookDraw) && world && world->renderticks != renderscriptticks) {
    renderscriptticks = world->renderticks;
    // Called once per render tick; what it returns is not used.
    CallHook(kHookDraw, "Draw", {CameraValue(camera)}, nullptr);
  }
  ScriptValue result;
  // Only a numeric -1 skips the draw; nil, any other value or an incomplete call all draw.
  if (CallHook(kHookDrawEach, "DrawEach", {CameraValue(camera)}, &result) &&
      result.kind == ScriptValue::Kind::kNumber && result.number == -1)
    draw = 0;
  return draw;
}

int TModel::Draw(CullCamera* camera, int flag) {
  if (!camera) RuntimeError("Draw: the camera is Null");
  Ref<TModel> keep(this);
  // The level is chosen before the hook and the draw, so both see this tick's level.
  UpdateLODOnce(camera);
  if (RenderHook(camera) != 0) return TEntity::Draw(camera, flag);
  return 0;
}

// ---- Levels of detail -------------------------------------------------------------------------

int TModel::UpdateLODOnce(CullCamera* camera) {
  // updatelodticks limits the choice to once per world render tick; without a world no level is
  // chosen.
  if (!world || updatelodticks == world->renderticks) return 0;
  UpdateLOD(camera);
  updatelodticks = world->renderticks;
  return 0;
}

int TModel::UpdateLOD(CullCamera* camera) {
  updateflag = 0;
  // A model without a reference or without levels keeps its current level; updateflag is cleared
  // either way.
  if (!reference || reference->LOD_count == 0) return 0;
  if (!camera) RuntimeError("UpdateLOD: the camera is Null");
  Vec3f viewer;
  TEntity* cameraEntity = camera->CameraEntity();
  const int code = cameraEntity ? cameraEntity->GetClass() : 0;
  // For a light, the camera's LOD point stands for the viewer instead of the light's position.
  if (code == kClassDirectionalLight || code == kClassPointLight || code == kClassSpotLight) {
    viewer = camera->LODPoint();
  } else if (cameraEntity) {
    viewer = cameraEntity->WorldPosition();
  }
  const Vec3f d = viewer - WorldPosition();
  // Squared distance is compared with squared thresholds. With distances 20, 40, 80 and a model 30
  // away, d2 is 900, which is not below 400 but is below 1600, so the level is 1.
  const float d2 = d.Dot(d);
  const int count = reference->LOD_count;
  // The first level nearer than its distance; only eight distances exist, so a level
  // past them, like a model beyond them all, is the last level.
  int level = count - 1;
  const int tested = count < TModelRef::kLevelDistances ? count : TModelRef::kLevelDistances;
  for (int i = 0; i < tested; ++i) {
    const float r = reference->LODDistance[size_t(i)];
    if (d2 < r * r) {
      level = i;
      break;
    }
  }
  // Wide: ModelDetail takes any int.
  int64_t biased = int64_t(level) + modeldetail;
  if (biased > count - 1) biased = count - 1;
  if (biased < 0) biased = 0;
  level = int(biased);
  if (level >= static_cast<int>(LODEntity.size())) return 0;
  TEntity* chosen = LODEntity[size_t(level)].get();
  // An empty slot, or the level already shown, changes nothing, so Hide and Show run only on a
  // switch.
  if (!chosen || chosen == currentLODEntity.get()) return 0;
  Ref<TModel> keep(this);
  if (Ref<TEntity> old = currentLODEntity) {
    old->Hide();
    // Detached without moving it: its renderable count leaves the model's.
    if (old->parent.get() == this) {
      if (old->HasRenderables()) RenderableKidChanged(-1);
      Drop(old->parentLink);
      old->parent = nullptr;
      HideAnswersStale();
      InvalidateRecursiveAABB();
    }
  }
  currentLODEntity = chosen;
  chosen->_hidden = 1;  // so that Show does its work
  chosen->SetParent(this, 0);
  chosen->UpdateAABB();
  chosen->Show();
  return 0;
}

int TModel::SetLODDistance(float distance, int index) {
  if (reference && index >= 0 && index < TModelRef::kLevelDistances) reference->LODDistance[size_t(index)] = distance;
  return 0;
}

template <class F>
void TModel::ForEachLevel(bool skipEmpty, F f) {
  // The count comes from the reference and is capped by the slots. With LOD_count 3 and slots [a,
  // empty, c], skipEmpty false visits only a, and true visits a and c.
  const int count = reference ? reference->LOD_count : 0;
  // A copy: a setter may change the levels.
  const std::vector<Ref<TEntity>> levels = LODEntity;
  for (int i = 0; i < count && i < static_cast<int>(levels.size()); ++i) {
    if (!levels[size_t(i)]) {
      if (skipEmpty) continue;
      break;
    }
    f(levels[size_t(i)].get());
  }
}

// ---- Setters reaching the levels ----------------------------------------------------------------

int TModel::Paint(Object* material, int recursive) {
  TEntity::Paint(material, recursive);
  if (recursive) ForEachLevel(false, [&](TEntity* e) { e->Paint(material, 1); });
  return 0;
}

int TModel::SetShadowMode(int mode, int recursive) {
  TEntity::SetShadowMode(mode, recursive);
  castshadows = mode;
  if (recursive) ForEachLevel(false, [&](TEntity* e) { e->SetShadowMode(mode, 1); });
  return 0;
}

int TModel::ClearAnimation() {
  ForEachLevel(true, [](TEntity* e) { e->ClearAnimation(); });
  return TEntity::ClearAnimation();
}

int TModel::SetOrder(int newOrder, int recursive) {
  if (recursive) ForEachLevel(true, [&](TEntity* e) { e->SetOrder(newOrder, 1); });
  return TEntity::SetOrder(newOrder, recursive);
}

int TModel::SetColor(const float* p, int recursive) {
  if (!p) RuntimeError("SetColor: the colour is Null");
  // The colour object is made on first use and is kept even when not recursive; only a recursive
  // call passes it on to the levels and the entity.
  if (!color) color = New<TVec4>();
  color->Set(Vec4f{p[0], p[1], p[2], p[3]});
  if (recursive) {
    ForEachLevel(true, [&](TEntity* e) { e->SetColor(p, 1); });
    TEntity::SetColor(p, 1);
  }
  return 0;
}

int TModel::SetOcclusionMode(int mode, int recursive) {
  // Any non-zero mode turns occlusion queries on; the model's own queries change even when the
  // call is not recursive.
  if (mode != 0) {
    EnableQueries();
  } else {
    DisableQueries();
  }
  if (recursive) ForEachLevel(false, [&](TEntity* e) { e->SetOcclusionMode(mode, 1); });
  return 0;
}

int TModel::SetViewDistance(int viewClass, int recursive) {
  if (recursive) ForEachLevel(true, [&](TEntity* e) { e->SetViewDistance(viewClass, 1); });
  return TEntity::SetViewDistance(viewClass, recursive);
}

int TModel::SetShadowRange(float range, int recursive) {
  shadowdistance = range;
  if (recursive) ForEachLevel(true, [&](TEntity* e) { e->SetShadowRange(range, 1); });
  return 0;
}

int TModel::SetCollisionType(int type, int recursive) {
  collisiontype = static_cast<float>(type);
  if (recursive) ForEachLevel(false, [&](TEntity* e) { e->SetCollisionType(type, 1); });
  return 0;
}

int TModel::SetGroup(TGroup* newGroup, int recursive) {
  // Any group other than the world's root turns autogroup off, even a group the model is already
  // in.
  if (!(world && newGroup == world->root.get())) autogroup = 0;
  // For the same group nothing changes, the levels included.
  if (newGroup == group.get()) return 0;
  RemoveFromGroup();
  group = newGroup;
  // A hidden model records its group but is not listed in it.
  if (newGroup && !Hidden()) {
    grouplink = AddToGroup(newGroup);
    // The group is marked altered when its box does not hold the model's box.
    if (!newGroup->aabb->Value().Contains(aabb->Value())) newGroup->altered = 1;
  }
  if (recursive) ForEachLevel(true, [&](TEntity* e) { e->SetGroup(newGroup, 1); });
  return 0;
}

int TModel::UpdateHierarchicalAABB(TAABB*) { return 0; }

int TModel::AddToAABBUpdateList() { return 0; }

TEntity* TModel::FindChild(const std::string& name) {
  // The model's own name is read through TEntity::GetKey, which bypasses the GetKey hook. After
  // that only the level copies are searched, in order, stopping at the first empty slot.
  if (TEntity::GetKey("name", "") == name) return this;
  TEntity* found = nullptr;
  ForEachLevel(false, [&](TEntity* e) {
    if (!found) found = e->FindChild(name);
  });
  return found;
}

// ---- Lifetime ---------------------------------------------------------------------------------

int TModel::FreeOne() {
  Ref<TModel> keep(this);
  Drop(updatelink);
  Drop(aabbupdatelink);
  Drop(updatephysicslink);
  Drop(instancelink);
  if (Ref<TModelRef> r = reference) {
    // The Free script runs while the model still has its reference and levels.
    CallObjectScript(this, "Free");
    for (Ref<TEntity>& level : LODEntity) {
      // Each level copy is freed unless it is already freed, and every slot is emptied.
      if (level && !level->IsFreed()) level->Free();
      level = nullptr;
    }
    // This model may be one of the reference's own levels, which the reference's Free
    // frees again: it must find the model done with its reference by then.
    reference = nullptr;
    // The model releases its count on the reference; the last model to do so frees the reference
    // and its master.
    r->instancecount -= 1;
    if (r->instancecount <= 0) r->Free();
    // A model already freed by the reference's Free returns here without touching its model link
    // or its body again.
    if (IsFreed()) return 0;
  }
  Drop(modellink);
  currentLODEntity = nullptr;
  return TBody::FreeOne();
}

Ref<TEntity> TModel::Copy(int) {
  // A model with a reference copies as a fresh instance of that reference, with its own levels,
  // and one without a reference becomes a bare model. The body's state is copied onto it either
  // way.
  Ref<TModel> copy = reference ? reference->Instance(nullptr, nullptr) : New<TModel>();
  TBody::CopyTo(copy.get(), 0);
  return copy;
}

}  // namespace gh
