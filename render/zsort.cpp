#include "render/zsort.h"

#include <algorithm>
#include <limits>

#include "assets/surface.h"
#include "scene/entity.h"

namespace gh {

int TZSortObject::Compare(Object* other) {
  auto* z = DownCast<TZSortObject>(other);
  if (!z) return Object::Compare(other);
  if (z->order != order) return z->order > order ? 1 : -1;
  return z->distsqrd <= distsqrd ? -1 : 1;
}

void ZSortList::Clear() {
  for (int i = 0; i < count_; ++i) {
    // Drop what the items hold, so that a freed entity does not wait for the next pass.
    pool_[size_t(i)]->o = nullptr;
    pool_[size_t(i)]->surface = nullptr;
  }
  count_ = 0;
  items_.clear();
}

void ZSortList::Add(TEntity* entity, TSurface* surface, float distanceSquared, int order) {
  if (size_t(count_) == pool_.size()) pool_.push_back(New<TZSortObject>());
  TZSortObject* z = pool_[size_t(count_)].get();
  z->o = entity;
  z->surface = surface;
  z->distsqrd = distanceSquared;
  z->order = order;
  z->inserted = count_++;
  items_.push_back(z);
}

void ZSortList::Sort() {
  // A distance that is no number sorts as the nearest, so that the order stays total.
  auto key = [](float d) { return d == d ? d : -std::numeric_limits<float>::infinity(); };
  std::sort(items_.begin(), items_.end(), [&key](const TZSortObject* a, const TZSortObject* b) {
    if (a->order != b->order) return a->order > b->order;
    const float da = key(a->distsqrd), db = key(b->distsqrd);
    if (da != db) return da > db;
    return a->inserted > b->inserted;
  });
}

}  // namespace gh
