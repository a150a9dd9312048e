#include "physics/layer/pair_walk_ahead.h"

#include <functional>

#include "physics/layer/body.h"

namespace gh::phys {
namespace {

// How far ahead of the pair at hand: the proxies and the algorithm farthest; once they
// have arrived, the Bullet bodies and the manifolds they point to; once those have
// arrived, the layer's bodies their user pointers name.
constexpr int kFar = 16, kMiddle = 8, kNear = 4;
// A manifold's header and first points.
constexpr size_t kManifoldHead = 256;

void Lines(const void* at, size_t size) {
  const char* p = static_cast<const char*>(at);
  for (size_t offset = 0; offset < size; offset += 64) __builtin_prefetch(p + offset);
}

}  // namespace

void PairWalkAhead::Fetch(const btBroadphasePair& pair) {
  const int n = pairs_ ? pairs_->size() : 0;
  if (n == 0) return;
  const btBroadphasePair* first = &(*pairs_)[0];
  const std::less<const btBroadphasePair*> before;
  if (before(&pair, first) || !before(&pair, first + n)) return;
  const int i = static_cast<int>(&pair - first);
  if (i + kFar < n) {
    const btBroadphasePair& far = first[i + kFar];
    __builtin_prefetch(far.m_pProxy0);
    __builtin_prefetch(far.m_pProxy1);
    if (far.m_algorithm) __builtin_prefetch(far.m_algorithm);
  }
  if (i + kMiddle < n) {
    const btBroadphasePair& middle = first[i + kMiddle];
    Lines(middle.m_pProxy0->m_clientObject, sizeof(btCollisionObject));
    Lines(middle.m_pProxy1->m_clientObject, sizeof(btCollisionObject));
    if (middle.m_algorithm) {
      manifolds_.resize(0);
      middle.m_algorithm->getAllContactManifolds(manifolds_);
      for (int m = 0; m < manifolds_.size(); ++m) {
        // The first points, and the tail with the bodies and the count of points.
        const char* manifold = reinterpret_cast<const char*>(manifolds_[m]);
        Lines(manifold, kManifoldHead);
        __builtin_prefetch(manifold + sizeof(btPersistentManifold) - 48);
      }
    }
  }
  if (i + kNear < n) {
    const btBroadphasePair& near = first[i + kNear];
    for (const btBroadphaseProxy* proxy : {near.m_pProxy0, near.m_pProxy1}) {
      const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
      if (const void* body = object->getUserPointer()) Lines(body, sizeof(Body));
    }
  }
}

}  // namespace gh::phys
