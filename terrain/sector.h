#pragma once
// TSector: one square of 64 x 64 sample intervals of a terrain, drawn as one instance of
// the patch mesh of its level of detail. Sector (i, j) covers samples i*64 .. i*64 + 64
// along X and j*64 .. j*64 + 64 along Z; neighbours share their border samples.
//
// `offset` and `center` are in grid units (one per sample interval, the terrain centred
// on the origin); world positions are offset.x * scale.x and offset.z * scale.z.
#include <cstdint>

#include "math/box.h"
#include "math/vector.h"
#include "platform/object.h"

namespace gh {

class TTerrain;

class TSector : public Object {
  GH_OBJECT(TSector, Object)

public:
  int px = 0, py = 0;           // column along X, row along Z
  TTerrain* terrain = nullptr;  // the owner, which outlives its sectors
  Vec3f offset, center;         // minimum corner and centre, grid units
  AABBf aabb;                   // world bounds of the sector's ground
  uint8_t layeractive[5] = {};  // not read by any operation
  int renderTicks = 0;          // the world's render tick when last queued for drawing
  float dist = 0;               // squared distance from the level-of-detail viewpoint
  int counthiddentiles = 0;     // hidden tiles inside the sector

  // Drops the owner.
  int Destroy();
  // -1 when the other sector is farther, else 1: nearer sectors sort first.
  int Compare(Object* other) override;
  // Bounds from the terrain's samples: x and z from the centre and the sector size, y
  // the range of the 65 x 65 samples the sector covers (scaled by the altitude).
  int UpdateAABB();
};

}  // namespace gh
