// The terrain's answers to the hooks of the layers below it, and the limits of a
// terrain's size.
#include "physics/terrain_hooks.h"
#include "render/camera.h"
#include "render/camera_pass_hooks.h"
#include "terrain/terrain_batch.h"
#include "platform/gl_caps.h"
#include "platform/window.h"
#include "terrain/terrain.h"
#include "terrain/vegetation.h"

namespace gh {

namespace {

constexpr int64_t kMaxTerrainSamples = int64_t(1) << 26;

int TileHidden(TEntity* entity, float x, float z) {
  auto* t = DownCast<TTerrain>(entity);
  if (!t || t->counthiddentiles == 0) return 0;
  return t->GetTileVisibility(t->NearestTile(x / t->scale->x), t->NearestTile(z / t->scale->z)) == 0 ? 1 : 0;
}

int VisibleAtPoint(TEntity* entity, float x, float z) {
  auto* t = DownCast<TTerrain>(entity);
  return t ? t->GetVisibilityAtPoint(x, z) : 1;
}

}  // namespace

bool TTerrain::ResolutionAllowed(int r) {
  if (r < 2 || int64_t(r) * r > kMaxTerrainSamples) return false;
  return !GraphicsOpen() || r <= GLMaxTextureSize();
}

void InstallSceneTerrain();

void InstallTerrainHooks() {
  InstallSceneTerrain();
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
  PhysicsTerrainHooks& physics = TerrainHooksOfPhysics();
  physics.tileHidden = TileHidden;
  physics.visibleAtPoint = VisibleAtPoint;
}

}  // namespace gh
