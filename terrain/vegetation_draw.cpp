// Vegetation in the camera pass and in picks: the tree's walk fills the layers' batches
// and billboard queues, then each layer's levels are drawn instanced and its billboards
// nearest first with the billboard shader.
#include <GL/glew.h>

#include <algorithm>

#include "assets/batch.h"
#include "assets/shader.h"
#include "assets/shader_commands.h"
#include "assets/texture.h"
#include "foundation/engine_globals.h"
#include "render/camera.h"
#include "scene/pick_walk.h"
#include "terrain/billboard.h"
#include "terrain/quadtree.h"
#include "terrain/quadtree_node.h"
#include "terrain/terrain.h"
#include "terrain/vegetation.h"

namespace gh {

namespace {

// The billboard shader, loaded at its first use and kept; tried again while missing.
TShader* BillboardShader() {
  static Ref<TShader> shader;
  if (!shader)
    shader = LoadShader("abstract::billboard.vert", "abstract::mesh_diffuse_bumpmap_specular.frag", "", 120);
  return shader.get();
}

// Draws and clears the batches of a layer's levels.
void DrawLevels(TVegetationLayer& l, int shadow) {
  const int levels = std::min(l.lodcount, int(l.vegetationobject.size()));
  for (int j = 0; j < levels; ++j) {
    TBatch* batch = l.batch[size_t(j)].get();
    if (!batch) continue;
    if (batch->instance_count > 0) {
      shadervegetationviewdistance = l.viewrange;
      shadervegetationheight = l.aabb.y1;
      for (const Ref<TSurface>& surface : l.vegetationobject[size_t(j)]->surface) batch->Draw(surface.get(), shadow);
    }
    batch->Clear();
  }
}

void DrawBillboardQueue(TVegetationLayer& l) {
  const int count = std::min(l.billboarddrawqueuecount, int(l.billboarddrawqueue.size()));
  l.billboarddrawqueuecount = 0;
  TShader* shader = BillboardShader();
  if (count == 0 || !shader || !l.billboardtexture[0] || !l.billboardtexture[1]) return;
  SetShader(shader);
  const float range[2] = {l.MeshRange(), l.viewrange};
  shader->SetVec2("billboardviewrange", range, 1);
  l.billboardtexture[0]->Bind(0);
  l.billboardtexture[1]->Bind(1);
  glEnable(GL_ALPHA_TEST);
  glAlphaFunc(GL_GEQUAL, 0.5f);
  std::sort(l.billboarddrawqueue.begin(), l.billboarddrawqueue.begin() + count,
            [](const TBillboard* a, const TBillboard* b) { return a->distancetocamera < b->distancetocamera; });
  for (int i = 0; i < count; ++i) l.billboarddrawqueue[size_t(i)]->Draw();
  glDisable(GL_ALPHA_TEST);
  SetShader(nullptr);
}

}  // namespace

void DrawTerrainVegetation(TTerrain* terrain, TCamera* camera) {
  if (!terrain->quadtree || !terrain->quadtree->root) return;
  Ref<TQuadTree> tree = terrain->quadtree;
  tree->Draw(camera);
  if (!tree->root) return;
  const int light = camera->islight != 0 ? 1 : 0;
  for (const Ref<TVegetationLayer>& ref : tree->layer) {
    TVegetationLayer& l = *ref;
    if (light) {
      if (l.lodcount > 0 && l.castshadows != 0) DrawLevels(l, 1);
      continue;
    }
    if (l.vegetationobject.empty()) continue;
    if (tree->root->instancecount[size_t(l.index)] != 0) DrawLevels(l, 0);
    if (l.billboarddrawqueuecount != 0) DrawBillboardQueue(l);
  }
}

void PickTerrainVegetation(TTerrain* terrain) {
  if (!terrain->quadtree || !terrain->quadtree->root) return;
  Ref<TQuadTree> tree = terrain->quadtree;
  const PickState& s = ThePickState();
  tree->root->Pick(s.pickstart, s.pickend, s.picktype, s.pickradius);
}

}  // namespace gh
