// TQuadTree and TVegetationLayer: building the tree, the tree-level operations that
// start at the root, a layer's collision body, and the walk a camera starts.
#include "terrain/quadtree.h"

#include <cmath>

#include "assets/batch.h"
#include "foundation/engine_globals.h"
#include "physics/body.h"
#include "physics/physics_library.h"
#include "physics/shape.h"
#include "platform/engine_error.h"
#include "platform/window.h"
#include "scene/cull_camera.h"
#include "scene/entity.h"
#include "scene/world.h"
#include "terrain/quadtree_node.h"
#include "terrain/terrain.h"

namespace gh {

int VegetationBulkLoading = 0;

TVegetationLayer::TVegetationLayer() = default;
TVegetationLayer::~TVegetationLayer() = default;

// Releases only the static body and drops the reference to it; the scene collision, shape and
// atlases are kept, so RebuildBody can make a new body over the same scene later.
int TVegetationLayer::Free() {
  if (body) body->Free();
  body = nullptr;
  return 0;
}

// Truncates d / lodDistance to a level. For example, with lodDistance 50 and lodcount 3, d = 70
// gives q = 1.4 and level 1, and d = 120 gives q = 2.4, which is not below 2, so level 2.
int TVegetationLayer::LevelAt(float d) const {
  const int last = lodcount - 1;
  // The negated test also catches a lodDistance that is not a number.
  if (!(lodDistance > 0)) return last;
  const float q = d / lodDistance;
  // Also the answer for distances beyond every level and for a quotient that is no number.
  if (!(q < float(last))) return last;
  // Negative distances give level 0.
  return q > 0 ? int(q) : 0;
}

// Layer i gets index i, and Layer() relies on the vector holding exactly kLayers entries.
TQuadTree::TQuadTree() {
  for (int i = 0; i < kLayers; ++i) {
    Ref<TVegetationLayer> l = New<TVegetationLayer>();
    l->index = i;
    layer.push_back(l);
  }
}

TQuadTree::~TQuadTree() = default;

Ref<TQuadTree> TQuadTree::Create(TTerrain* terrain, float size, float leafSize) {
  Ref<TQuadTree> tree = New<TQuadTree>();
  tree->terrain = terrain;
  // Kept as the fallback home for layer bodies when the terrain has no world of its own.
  tree->world = currentworld.get();
  const double ratio = double(size) / double(leafSize);
  // The nearest integer, halves up; sizes that give no finite ratio count as 0.
  const double n = std::isfinite(ratio) && ratio > 0 ? std::floor(ratio + 0.5) : 0;
  // Two leaves per side at least: a smaller ratio would give a negative depth that never
  // ends; no ratio at all gives one leaf.
  const bool single = n < 1;
  Ref<TQuadTreeNode> root;
  if (single)
    root = New<TQuadTreeLeaf>();
  else
    root = New<TQuadTreeNode>();
  root->tree = tree.get();
  // The root square is centred on the origin, so its centre is (0, 0).
  root->x0 = root->z0 = -size / 2;
  root->x1 = root->z1 = size / 2;
  root->cx = root->cz = 0;
  tree->root = root;
  if (!single) {
    // log(n) / 0.693147 is the base-2 log of n, and one less gives the depth. For example, size
    // 2048 with leaves of 128 gives n = 16, log2 16 = 4 and depth 3; n = 3 gives 0.58, which
    // truncates to 0; n = 1 gives -1, which is clamped to 0. Depths are capped at 24.
    const double depth = std::trunc(std::log(n) / 0.693147 - 1);
    root->Populate(depth > 0 ? int(std::min(depth, 24.0)) : 0);
  }
  return tree;
}

int TQuadTree::Free() {
  // Holds a reference so the tree outlives its own Free, even if releasing the nodes or layers
  // drops its last other reference.
  Ref<TQuadTree> keep(this);
  if (root) root->Free();
  root = nullptr;
  for (const Ref<TVegetationLayer>& l : layer) l->Free();
  // After this, Layer() finds every index out of range, so operations on a freed tree report an
  // error.
  layer.clear();
  terrain = nullptr;
  world = nullptr;
  return 0;
}

TVegetationLayer& TQuadTree::Layer(int index, const char* operation) {
  if (index < 0 || index >= int(layer.size()))
    ScriptInputError(std::string(operation) + ": the vegetation layer " + std::to_string(index) +
                     " is out of range (0 to 31)");
  return *layer[size_t(index)];
}

// Any negative index gives the root's total over all layers; an index past the last layer, or a
// tree without a root, gives 0.
int TQuadTree::CountInstances(int index) const {
  if (!root) return 0;
  if (index < 0) return root->totalinstances;
  return index < kLayers ? root->instancecount[size_t(index)] : 0;
}

int TQuadTree::AddInstance(const Mat4f& matrix, int index, float minDistance) {
  TVegetationLayer& l = Layer(index, "AddInstance");
  if (l.lodcount <= 0 || !root) return 0;
  // All 16 elements are checked, including the w column. A refused matrix returns 0, just as an
  // added one does.
  for (int i = 0; i < 16; ++i)
    if (!std::isfinite(matrix.data()[i])) return 0;
  return root->AddInstance(matrix, index, minDistance);
}

int TQuadTree::SetLayerViewDistance(int index, float distance) {
  // The range is stored even when there is no root, so a tree that gets its nodes later still uses
  // it.
  Layer(index, "SetLayerViewDistance").viewrange = distance;
  if (root) root->SetLayerViewDistance(index, distance);
  return 0;
}

int TQuadTree::DeleteLayer(int index) {
  TVegetationLayer& l = Layer(index, "DeleteLayer");
  // A layer without a model has nothing to delete, so a second call returns at once.
  if (l.lodcount == 0) return 0;
  // The leaves destroy the layer's proxies in its scene collision before the body over that scene
  // is freed below.
  if (root) root->FreeInstances(index);
  l.lodcount = 0;
  l.vegetationobject.clear();
  l.Free();
  return 0;
}

int TQuadTree::SetCollisionType(int index, int type) {
  TVegetationLayer& l = Layer(index, "SetCollisionType");
  if (type == l.collisiontype) return 0;
  l.collisiontype = type;
  if (l.body) l.body->SetCollisionType(type, 0);
  // Forces every leaf to rebuild its proxies for the new type; for type 0 they are only destroyed.
  // RebuildBody then makes the body anew.
  if (root) root->RebuildCollision(index, 1);
  RebuildBody(index);
  return 0;
}

int TQuadTree::RebuildBody(int index) {
  TVegetationLayer& l = Layer(index, "RebuildBody");
  // The scene collision is made by the leaves (RebuildCollision), so before that there is nothing
  // to build a body on.
  if (!l.scene || !l.scene->newtonCollision) return 0;
  l.Free();
  if (l.collisiontype == 0) return 0;
  // The body belongs to the terrain's world, whichever world is current.
  TWorld* home = terrain && terrain->world ? terrain->world.get() : world;
  if (!home || !home->newtonWorld) return 0;
  // The scene is optimised once all proxies exist and before the body is made over it.
  NewtonSceneCollisionOptimize(l.scene->newtonCollision);
  Ref<TWorld> previous = currentworld;
  // TBody::Create makes its body in the current world, so that world is switched for the call and
  // restored afterwards, also when the call throws.
  currentworld = home;
  Ref<TBody> b;
  try {
    b = TBody::Create(l.scene.get());
  } catch (...) {
    currentworld = previous;
    throw;
  }
  currentworld = previous;
  b->stepmode = 0;
  b->SetCollisionType(l.collisiontype, 0);
  l.body = b;
  return 0;
}

bool VegetationView::CullsSphere(const Vec3f& centre, float r) const {
  // With exact planes, a sphere is culled when its centre lies more than r past any one plane;
  // otherwise the camera's own test decides.
  if (!exactPlanes) return camera->CullsSphere(centre, r) != 0;
  for (int i = 0; i < planeCount; ++i)
    if (planes[i].Distance(centre) > r) return true;
  return false;
}

int TQuadTree::Draw(CullCamera* camera) {
  if (!camera) ScriptInputError("Draw: the camera is Null");
  if (!root || root->totalinstances <= 0) return 0;
  VegetationView view;
  view.camera = camera;
  view.light = camera->IsLight() != 0 ? 1 : 0;
  if (view.light)
    view.position = camera->LODPoint();
  else if (TEntity* e = camera->CameraEntity())
    view.position = e->WorldPosition();
  CullCamera::SphereCullShape shape;
  // The planes are used only when the camera describes an exact, purely planar shape whose plane
  // count fits the view's array.
  if (camera->DescribeSphereCull(shape) && shape.exact && !shape.hasSphere && shape.planeCount > 0 &&
      shape.planeCount <= CullCamera::SphereCullShape::kMaxPlanes) {
    view.exactPlanes = true;
    view.planeCount = shape.planeCount;
    for (int i = 0; i < shape.planeCount; ++i) view.planes[i] = shape.planes[i];
  }
  view.drawBillboards = !view.light && GraphicsOpen();
  // A stale box is recomputed first, and the count is checked again afterwards.
  if (root->aabbinvalid) root->UpdateAABB(0);
  if (root->totalinstances <= 0) return 0;
  const int d = root->GetViewDistance(view.light);
  // A distance of 0 or less means no distance limit; otherwise a tree whose box is at least that
  // far from the viewer draws nothing.
  if (d > 0 && root->aabb.DistanceToPoint(view.position, 0) >= float(d)) return 0;
  root->Draw(view, 1);
  if (debugscenegraph && !view.light) root->Debug();
  return 0;
}

}  // namespace gh
