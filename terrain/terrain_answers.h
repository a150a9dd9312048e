#pragma once
// The terrain's answers to what the layers below it ask (scene/terrain_boundary.h): the
// scene loader's terrain, a pick's vegetation, the hidden tiles and invisible points
// that physics skips, the camera pass's sectors, batches and vegetation, and the water
// reflection's terrain detail. The engine start-up connects them; tests derive from them
// to replace a member or two over the real ones.
#include "scene/terrain_boundary.h"

namespace gh {

class TerrainAnswers : public TerrainBoundary {
public:
  std::unique_ptr<SceneTerrain> CreateSceneTerrain(int resolution) override;
  void PickVegetation(TEntity* terrain) override;

  bool TileHidden(TEntity* entity, float x, float z) override;
  bool VisibleAtPoint(TEntity* entity, float x, float z) override;

  Object* DetermineVisibleSectors(TEntity* terrain, TCamera* camera) override;
  void DrawTerrainBatch(Object* batch, TCamera* camera) override;
  void DrawTerrainShadow(Object* batch, TCamera* light) override;
  void DrawVegetation(TEntity* terrain, TCamera* camera) override;

  void TerrainDetail(int level) override;
};

}  // namespace gh
