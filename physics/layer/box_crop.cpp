#include "physics/layer/box_crop.h"

#include <algorithm>

namespace gh::phys {

bool CropBox(const btBoxShape& shape, const btTransform& place, const btVector3& lo, const btVector3& hi,
             btBoxShape& crop, btTransform& cropPlace) {
  const btVector3 half = shape.getHalfExtentsWithMargin();
  btVector3 from, to;
  bool cut = false;
  for (int i = 0; i < 3; ++i) {
    from[i] = std::max(-half[i], lo[i]);
    to[i] = std::min(half[i], hi[i]);
    if (from[i] == -half[i] && to[i] == half[i]) continue;
    // A cut keeps room for the margin inside: a crop thinner than that is no box.
    if (!(to[i] - from[i] > 2 * shape.getMargin())) return false;
    cut = true;
  }
  if (!cut) return false;
  crop = btBoxShape((to - from) * btScalar(0.5));
  crop.setMargin(shape.getMargin());
  cropPlace = place * btTransform(btMatrix3x3::getIdentity(), (to + from) * btScalar(0.5));
  return true;
}

}  // namespace gh::phys
