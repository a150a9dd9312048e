#pragma once
// The depth-sorted pass of a camera: transparent surfaces and entities drawn after the
// batches, higher `order` first, then back to front, and among equals the one added
// later first.
//
// TZSortObject's Compare never answers "equal" (every item stays a separate entry), so
// it cannot order a std::map or a sort; ZSortList orders its items by the same rule
// with the insertion number as the last key, and reuses its items from pass to pass.
#include <vector>

#include "assets/surface.h"
#include "platform/object.h"
#include "scene/entity.h"

namespace gh {

class TZSortObject : public Object {
  GH_OBJECT(TZSortObject, Object)

public:
  Ref<TEntity> o;         // the mesh or other entity
  Ref<TSurface> surface;  // a mesh's surface to draw; Null for other entities
  float distsqrd = 0;     // squared distance to the camera (less 0.01 for overlays)
  int order = 0;          // the entity's order
  int inserted = 0;       // the insertion number within the pass

  // 1 when other goes after this one (it has the lower order, or the same order and
  // is not farther), else -1.
  int Compare(Object* other) override;
};

class ZSortList {
public:
  void Clear();
  void Add(TEntity* entity, TSurface* surface, float distanceSquared, int order);
  // Puts the items in drawing order.
  void Sort();
  int Count() const { return count_; }
  TZSortObject* At(int i) const { return items_[size_t(i)]; }

private:
  std::vector<Ref<TZSortObject>> pool_;  // grows, never shrinks: a steady pass allocates nothing
  std::vector<TZSortObject*> items_;
  int count_ = 0;
};

}  // namespace gh
