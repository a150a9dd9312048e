#pragma once
// A world's rigid bodies, stored side by side in blocks. Bullet's passes over the
// bodies (bounds, integration, islands, solver set-up) then read neighbouring memory
// instead of one allocation each, scattered between the engine's objects of the body.
#include <memory>
#include <vector>

#include "physics/layer/layer_common.h"

namespace gh::phys {

class RigidBodyPool {
public:
  RigidBodyPool() = default;
  ~RigidBodyPool();
  RigidBodyPool(const RigidBodyPool&) = delete;
  RigidBodyPool& operator=(const RigidBodyPool&) = delete;

  // Destroys a body made by Make and keeps its slot for the next one.
  struct Delete {
    RigidBodyPool* pool = nullptr;
    void operator()(btRigidBody* body) const;
  };
  using Ptr = std::unique_ptr<btRigidBody, Delete>;

  Ptr Make(const btRigidBody::btRigidBodyConstructionInfo& info);

private:
  // btRigidBody wants 16-byte alignment.
  static constexpr size_t kSlot = (sizeof(btRigidBody) + 15) & ~size_t(15);
  static constexpr size_t kSlotsPerBlock = 64;

  std::vector<void*> blocks_;
  std::vector<void*> free_;  // taken from the back: a new block hands out its slots in order
};

}  // namespace gh::phys
