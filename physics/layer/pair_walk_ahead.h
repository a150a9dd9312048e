#pragma once
// The dispatcher walks the pair cache's array in order and calls the near callback for
// each pair, but a pair's two bodies, its collision algorithm and its manifold lie
// scattered over the heap (pairs come and go in no order). Each pair then began with
// misses the processor could not overlap: the algorithm's first word, the manifold's
// points, the bodies' flags. Asking for the memory of the pairs a few places ahead
// overlaps those misses with the work on the pairs before them.
#include <btBulletCollisionCommon.h>

namespace gh::phys {

class PairWalkAhead {
public:
  // The pair cache's array, which the cache keeps as long as it lives (its contents
  // move as it grows, the array object does not).
  void Watch(const btBroadphasePairArray& pairs) { pairs_ = &pairs; }
  // Called with each pair the near callback is given; a pair that does not lie in the
  // array watched (a call from elsewhere than the dispatcher's walk) asks for nothing.
  void Fetch(const btBroadphasePair& pair);

private:
  const btBroadphasePairArray* pairs_ = nullptr;
  btManifoldArray manifolds_;  // scratch
};

}  // namespace gh::phys
