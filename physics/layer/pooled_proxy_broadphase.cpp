#include "physics/layer/pooled_proxy_broadphase.h"

#include <LinearMath/btScalar.h>

#include <new>

// createProxy and destroyProxy repeat Bullet 3.24's btDbvtBroadphase step by step on its
// protected state (the two trees, the stage lists, the proxy ids, the deferred pair
// search, the clean-up flag). Another version may add a step or change what that state
// means, and its broadphase would then update, pair or free the proxies made here wrongly.
static_assert(BT_BULLET_VERSION == 324, "PooledProxyBroadphase repeats the broadphase of Bullet 3.24");

namespace gh::phys {
namespace {

// A new proxy's pairs with the leaves of a tree it overlaps, as Bullet's broadphase
// records them.
struct NewPairs : btDbvt::ICollide {
  NewPairs(btDbvtBroadphase& broadphase, btDbvtProxy& proxy) : broadphase(broadphase), proxy(proxy) {}
  void Process(const btDbvtNode* a, const btDbvtNode* b) override {
    if (a == b) return;
    broadphase.m_paircache->addOverlappingPair(static_cast<btDbvtProxy*>(a->data),
                                               static_cast<btDbvtProxy*>(b->data));
    ++broadphase.m_newpairs;
  }
  void Process(const btDbvtNode* leaf) override { Process(leaf, proxy.leaf); }

  btDbvtBroadphase& broadphase;
  btDbvtProxy& proxy;
};

// The stage lists: a new proxy goes first.
void Link(btDbvtProxy* proxy, btDbvtProxy*& list) {
  proxy->links[0] = nullptr;
  proxy->links[1] = list;
  if (list) list->links[0] = proxy;
  list = proxy;
}

void Unlink(btDbvtProxy* proxy, btDbvtProxy*& list) {
  if (proxy->links[0]) {
    proxy->links[0]->links[1] = proxy->links[1];
  } else {
    list = proxy->links[1];
  }
  if (proxy->links[1]) proxy->links[1]->links[0] = proxy->links[0];
}

}  // namespace

btBroadphaseProxy* PooledProxyBroadphase::createProxy(const btVector3& aabbMin, const btVector3& aabbMax,
                                                      int shapeType, void* userPtr, int collisionFilterGroup,
                                                      int collisionFilterMask, btDispatcher* dispatcher) {
  void* place = pool_.ProxyPlace(userPtr);
  if (!place) {
    return btDbvtBroadphase::createProxy(aabbMin, aabbMax, shapeType, userPtr, collisionFilterGroup,
                                         collisionFilterMask, dispatcher);
  }
  auto* proxy = ::new (place) btDbvtProxy(aabbMin, aabbMax, userPtr, collisionFilterGroup, collisionFilterMask);
  const btDbvtVolume box = btDbvtVolume::FromMM(aabbMin, aabbMax);
  proxy->stage = m_stageCurrent;
  proxy->m_uniqueId = ++m_gid;
  proxy->leaf = m_sets[DYNAMIC_SET].insert(box, proxy);
  Link(proxy, m_stageRoots[m_stageCurrent]);
  if (!m_deferedcollide) {
    NewPairs pairs(*this, *proxy);
    m_sets[DYNAMIC_SET].collideTV(m_sets[DYNAMIC_SET].m_root, box, pairs);
    m_sets[FIXED_SET].collideTV(m_sets[FIXED_SET].m_root, box, pairs);
  }
  return proxy;
}

void PooledProxyBroadphase::destroyProxy(btBroadphaseProxy* absolute, btDispatcher* dispatcher) {
  if (!pool_.HoldsProxy(absolute)) {
    btDbvtBroadphase::destroyProxy(absolute, dispatcher);
    return;
  }
  auto* proxy = static_cast<btDbvtProxy*>(absolute);
  m_sets[proxy->stage == STAGECOUNT ? FIXED_SET : DYNAMIC_SET].remove(proxy->leaf);
  Unlink(proxy, m_stageRoots[proxy->stage]);
  m_paircache->removeOverlappingPairsContainingProxy(proxy, dispatcher);
  proxy->~btDbvtProxy();
  m_needcleanup = true;
}

}  // namespace gh::phys
