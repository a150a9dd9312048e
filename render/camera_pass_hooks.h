#pragma once
// What the camera pass leaves to subsystems built above it: terrains (visible sectors
// and their batches) and vegetation. Each fills in its entries when it starts; while an
// entry is unset the pass skips that part (no terrain, no vegetation).
namespace gh {

class Object;
class TCamera;
class TEntity;

struct CameraPassHooks {
  // ---- Terrains and vegetation (element mask 0x10 and 0x8000) ----------------------
  // The terrain's batch of sectors visible to the camera (TTerrain.DetermineVisibleSectors).
  Object* (*determineVisibleSectors)(TEntity* terrain, TCamera* camera) = nullptr;
  // Draws a terrain batch for the camera and clears it (TTerrainBatch.Draw, Clear).
  int (*drawTerrainBatch)(Object* batch, TCamera* camera) = nullptr;
  // A light's shadow pass: draws a terrain batch into the light's shadow map
  // (TTerrainBatch.Draw(light, 1)) and clears it, so that the camera's main pass that
  // follows draws only its own sectors.
  int (*drawTerrainShadow)(Object* batch, TCamera* light) = nullptr;
  // Draws a terrain's vegetation for the camera (the quad tree and its layers), with
  // the time spent counted by the pass; nothing for a terrain without vegetation.
  int (*drawVegetation)(TEntity* terrain, TCamera* camera) = nullptr;
};

CameraPassHooks& TheCameraPassHooks();

}  // namespace gh
