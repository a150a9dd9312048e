// The terrain's answers to the camera pass's hooks.
#include "render/camera.h"
#include "render/camera_pass_hooks.h"
#include "terrain/terrain_batch.h"
#include "terrain/terrain.h"
#include "terrain/vegetation.h"

namespace gh {

void InstallTerrainHooks() {
  CameraPassHooks& pass = TheCameraPassHooks();
  // Every pass starts from an empty batch: a light that leaves terrains out of its
  // shadow map (castTerrainShadows 0) still queued their sectors, which the next pass
  // would otherwise draw over its own at the light's levels of detail.
  pass.determineVisibleSectors = [](TEntity* entity, TCamera* camera) -> Object* {
    auto* t = DownCast<TTerrain>(entity);
    if (!t) return nullptr;
    if (TTerrainBatch* batch = t->terrainbatch.get()) batch->Clear();
    return t->DetermineVisibleSectors(camera);
  };
  // The camera's main pass draws and then empties the queues.
  pass.drawTerrainBatch = [](Object* queued, TCamera* camera) {
    auto* batch = DownCast<TTerrainBatch>(queued);
    if (!batch) return 0;
    batch->Draw(camera, 0);
    return batch->Clear();
  };
  // Cleared after a shadow pass too: the light's sectors (at the light's levels of
  // detail) would otherwise be drawn again by the main pass, over the camera's own.
  pass.drawTerrainShadow = [](Object* queued, TCamera* light) {
    auto* batch = DownCast<TTerrainBatch>(queued);
    if (!batch) return 0;
    batch->Draw(light, 1);
    return batch->Clear();
  };
  InstallVegetationHooks();
}

}  // namespace gh
