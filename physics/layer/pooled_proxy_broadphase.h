#pragma once
// Bullet's tree broadphase, with the proxy of each of a world's rigid bodies made in
// the room behind the body in its pool (rigid_body_pool.h) instead of an allocation of
// its own: the pair passes read every pair's two proxies and then their bodies, which
// made apart lay among the engine's objects of each body, a page or more from the next
// body's. Any other object's proxy is made as Bullet makes it. Proxies are made,
// linked, tested and removed as Bullet's own broadphase does, in the same order, so the
// pairs and everything after them are the same.
#include "physics/layer/rigid_body_pool.h"

namespace gh::phys {

class PooledProxyBroadphase : public btDbvtBroadphase {
public:
  explicit PooledProxyBroadphase(const RigidBodyPool& pool) : pool_(pool) {}

  btBroadphaseProxy* createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int shapeType, void* userPtr,
                                 int collisionFilterGroup, int collisionFilterMask,
                                 btDispatcher* dispatcher) override;
  void destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override;

private:
  const RigidBodyPool& pool_;
};

}  // namespace gh::phys
