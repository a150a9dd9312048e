#include "physics/layer/rigid_body_pool.h"

#include <algorithm>
#include <functional>
#include <new>

namespace gh::phys {

RigidBodyPool::~RigidBodyPool() {
  // The world destroys its bodies before the pool goes.
  for (char* block : blocks_) btAlignedFree(block);
}

RigidBodyPool::Ptr RigidBodyPool::Make(const btRigidBody::btRigidBodyConstructionInfo& info) {
  if (free_.empty()) {
    auto* block = static_cast<char*>(btAlignedAlloc(int(kSlot * kSlotsPerBlock), 16));
    if (!block) throw std::bad_alloc();
    blocks_.insert(std::upper_bound(blocks_.begin(), blocks_.end(), block, std::less<>()), block);
    for (size_t i = kSlotsPerBlock; i-- > 0;) free_.push_back(block + i * kSlot);
  }
  void* slot = free_.back();
  free_.pop_back();
  try {
    return Ptr(::new (slot) btRigidBody(info), Delete{this});
  } catch (...) {
    free_.push_back(slot);
    throw;
  }
}

void RigidBodyPool::Delete::operator()(btRigidBody* body) const {
  body->~btRigidBody();
  pool->free_.push_back(body);
}

char* RigidBodyPool::SlotAt(uintptr_t address) const {
  // The last block starting at or before the address (addresses as numbers: a proxy of
  // another kind has no slot before it to point into).
  auto it = std::upper_bound(blocks_.begin(), blocks_.end(), address,
                             [](uintptr_t a, const char* block) { return a < uintptr_t(block); });
  if (it == blocks_.begin()) return nullptr;
  char* block = *--it;
  const uintptr_t offset = address - uintptr_t(block);
  if (offset >= kSlot * kSlotsPerBlock || offset % kSlot != 0) return nullptr;
  return block + offset;
}

void* RigidBodyPool::ProxyPlace(const void* object) const {
  char* slot = SlotAt(uintptr_t(object));
  return slot ? slot + kBodyBytes : nullptr;
}

bool RigidBodyPool::HoldsProxy(const void* proxy) const { return SlotAt(uintptr_t(proxy) - kBodyBytes) != nullptr; }

}  // namespace gh::phys
