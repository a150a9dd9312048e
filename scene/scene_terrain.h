#pragma once
// The terrain block of a scene file. The loader reads the block's keys and the
// terrain's side files, named from the scene path without its extension:
//   "_height.raw"             heights (LoadHeightmap);
//   "_alpha.dds"              the layer alpha map, resolution x resolution texels;
//   ".vis"                    resolution x resolution bytes, 0 a hidden tile; byte n is
//                             tile (n div resolution, n mod resolution);
//   "_vegetation<k>.dat"      64-byte float matrices, one per instance of the k-th
//                             vegetation key's layer.
// The terrain itself is built above the scene graph: the terrain boundary makes it
// (TerrainBoundary::CreateSceneTerrain, scene/terrain_boundary.h), and the loader drives
// it through SceneTerrain. While that gives nothing, a terrain block makes nothing.
#include <memory>
#include <string>

#include "math/matrix.h"
#include "math/vector.h"

namespace gh {

class TEntity;
struct SceneBlock;

class SceneTerrain {
public:
  virtual ~SceneTerrain() = default;
  // The terrain entity: the loader parents it, sets its collision type and scale, and
  // sizes its world.
  virtual TEntity* Entity() = 0;
  // 0 when the height data cannot be loaded.
  virtual int LoadHeightmap(const std::string& path) = 0;
  // The base texture: LoadTexture(path, 0), Null when it fails (no message).
  virtual void SetBaseTexture(const std::string& path) = 0;
  // Texture slot 0 (diffuse) or 1 (normal map) of layer 0 to 4: LoadTexture(path, 0);
  // 0 when it fails.
  virtual int SetLayerTexture(int layer, int slot, const std::string& path) = 0;
  virtual void SetLayer(int layer, float blend, int verticalMapping, float scale, float rotation) = 0;
  virtual void SetLayerColor(int layer, const Vec4f& color) = 0;
  virtual void SetLayerConstraints(int layer, float minHeight, float maxHeight, float minSlope, float maxSlope) = 0;
  // The alpha map from path (no "abstract::"): 1 when taken (then the colour map is
  // generated at 1024), 0 when it cannot be loaded, -1 when its size is not
  // resolution x resolution.
  virtual int LoadAlphaMap(const std::string& path, int resolution) = 0;
  // SetTileVisibility(x, y, visible, no update); then one update of the whole
  // visibility texture.
  virtual void SetTileVisibility(int x, int y, int visible) = 0;
  virtual void UpdateVisibilityTexture() = 0;
  // SetVegetationModel(terrain, path, layer): 0 when it fails.
  virtual int SetVegetationModel(const std::string& path, int layer) = 0;
  virtual void SetVegetationLayer(int layer, int castShadows, float viewRange, float lodDistance, int billboards) = 0;
  // The vegetation module's bulk-add switch.
  virtual void SetVegetationBulkAdd(int on) = 0;
  virtual void AddVegetationInstance(int layer, const Mat4f& matrix) = 0;
  // ClipInstances on the root of the vegetation quadtree.
  virtual void ClipVegetation() = 0;
  virtual void SetVegetationCollisionType(int layer, int type) = 0;
};

// Builds the terrain of a block; the terrain stays in the world, parented to parent.
void LoadSceneTerrain(const SceneBlock& block, TEntity* parent, const std::string& scenepath);

}  // namespace gh
