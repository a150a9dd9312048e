// TTerrainBatch: the per-terrain queues of visible sectors.
#include "terrain/terrain_batch.h"

namespace gh {

TTerrainBatch::TTerrainBatch() : batch(New<TBatch>()) {}

int TTerrainBatch::Free() {
  // The queues are emptied before the references are dropped, so no sector pointers stay behind in
  // a freed batch.
  Clear();
  terrain = nullptr;
  batch = nullptr;
  return 0;
}

int TTerrainBatch::Clear() {
  for (std::vector<TSector*>& c : container) c.clear();
  return 0;
}

int TTerrainBatch::Queued() const {
  int n = 0;
  // Sums all eight containers, not only levels 0 to 4, so any sector queued above level 4 is
  // counted too.
  for (const std::vector<TSector*>& c : container) n += int(c.size());
  return n;
}

}  // namespace gh
