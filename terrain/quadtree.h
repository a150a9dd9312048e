#pragma once
// TQuadTree: the vegetation quad tree of a terrain, built by the vegetation layers. A
// terrain holds one once vegetation exists; until then its `quadtree` stays Null and
// Initialize makes none.
#include "platform/object.h"

namespace gh {

class TQuadTree : public Object {
  GH_OBJECT(TQuadTree, Object)
};

}  // namespace gh
