#pragma once
// The vegetation of a terrain: a quad tree over the terrain's square carrying 32
// vegetation layers. A layer is one model (the surfaces of each of its levels of
// detail), its placement rules, its draw and shadow settings and its collision; the
// instances of every layer are 4 x 4 matrices kept in the leaves (terrain/quadtree_node.h),
// while the inner nodes keep bounds, per-layer counts and cached view distances so that
// drawing, picking and region queries skip whole quadrants.
//
// The terrain's Initialize makes the tree to full depth (TQuadTree::Create with size
// 2 x resolution and leaves of 128) and the terrain's Free frees it. Nothing of it is
// reachable from scripts: scenes fill it (LoadScene), picks and bodies meet it, and the
// camera pass draws it (terrain/vegetation_draw.cpp).
//
// Matrices are the engine's (math/matrix.h): elements 0-2, 4-6, 8-10 the x, y, z axes,
// 12-14 the translation; elements 3, 7, 11, 15 are left as given (the instanced draw
// puts the instance colour there).
#include <array>
#include <string>
#include <vector>

#include "assets/batch.h"
#include "assets/surface.h"
#include "assets/texture.h"
#include "math/box.h"
#include "math/matrix.h"
#include "math/vector.h"
#include "physics/body.h"
#include "physics/shape.h"
#include "platform/object.h"

namespace gh {

class CullCamera;
class TBillboard;
class TQuadTree;
class TQuadTreeNode;
class TTerrain;
class TWorld;

// While 1 a bulk add is running (a scene's instance file, a generation); the scene
// loader and GenerateVegetation set it around their adds and clear it afterwards.
extern int VegetationBulkLoading;

// One level of detail of a layer's model: the surfaces of that level's mesh, shared
// with the model (not copied).
class TVegetationObject : public Object {
  GH_OBJECT(TVegetationObject, Object)

public:
  std::vector<Ref<TSurface>> surface;
};

class TVegetationLayer : public Object {
  GH_OBJECT(TVegetationLayer, Object)

public:
  static constexpr int kMaxLevels = 8;  // batches per layer; further levels are ignored

  TVegetationLayer();
  ~TVegetationLayer() override;

  Ref<TBody> body;                                       // static body over `scene` (RebuildBody)
  Ref<TShape> shape;                                     // the model's collision shape, one proxy of it per instance
  int collisiontype = 0;                                 // 0: no collision at all
  AABBf aabb;                                            // local box of the model's last level of detail (updated)
  std::array<Ref<TBatch>, kMaxLevels> batch;             // per level, made when first needed
  float lodDistance = 50;                                // length of one level-of-detail step
  std::vector<Ref<TVegetationObject>> vegetationobject;  // levels with surfaces, nearest first
  int lodcount = 0;                                      // 0: the layer has no model
  float radius = 0;                                      // radius of `aabb`
  std::array<Ref<TTexture>, 2> billboardtexture;         // colour atlas, normal ("dot3") atlas
  std::vector<TBillboard*> billboarddrawqueue;           // queued by the leaves for this pass
  int billboarddrawqueuecount = 0;
  int castshadows = 1;  // 2: drawn into shadow maps; 0 and 1: not
  float density = 8;    // spacing of the generation grid
  float viewrange = 100;
  float randomscale = 0;                  // generation: scale from 1 - randomscale to 1 + randomscale
  float randomtilt = 0;                   // generation: pitch and roll within +-randomtilt degrees
  int aligntoterrain = 0;                 // stored only
  int index = 0;                          // 0..31
  int randomrotation = 1;                 // generation: non-zero gives a random yaw
  float minslope = 0, maxslope = 90;      // generation: accepted slopes in degrees
  float minheight = 0, maxheight = 1000;  // generation: accepted terrain heights
  int usebillboards = 0;                  // non-zero: instances past the mesh levels are billboards
  Ref<TShape> scene;                      // the scene collision holding the proxies
  std::string path;                       // the model's resolved path; names the billboard files

  // Frees the body (the scene collision, shape and textures stay).
  virtual int Free();

  // lodDistance x lodcount: where meshes end and billboards begin.
  float MeshRange() const { return lodDistance * float(lodcount); }
  // The level of detail for an instance at distance d (the last for lodDistance <= 0).
  int LevelAt(float d) const;
};

class TQuadTree : public Object {
  GH_OBJECT(TQuadTree, Object)

public:
  static constexpr int kLayers = 32;

  // The 32 layers, layer i with index i.
  TQuadTree();
  ~TQuadTree() override;

  std::vector<Ref<TVegetationLayer>> layer;
  Ref<TQuadTreeNode> root;      // Null until Create
  TWorld* world = nullptr;      // the world current when the tree was made
  int levels = 0;               // inner nodes made so far
  TTerrain* terrain = nullptr;  // the owner; cleared by Free

  // A tree whose root square is size x size around the origin, split until the leaves
  // are about leafSize wide (at least one split: a ratio below 2 gives four leaves).
  static Ref<TQuadTree> Create(TTerrain* terrain, float size, float leafSize);

  // Frees the nodes (and every proxy), every layer's body, and empties the layers.
  virtual int Free();
  // The layer's static body over its scene collision, made anew (none for type 0).
  virtual int RebuildBody(int layer);
  // Walks the tree for a camera, filling the layers' batches and billboard queues.
  virtual int Draw(CullCamera* camera);
  // The layer's view range; the nodes holding it look at their view distances again.
  virtual int SetLayerViewDistance(int layer, float distance);
  // Forgets the layer's instances and model; settings, scene collision and atlases stay.
  virtual int DeleteLayer(int layer);
  // One instance; refused (silently) for a layer without a model, a matrix that is not
  // finite, or one nearer than minDistance (x and z) to an instance of the layer in the
  // same leaf.
  virtual int AddInstance(const Mat4f& matrix, int layer, float minDistance);
  virtual int SetCollisionType(int layer, int type);

  // The layer, or a script error naming the operation for an index outside 0..31 or a
  // freed tree.
  TVegetationLayer& Layer(int layer, const char* operation);
  // Total instances of a layer, or of all layers with layer -1.
  int CountInstances(int layer) const;
};

}  // namespace gh
