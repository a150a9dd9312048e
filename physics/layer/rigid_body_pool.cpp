#include "physics/layer/rigid_body_pool.h"

#include <new>

namespace gh::phys {

RigidBodyPool::~RigidBodyPool() {
  // The world destroys its bodies before the pool goes.
  for (void* block : blocks_) btAlignedFree(block);
}

RigidBodyPool::Ptr RigidBodyPool::Make(const btRigidBody::btRigidBodyConstructionInfo& info) {
  if (free_.empty()) {
    auto* block = static_cast<char*>(btAlignedAlloc(int(kSlot * kSlotsPerBlock), 16));
    if (!block) throw std::bad_alloc();
    blocks_.push_back(block);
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

}  // namespace gh::phys
