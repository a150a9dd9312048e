// TEntity keys, named objects and hierarchy: re-parenting with or without keeping the
// world pose, the renderable count that tells the octree which subtrees draw anything,
// and finding, counting and indexing children.
#include "math/space_transform.h"
#include "platform/text.h"
#include "scene/class_key.h"
#include "scene/entity.h"
#include "scene/subtree_walk.h"

namespace gh {

// ---- Keys and named objects ----------------------------------------------------------------

void TEntity::SetClassKey(const char* name) {
  classKey_ = ClassKeyNumber(name);
  keys.erase("class");
}

int TEntity::SetKey(const std::string& key, const std::string& value) {
  std::string k = ToLower(key);
  if (k == "class") {
    // Cleared, the kind's own class goes too; set back to it, it needs no node again.
    if (value.empty()) classKey_ = 0;
    if (classKey_ != 0 && value == ClassKeyName(classKey_)) {
      keys.erase(k);
      return 0;
    }
  }
  if (!value.empty()) {
    keys[k] = value;
  } else {
    keys.erase(k);
  }
  return 0;
}

std::string TEntity::GetKey(const std::string& key, const std::string& defaultValue) {
  std::string k = ToLower(key);
  auto it = keys.find(k);
  if (it == keys.end() && classKey_ != 0 && k == "class") return ClassKeyName(classKey_);
  if (it == keys.end() || it->second.empty()) return defaultValue;
  return it->second;
}

int TEntity::SetObject(const std::string& key, Object* object) {
  std::string k = ToLower(key);
  if (!object) {
    if (objects) objects->erase(k);
    return 0;
  }
  if (!objects) objects = std::make_unique<std::map<std::string, Ref<Object>>>();
  (*objects)[k] = object;
  return 0;
}

Object* TEntity::GetObject(const std::string& key, Object* defaultValue) {
  if (!objects) return defaultValue;
  auto it = objects->find(ToLower(key));
  return it == objects->end() ? defaultValue : it->second.get();
}

// ---- Hierarchy ------------------------------------------------------------------------------

void TEntity::RenderableKidChanged(int delta, bool placeRoot) {
  for (TEntity* e = this; e; e = e->parent.get()) {
    const bool had = e->HasRenderables();
    e->renderablekids += delta;
    if (had == e->HasRenderables()) return;  // the ancestors' answers stay as they are
    // The root's subtree started or stopped having something to draw.
    if (!e->parent && placeRoot) e->UpdateOctreeNode();
  }
}

int TEntity::CountRenderableEntities() {
  int count = 0;
  WalkSubtree(
      this,
      [&count](TEntity* e) {
        if (!e->HasRenderables()) return false;
        count += e->isrenderable;
        return e->renderablekids != 0;
      },
      [](TEntity*) {});
  return count;
}

int TEntity::SetParent(TEntity* newparent, int keepglobal) {
  RequireWorld("SetParent");
  if (newparent) {
    if (newparent->IsFreed()) ScriptInputError("SetParent: the new parent has been freed");
    // Without kids the entity has no descendant to meet on the way up: a deep chain is
    // built by adding leaves, each in constant time.
    for (TEntity* a = newparent; a; a = !HasKids() ? nullptr : a->parent.get()) {
      if (a == this) ScriptInputError("SetParent: an entity cannot become a child of itself or of its descendants");
    }
  }
  // What Hidden kept for the entity, and for its subtree, was found under the old parent.
  if (!HasKids()) {
    hideAnswerEpoch_ = 0;
  } else {
    HideAnswersStale();
  }
  Ref<TEntity> keep(this);    // leaving the old parent's kids may release the last reference
  RefreshLocalOrientation();  // derived against the parent it had

  if (parent) {
    if (HasRenderables()) {
      parent->RenderableKidChanged(-1);
      parent->InvalidateRecursiveAABB();
    }
    DropLink(parentLink);
    if (keepglobal) {
      // The local values become the world values.
      Mat4f m = Matrix();
      quaternion = m.Rotation();
      rotation->Set(quaternion.ToEuler());
      position->Set(m.Translation());
      scale->Set(m.Scale());
    }
  }
  model = nullptr;
  if (!newparent) {
    parent = nullptr;
  } else {
    if (keepglobal) {
      Mat4f m = newparent->Matrix().Inverse().Times(Matrix());
      position->Set(m.Translation());
      quaternion = m.Rotation();
      scale->Set(m.Scale());
      rotation->Set(quaternion.ToEuler());
      // Recomposed once with the parent field still naming the old parent.
      Vec3f p = position->Value();
      SetPosition(p.data(), 0);
    }
    parent = newparent;
    parentLink = newparent->KidList().AddLast(this);
  }
  UpdateMatrix(1);
  if (parent && parent->Hidden()) {
    hierarchalhidestate = 1.0f;
    HideUpdate();
  }
  InvalidateRecursiveAABB();
  if (parent) {
    parent->InvalidateRecursiveAABB();
    if (HasRenderables()) parent->RenderableKidChanged(+1);
  }
  // A detached entity is queued for the octree, an attached one leaves it.
  UpdateOctreeNode();
  return 0;
}

TEntity* TEntity::FindChild(const std::string& name) {
  if (GetKey("name", "") == name) return this;
  for (Object* o : Kids()) {
    if (TEntity* found = static_cast<TEntity*>(o)->FindChild(name)) return found;
  }
  return nullptr;
}

int TEntity::CountChildren() { return kids ? kids->Count() : 0; }

TEntity* TEntity::GetChild(int index) {
  if (index < 1 || index > CountChildren()) ScriptInputError("List index out of range");
  return static_cast<TEntity*>(kids->ValueAtIndex(index - 1));
}

}  // namespace gh
