#pragma once
// What the camera pass leaves to subsystems built after it: lights (shadow maps and
// their guides), terrains (visible sectors and their batches) and vegetation. Each
// fills in its entries when it starts; while an entry is unset the pass skips that part
// (no shadow maps, no light guides, no terrain, no vegetation).
namespace gh {

class Object;
class TCamera;
class TEntity;

struct CameraPassHooks {
  // ---- Lights ----------------------------------------------------------------------
  // DrawShadows: renders the light's shadow map for the camera (TLight.RenderShadow).
  // The pass asks it for every queued directional light that is valid and casts
  // shadows, and every point and spot light that casts shadows and whose
  // drawShadowNeeded answers non-zero.
  int (*renderShadow)(TCamera* light, TCamera* camera) = nullptr;
  int (*drawShadowNeeded)(TCamera* light) = nullptr;
  // DrawLightHelpers: the light's range and, for a spot light, its outer cone angle in
  // degrees; false draws no guide for it.
  bool (*lightGuide)(TCamera* light, float* range, float* outerConeAngle) = nullptr;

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
