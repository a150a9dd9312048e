#pragma once
// A world's rigid bodies, stored side by side in blocks, each with room for its
// broadphase proxy right behind it (pooled_proxy_broadphase.h). Bullet's passes over
// the bodies (bounds, integration, islands, solver set-up) and over the pairs (each
// pair's two proxies, then their bodies) then read neighbouring memory instead of one
// allocation each, scattered between the engine's objects of the body.
#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>

#include <cstdint>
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

  // The room for the proxy of a body made here; null for any other object.
  void* ProxyPlace(const void* object) const;
  // Whether a proxy lies in such a room.
  bool HoldsProxy(const void* proxy) const;

private:
  // btRigidBody and the proxy want 16-byte alignment.
  static constexpr size_t kBodyBytes = (sizeof(btRigidBody) + 15) & ~size_t(15);
  static constexpr size_t kSlot = kBodyBytes + ((sizeof(btDbvtProxy) + 15) & ~size_t(15));
  static constexpr size_t kSlotsPerBlock = 64;

  // The slot starting at the address; null when none does.
  char* SlotAt(uintptr_t address) const;

  std::vector<char*> blocks_;  // by address
  std::vector<void*> free_;    // taken from the back: a new block hands out its slots in order
};

}  // namespace gh::phys
