/*
 * Keeps one process-wide table of terrain hooks and asks it only about entities of the terrain
 * class; a hook that is not set, or any other class, makes both answers false.
 */
#include "physics/terrain_hooks.h"

#include "scene/entity.h"

namespace gh {

PhysicsTerrainHooks& TerrainHooksOfPhysics() {
  static PhysicsTerrainHooks hooks;
  return hooks;
}

bool TerrainTileHidden(TEntity* entity, float x, float z) {
  PhysicsTerrainHooks& hooks = TerrainHooksOfPhysics();
  return entity->GetClass() == kClassTerrain && hooks.tileHidden && hooks.tileHidden(entity, x, z) != 0;
}

bool TerrainInvisibleAt(TEntity* entity, float x, float z) {
  PhysicsTerrainHooks& hooks = TerrainHooksOfPhysics();
  return entity->GetClass() == kClassTerrain && hooks.visibleAtPoint && hooks.visibleAtPoint(entity, x, z) == 0;
}

}  // namespace gh
