// The vegetation layer functions: a layer's model, its instances and settings by index,
// and the small helpers the layers and leaves share.
#include "terrain/vegetation.h"

#include <algorithm>
#include <cmath>

#include "assets/mesh.h"
#include "assets/model.h"
#include "assets/model_reference.h"
#include "platform/engine_error.h"
#include "terrain/quadtree.h"
#include "terrain/quadtree_node.h"
#include "terrain/terrain.h"

namespace gh {

namespace {

// Reports a null terrain, or a terrain whose quad tree or root is missing, as a script error
// prefixed with the operation's name.
TQuadTree& TreeOf(TTerrain* terrain, const char* operation) {
  if (!terrain) ScriptInputError(std::string(operation) + ": the terrain is Null");
  if (!terrain->quadtree || !terrain->quadtree->root)
    ScriptInputError(std::string(operation) + ": the terrain has no vegetation (not initialised, or freed)");
  return *terrain->quadtree;
}

// The layer index is checked by TQuadTree::Layer, which reports errors under the same operation
// name.
TVegetationLayer& LayerOf(TTerrain* terrain, int layer, const char* operation) {
  return TreeOf(terrain, operation).Layer(layer, operation);
}

// Callback for ForEachLeafDo. Its opaque argument points to the int layer index.
int RecomputeSpheres(TQuadTreeLeaf* leaf, void* layer) {
  leaf->RecomputeSpheres(*static_cast<int*>(layer));
  return 1;
}

}  // namespace

// ---- Shared helpers ------------------------------------------------------------------------

float LargestHalfExtent(AABBf box) {
  // The box is updated before w, h and d are read. A 4 × 10 × 2 box gives 5.
  box.Update();
  return std::max({box.w, box.h, box.d}) / 2;
}

// ---- A layer's model ---------------------------------------------------------------------------

int LoadVegetationLayerModel(TQuadTree* tree, const std::string& path, int layer) {
  if (!tree) ScriptInputError("LoadVegetationLayerModel: the tree is Null");
  // Keeps the tree referenced for the length of the call.
  Ref<TQuadTree> keep(tree);
  // The index is checked before the path, so an invalid layer is an error even when deleting.
  TVegetationLayer& l = tree->Layer(layer, "LoadVegetationLayerModel");
  if (path.empty()) {
    tree->DeleteLayer(layer);
    return 0;
  }
  Ref<TModel> model = LoadModel(path, nullptr);
  if (!model || !model->reference) return 0;
  TModelRef& reference = *model->reference;
  // Uses the smaller of the declared LOD count and the number of LOD entities, so a missing entity
  // is never read.
  const int levels = std::min(reference.LOD_count, int(model->LODEntity.size()));
  // The last level's entity supplies the layer's bounds below.
  TEntity* last = levels > 0 ? model->LODEntity[size_t(levels - 1)].get() : nullptr;
  std::vector<Ref<TVegetationObject>> objects;
  // At most kMaxLevels objects are kept. Levels that are not meshes, or have no surfaces, are
  // skipped, so lodcount can be lower than levels.
  for (int i = 0; i < levels && int(objects.size()) < TVegetationLayer::kMaxLevels; ++i) {
    auto* mesh = DownCast<TMesh>(model->LODEntity[size_t(i)].get());
    if (!mesh || mesh->surfaces_.empty()) continue;
    Ref<TVegetationObject> o = New<TVegetationObject>();
    o->surface = mesh->surfaces_;
    objects.push_back(o);
  }
  // A model with nothing to draw cannot be a layer: the layer stays as it was.
  if (!last || objects.empty()) {
    model->Free();
    return 0;
  }
  // An entity without a local box gets a default AABBf.
  AABBf box = last->localaabb ? last->localaabb->Value() : AABBf{};
  box.Update();
  l.aabb = box;
  l.radius = box.radius;
  l.vegetationobject = std::move(objects);
  l.lodcount = int(l.vegetationobject.size());
  l.shape = reference.shape;
  l.path = reference.path;
  // The model is freed only after its surfaces have been copied into the layer.
  model->Free();
  if (TQuadTreeNode* root = tree->root.get()) {
    // The instances already there take the new model's spheres, and every proxy its
    // shape.
    int index = layer;
    // Passes a copy of the index because the callback receives it through a void pointer.
    root->ForEachLeafDo(RecomputeSpheres, &index);
    root->RebuildCollision(layer, 1);
    root->FreeBillboards(layer);
    root->InvalidateAABBDown(layer);
    root->SetLayerViewDistance(layer, l.viewrange);
  }
  // The body is rebuilt even when the tree has no root.
  tree->RebuildBody(layer);
  return 1;
}

// Going through TreeOf makes a null terrain, or one without vegetation, an error named
// "SetVegetationModel".
int SetVegetationModel(TTerrain* terrain, const std::string& path, int layer) {
  return LoadVegetationLayerModel(&TreeOf(terrain, "SetVegetationModel"), path, layer);
}

int AddVegetationInstance(TTerrain* terrain, const Mat4f& matrix, int layer) {
  return TreeOf(terrain, "AddVegetationInstance").AddInstance(matrix, layer, 0);
}

// ---- Settings --------------------------------------------------------------------------------

int SetVegetationDensity(TTerrain* t, float value, int layer) {
  // Writes the field only; nothing already placed changes.
  LayerOf(t, layer, "SetVegetationDensity").density = value;
  return 0;
}
float GetVegetationDensity(TTerrain* t, int layer) { return LayerOf(t, layer, "GetVegetationDensity").density; }

int GetVegetationCastShadows(TTerrain* t, int layer) {
  return LayerOf(t, layer, "GetVegetationCastShadows").castshadows;
}

int SetVegetationRandomTilt(TTerrain* t, float value, int layer) {
  LayerOf(t, layer, "SetVegetationRandomTilt").randomtilt = value;
  return 0;
}
float GetVegetationRandomTilt(TTerrain* t, int layer) {
  return LayerOf(t, layer, "GetVegetationRandomTilt").randomtilt;
}

int SetVegetationRandomRotation(TTerrain* t, float value, int layer) {
  // Truncated toward zero; values that are no int's become 0 and the limits.
  const float v = std::trunc(value);
  // Worked values: 3.7 becomes 3, -2.9 becomes -2, 1e10 becomes 2147483647, -1e10 becomes the
  // lowest int, and NaN becomes 0.
  LayerOf(t, layer, "SetVegetationRandomRotation").randomrotation =
      std::isnan(v) ? 0 : (v >= 2147483647.0f ? 2147483647 : (v <= -2147483648.0f ? int(-2147483647 - 1) : int(v)));
  return 0;
}
int GetVegetationRandomRotation(TTerrain* t, int layer) {
  return LayerOf(t, layer, "GetVegetationRandomRotation").randomrotation;
}

int SetVegetationRandomScale(TTerrain* t, float value, int layer) {
  LayerOf(t, layer, "SetVegetationRandomScale").randomscale = value;
  return 0;
}
float GetVegetationRandomScale(TTerrain* t, int layer) {
  return LayerOf(t, layer, "GetVegetationRandomScale").randomscale;
}

int SetVegetationLODDistance(TTerrain* t, float value, int layer) {
  LayerOf(t, layer, "SetVegetationLODDistance").lodDistance = value;
  return 0;
}
float GetVegetationLODDistance(TTerrain* t, int layer) {
  return LayerOf(t, layer, "GetVegetationLODDistance").lodDistance;
}

// Only the field changes. Nodes keep their cached view distances until
// TQuadTree::SetLayerViewDistance is called.
int SetVegetationViewRange(TTerrain* t, float value, int layer) {
  LayerOf(t, layer, "SetVegetationViewRange").viewrange = value;
  return 0;
}
float GetVegetationViewRange(TTerrain* t, int layer) { return LayerOf(t, layer, "GetVegetationViewRange").viewrange; }

int SetVegetationAlignToTerrain(TTerrain* t, int value, int layer) {
  LayerOf(t, layer, "SetVegetationAlignToTerrain").aligntoterrain = value;
  return 0;
}
int GetVegetationAlignToTerrain(TTerrain* t, int layer) {
  return LayerOf(t, layer, "GetVegetationAlignToTerrain").aligntoterrain;
}

}  // namespace gh
