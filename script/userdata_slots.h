#pragma once
// Numbers for the objects that have userdata in Lua states. Each state's object cache is
// an array of userdata by these numbers (a weak table): the object keeps its number
// (Object::BindingSlot) while any state holds a userdata of it, so finding or storing its
// userdata is one array read or write, and a new object takes a number from the free list
// instead of a hash insert. A number is free again once the last of the object's userdata
// is finalised, and another object may then take it: a state's entry under it is nil by
// then, or a finalised userdata, which holds no object.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/object.h"

namespace gh {

class UserdataSlots {
public:
  // The object's number, given one when it has none; counts one more userdata of it.
  uint32_t Add(Object* o) {
    uint32_t slot = o->BindingSlot();
    if (slot == 0) {
      slot = Take();
      o->SetBindingSlot(slot);
    } else {
      // A second userdata at once (another state, or a new one made before the old one
      // was finalised): counted apart, as most objects never have two.
      auto [it, added] = extra_.try_emplace(slot, 0);
      ++it->second;
    }
    return slot;
  }

  // One userdata of the object was finalised; the last one frees its number.
  void Remove(Object* o) {
    const uint32_t slot = o->BindingSlot();
    if (slot == 0) return;
    if (!extra_.empty()) {
      auto it = extra_.find(slot);
      if (it != extra_.end()) {
        if (--it->second == 0) extra_.erase(it);
        return;
      }
    }
    o->SetBindingSlot(0);
    free_.push_back(slot);
  }

private:
  uint32_t Take() {
    if (!free_.empty()) {
      const uint32_t slot = free_.back();
      free_.pop_back();
      return slot;
    }
    return ++used_;  // (numbers run out only past 2^31 objects living at once)
  }

  uint32_t used_ = 0;  // numbers handed out so far: 1 to used_
  std::vector<uint32_t> free_;
  std::unordered_map<uint32_t, uint32_t> extra_;  // number -> userdata beyond the first
};

}  // namespace gh
