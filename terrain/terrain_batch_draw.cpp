// TTerrainBatch::Draw: a terrain's queued sectors, each one instance of its level's
// patch mesh placed at the sector's corner, raised by the heightmap in the shader.
#include <GL/glew.h>

#include "assets/batch.h"
#include "assets/material.h"
#include "assets/surface.h"
#include "assets/texture.h"
#include "platform/window.h"
#include "render/camera.h"
#include "scene/world.h"
#include "terrain/patch_surfaces.h"
#include "terrain/sector.h"
#include "terrain/terrain.h"
#include "terrain/terrain_batch.h"
#include "terrain/terrain_gl.h"
#include "terrain/terrain_shaders.h"

namespace gh {

int TTerrainBatch::Draw(TCamera* camera, int shadow) {
  TTerrain* t = terrain;
  if (!t || !camera || !batch || !t->material || !t->material->reference || !t->heightmap || !GraphicsOpen())
    return 0;
  TMaterial& material = *t->material;
  material.reference->cullface = camera->flippedaxes == 1 || camera->flippedaxes == 3 ? 0 : 1;
  // The scale and size uniforms of every program enabled below are this terrain's.
  TerrainValuesScope values(*t);
  if (shadow) {
    material.SetShader(GetTerrainShadowShader(t->counthiddentiles != 0), 0);
  } else {
    PrepareTerrainShader(t, 0);
  }
  SetFilterOnUnit(t->heightmap.get(), 15, 3);
  // Every map of this terrain, not whatever another terrain left on the units.
  BindTerrainMaps(*t, true);
  UploadTerrainPatchSurfaces();
  const auto& patches = TerrainPatchSurfaces();
  TWorld* world = t->world.get();
  const float sx = t->scale->x, sz = t->scale->z;
  Mat4f m = Mat4f::Identity();
  for (int level = 0; level < t->detaillevels && level < kPatchLevels; ++level) {
    std::vector<TSector*>& queue = container[size_t(level)];
    TSurface* patch = patches[size_t(level)].get();
    if (queue.empty() || !patch) continue;
    patch->material = t->material;
    for (TSector* s : queue) {
      if (world) ++world->TerrainSectorsDrawn;
      m.tx = s->offset.x * sx;
      m.tz = s->offset.z * sz;
      batch->AddInstance(m.data(), nullptr, nullptr);
    }
    batch->Draw(patch, 0);
    batch->Clear();
    patch->material = nullptr;
  }
  SetFilterOnUnit(t->heightmap.get(), 15, 2);
  glActiveTexture(GL_TEXTURE0);
  return 0;
}

}  // namespace gh
