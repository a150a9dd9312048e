#pragma once
// What the character controller and the tires ask of a terrain, which is built above
// the physics: the terrain fills these in when it starts. While one is unset no tile is
// hidden and every point is visible.
namespace gh {

class TEntity;

struct PhysicsTerrainHooks {
  // 1 when the terrain hides tiles and the tile under world (x, z) is one of them.
  int (*tileHidden)(TEntity* terrain, float x, float z) = nullptr;
  // 0 where the terrain is not visible at world (x, z).
  int (*visibleAtPoint)(TEntity* terrain, float x, float z) = nullptr;
};

PhysicsTerrainHooks& TerrainHooksOfPhysics();

// The hooks' answers for an entity that may be a terrain (class code 16).
bool TerrainTileHidden(TEntity* entity, float x, float z);
bool TerrainInvisibleAt(TEntity* entity, float x, float z);

}  // namespace gh
