#include "terrain/terrain_answers.h"

#include "terrain/terrain.h"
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
  if (!t || t->counthiddentiles == 0) return false;
  return t->GetTileVisibility(t->NearestTile(x / t->scale->x), t->NearestTile(z / t->scale->z)) == 0;
}

bool TerrainAnswers::VisibleAtPoint(TEntity* entity, float x, float z) {
  TTerrain* t = TerrainOf(entity);
  return !t || t->GetVisibilityAtPoint(x, z) != 0;
}

}  // namespace gh
