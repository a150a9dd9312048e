#pragma once
// TTerrainBatch: a terrain's visible sectors, queued by level of detail for drawing.
// DetermineVisibleSectors appends to the queues; a camera's main pass draws them and
// then clears them. One batch per terrain is shared by every camera and light that
// queues it. The queues keep their capacity, so steady frames allocate nothing.
#include <array>
#include <vector>

#include "assets/batch.h"
#include "platform/object.h"

namespace gh {

class TCamera;
class TSector;
class TTerrain;

class TTerrainBatch : public Object {
  GH_OBJECT(TTerrainBatch, Object)

public:
  static constexpr int kContainers = 8;  // levels 0 to 4 are in use

  TTerrainBatch();

  TTerrain* terrain = nullptr;  // set by DetermineVisibleSectors; the terrain owns the batch
  std::array<std::vector<TSector*>, kContainers> container;
  Ref<TBatch> batch;  // the instances of one level while it is drawn

  // Drops the references.
  int Free();
  // Empties every queue.
  int Clear();
  // Sectors queued over all levels.
  int Queued() const;

  // Draws every queued sector, one instanced draw of the level's patch per level: with
  // the terrain's shader variant (shadow 0) or its shadow program (shadow 1, for a
  // light's shadow map). The queues stay filled.
  int Draw(TCamera* camera, int shadow);

  // Makes the terrain's shader variant current with its uniforms and stores it and the
  // layer textures in the terrain material. mode 0 the drawn terrain, 1 the flat
  // colour map.
  static int PrepareTerrainShader(TTerrain* terrain, int mode);
};

}  // namespace gh
