#include "physics/layer/pair_walk_ahead.h"

#include <functional>

#include "physics/layer/body.h"
#include "physics/layer/memory_ahead.h"

namespace gh::phys {
namespace {

// How far ahead of the pair at hand: the proxies and the algorithm farthest; once they
// have arrived, the Bullet bodies and the manifolds they point to; once those have
// arrived, the layer's bodies their user pointers name.
constexpr int kFar = 16, kMiddle = 8, kNear = 4;
// A manifold's header and first points.
constexpr size_t kManifoldHead = 256;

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
    PrefetchLines(middle.m_pProxy0->m_clientObject, sizeof(btCollisionObject));
    PrefetchLines(middle.m_pProxy1->m_clientObject, sizeof(btCollisionObject));
    if (middle.m_algorithm) {
      manifolds_.resize(0);
      middle.m_algorithm->getAllContactManifolds(manifolds_);
      for (int m = 0; m < manifolds_.size(); ++m) {
        // The first points, and the tail with the bodies and the count of points.
        PrefetchLines(manifolds_[m], kManifoldHead);
        PrefetchManifoldTail(manifolds_[m]);
      }
    }
  }
  if (i + kNear < n) {
    const btBroadphasePair& near = first[i + kNear];
    for (const btBroadphaseProxy* proxy : {near.m_pProxy0, near.m_pProxy1}) {
      const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
      if (const void* body = object->getUserPointer()) PrefetchLines(body, sizeof(Body));
    }
  }
}

}  // namespace gh::phys
