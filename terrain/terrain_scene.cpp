// A scene file's terrain block, built through the scene loader's interface: the
// loader reads the keys and side files and drives the terrain made here.
#include "terrain/terrain_scene.h"

#include "assets/texture.h"
#include "assets/texture_loading.h"
#include "terrain/quadtree.h"
#include "terrain/quadtree_node.h"
#include "terrain/terrain.h"
#include "terrain/terrain_commands.h"
#include "terrain/terrain_layer.h"
#include "terrain/vegetation.h"

namespace gh {

namespace {

// Forwards each SceneTerrain call to the TTerrain it holds. It clamps layer indices and fills in
// the extra arguments the loader does not pass.
class SceneFileTerrain : public SceneTerrain {
public:
  explicit SceneFileTerrain(Ref<TTerrain> terrain) : t_(std::move(terrain)) {}

  TEntity* Entity() override { return t_.get(); }
  int LoadHeightmap(const std::string& path) override { return t_->LoadHeightmap(path); }
  // A path that fails to load leaves basetexture empty.
  void SetBaseTexture(const std::string& path) override { t_->basetexture = LoadTexture(path, 0); }
  int SetLayerTexture(int layer, int slot, const std::string& path) override {
    Ref<TTexture> texture = LoadTexture(path, 0);
    // Only the low bit of slot counts: 0 and 2 pick the diffuse texture, 1 and 3 the bump map. A
    // failed load still stores the empty result, which clears that texture. The function returns 1
    // only when a texture loaded.
    Layer(layer).texture[slot & 1] = texture;
    return texture ? 1 : 0;
  }
  void SetLayer(int layer, float blend, int verticalMapping, float scale, float rotation) override {
    TTerrainLayer& l = Layer(layer);
    l.blend = blend;
    l.verticalMapping = verticalMapping;
    l.scale = scale;
    l.rotation = rotation;
  }
  void SetLayerColor(int layer, const Vec4f& color) override { Layer(layer).color->Set(color); }
  void SetLayerConstraints(int layer, float minHeight, float maxHeight, float minSlope, float maxSlope) override {
    TTerrainLayer& l = Layer(layer);
    l.minheight = minHeight;
    l.maxheight = maxHeight;
    l.minslope = minSlope;
    l.maxslope = maxSlope;
  }
  // The loader's second argument is ignored and 1 is always passed. The 1024 colour map is
  // regenerated only when LoadAlphaMap returns 1.
  int LoadAlphaMap(const std::string& path, int) override {
    const int taken = t_->LoadAlphaMap(path, 1);
    if (taken == 1) t_->GenerateColorMap(1024);
    return taken;
  }
  // With update 0 the visibility texture is not refreshed for each tile. UpdateVisibilityTexture
  // then uploads the whole texture, since -1, -1 means all of it.
  void SetTileVisibility(int x, int y, int visible) override { t_->SetTileVisibility(x, y, visible, 0); }
  void UpdateVisibilityTexture() override { t_->UpdateVisibilityTexture(-1, -1, -1, -1); }
  // Bulk loading is turned off when the adapter goes away, so a scene that switched it on cannot
  // leave it on.
  ~SceneFileTerrain() override { VegetationBulkLoading = 0; }
  int SetVegetationModel(const std::string& path, int layer) override {
    return gh::SetVegetationModel(t_.get(), path, layer);
  }
  void SetVegetationLayer(int layer, int castShadows, float viewRange, float lodDistance, int billboards) override {
    // An invalid layer is reported under the name "SetVegetationLayer".
    TVegetationLayer& l = t_->quadtree->Layer(layer, "SetVegetationLayer");
    l.castshadows = castShadows;
    l.lodDistance = lodDistance;
    l.usebillboards = billboards;
    // The view range goes through the quad tree so that its nodes update their cached distances as
    // well.
    t_->quadtree->SetLayerViewDistance(layer, viewRange);
  }
  void SetVegetationBulkAdd(int on) override { VegetationBulkLoading = on; }
  void AddVegetationInstance(int layer, const Mat4f& matrix) override { t_->quadtree->AddInstance(matrix, layer, 0); }
  void ClipVegetation() override {
    // Does nothing while the terrain has no quad tree or root.
    if (t_->quadtree && t_->quadtree->root) t_->quadtree->root->ClipInstances();
  }
  void SetVegetationCollisionType(int layer, int type) override { t_->quadtree->SetCollisionType(layer, type); }

private:
  // Out-of-range indices go to the nearest layer: -3 becomes 0, and MaxLayers + 2 becomes
  // MaxLayers - 1.
  TTerrainLayer& Layer(int n) {
    return *t_->layer[size_t(n < 0 ? 0 : (n >= TTerrain::MaxLayers ? TTerrain::MaxLayers - 1 : n))];
  }
  Ref<TTerrain> t_;
};

}  // namespace

// Returns null when CreateTerrain returns null.
std::unique_ptr<SceneTerrain> CreateSceneTerrain(int resolution) {
  Ref<TTerrain> terrain = CreateTerrain(resolution);
  if (!terrain) return nullptr;
  return std::make_unique<SceneFileTerrain>(terrain);
}

}  // namespace gh
