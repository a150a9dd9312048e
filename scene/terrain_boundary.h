#pragma once
// What the layers below the terrain ask of it: the scene loader's terrain, a pick's
// vegetation, the terrain tiles and points that physics contacts and casts skip, the
// camera pass's sectors, batches and vegetation, and the terrain detail the water
// reflection lowers. terrain/terrain_answers.h answers it; the engine start-up connects
// the answers (engine/engine_boundaries.cpp). Until then the defaults answer "no
// terrain": a scene's terrain block makes nothing, no tile is hidden, every point is
// visible, the pass draws no terrain and no vegetation, and the detail stays as it is.
#include <memory>

#include "scene/scene_terrain.h"

namespace gh {

class Object;
class TCamera;
class TEntity;

class TerrainBoundary {
public:
  // The answers connected now; the defaults while none are.
  static TerrainBoundary& Get();
  // Connects answers (nullptr: the defaults again). They must outlive their use.
  static void Set(TerrainBoundary* answers);

  virtual ~TerrainBoundary() = default;

  // ---- The scene graph --------------------------------------------------------------
  // A scene file's terrain block: CreateTerrain(resolution) in the current world, null
  // when it fails.
  virtual std::unique_ptr<SceneTerrain> CreateSceneTerrain(int /*resolution*/) { return nullptr; }
  // A pick's part of a terrain's vegetation: the root of its quad tree against the pick
  // state's segment, type and radius; it records its own hits.
  virtual void PickVegetation(TEntity* /*terrain*/) {}

  // ---- Physics: asked of any entity a contact or cast meets --------------------------
  // True when the entity is a terrain that hides tiles and the tile under world (x, z)
  // is one of them (the controller's ground and contacts skip it).
  virtual bool TileHidden(TEntity* /*entity*/, float /*x*/, float /*z*/) { return false; }
  // False when the entity is a terrain not visible at world (x, z) (the tires' and
  // ConvexCastToPoint's hits skip it).
  virtual bool VisibleAtPoint(TEntity* /*entity*/, float /*x*/, float /*z*/) { return true; }

  // ---- The camera pass (element mask 0x10 for terrains, 0x8000 for vegetation) ------
  // The terrain's batch of sectors visible to the camera, emptied first; null for none.
  virtual Object* DetermineVisibleSectors(TEntity* /*terrain*/, TCamera* /*camera*/) { return nullptr; }
  // Draws a terrain batch for the camera and clears it.
  virtual void DrawTerrainBatch(Object* /*batch*/, TCamera* /*camera*/) {}
  // A light's shadow pass: draws a terrain batch into the light's shadow map and clears
  // it, so that the camera's main pass that follows draws only its own sectors.
  virtual void DrawTerrainShadow(Object* /*batch*/, TCamera* /*light*/) {}
  // Draws a terrain's vegetation for the camera (the quad tree and its layers); nothing
  // for a terrain without vegetation.
  virtual void DrawVegetation(TEntity* /*terrain*/, TCamera* /*camera*/) {}

  // ---- The framework's water reflection --------------------------------------------
  // TerrainDetail: the level-of-detail bias of every terrain sector.
  virtual void TerrainDetail(int /*level*/) {}
};

}  // namespace gh
