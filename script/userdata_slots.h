#pragma once
// Numbers for the objects that have userdata in Lua states. Each state's object cache is
// an array of userdata by these numbers (a weak table): the object keeps its number
// (Object::BindingSlot) while any state holds a userdata of it, so finding or storing its
// userdata is one array read or write, and a new object takes a number from the free list
// instead of a hash insert. A number is free again once the last of the object's userdata
// is finalised, and another object may then take it: a state's entry under it is nil by
// then, or a finalised userdata, which holds no object.
#include <cstdint>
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
    }
    ++boxes_[slot];
    return slot;
  }

  // One userdata of the object was finalised; the last one frees its number.
  void Remove(Object* o) {
    const uint32_t slot = o->BindingSlot();
    if (slot == 0 || --boxes_[slot] != 0) return;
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
    // (Numbers run out only past 2^31 objects living at once.)
    boxes_.push_back(0);
    return static_cast<uint32_t>(boxes_.size() - 1);
  }

  std::vector<uint32_t> boxes_ = {0};  // userdata per number; 0 is no number
  std::vector<uint32_t> free_;
};

}  // namespace gh
