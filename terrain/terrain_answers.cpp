#include "terrain/terrain_answers.h"

#include "render/camera.h"
#include "terrain/terrain.h"
#include "terrain/terrain_batch.h"
#include "terrain/terrain_commands.h"
#include "terrain/terrain_scene.h"
#include "terrain/vegetation.h"

namespace gh {

namespace {

// Physics asks about every entity its contacts and casts meet: the class code sorts out
// the terrains before the cast.
TTerrain* TerrainOf(TEntity* entity) {
  return entity->GetClass() == kClassTerrain ? DownCast<TTerrain>(entity) : nullptr;
}

}  // namespace

std::unique_ptr<SceneTerrain> TerrainAnswers::CreateSceneTerrain(int resolution) {
  return gh::CreateSceneTerrain(resolution);
}

void TerrainAnswers::PickVegetation(TEntity* terrain) {
  if (auto* t = DownCast<TTerrain>(terrain)) PickTerrainVegetation(t);
}

bool TerrainAnswers::TileHidden(TEntity* entity, float x, float z) {
  TTerrain* t = TerrainOf(entity);
  return t && t->counthiddentiles != 0 && t->GetVisibilityAtPoint(x, z) == 0;
}

bool TerrainAnswers::VisibleAtPoint(TEntity* entity, float x, float z) {
  TTerrain* t = TerrainOf(entity);
  return !t || t->GetVisibilityAtPoint(x, z) != 0;
}

// Every pass starts from an empty batch: a light that leaves terrains out of its shadow
// map (castTerrainShadows 0) still queued their sectors, which the next pass would
// otherwise draw over its own at the light's levels of detail.
Object* TerrainAnswers::DetermineVisibleSectors(TEntity* terrain, TCamera* camera) {
  auto* t = DownCast<TTerrain>(terrain);
  if (!t) return nullptr;
  if (TTerrainBatch* batch = t->terrainbatch.get()) batch->Clear();
  return t->DetermineVisibleSectors(camera);
}

// The camera's main pass draws and then empties the queues.
void TerrainAnswers::DrawTerrainBatch(Object* queued, TCamera* camera) {
  auto* batch = DownCast<TTerrainBatch>(queued);
  if (!batch) return;
  batch->Draw(camera, 0);
  batch->Clear();
}

// Cleared after a shadow pass too: the light's sectors (at the light's levels of detail)
// would otherwise be drawn again by the main pass, over the camera's own.
void TerrainAnswers::DrawTerrainShadow(Object* queued, TCamera* light) {
  auto* batch = DownCast<TTerrainBatch>(queued);
  if (!batch) return;
  batch->Draw(light, 1);
  batch->Clear();
}

void TerrainAnswers::DrawVegetation(TEntity* terrain, TCamera* camera) {
  if (auto* t = DownCast<TTerrain>(terrain)) DrawTerrainVegetation(t, camera);
}

void TerrainAnswers::TerrainDetail(int level) { gh::TerrainDetail(level); }

}  // namespace gh
