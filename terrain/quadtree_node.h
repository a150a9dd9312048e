#pragma once
// The nodes of a vegetation quad tree. Every inner node (TQuadTreeNode) has four
// children; the leaves (TQuadTreeLeaf) store, per layer, the instances that fall into
// their square: matrices, bounding-sphere centres and radii, collision proxies, and the
// billboard surface that draws the far ones.
//
// Children by square: 0 (x0..cx, z0..cz), 1 (cx..x1, z0..cz), 2 (x0..cx, cz..z1),
// 3 (cx..x1, cz..z1). An instance goes to the child of its translation's x and z; a
// point on a centre line goes to the lower side, a point outside the root square to the
// nearest edge leaf.
//
// Caches, kept lazily: a node's box (aabbinvalid) and its view distances for ordinary
// and light cameras (viewdistanceinvalidated). Every add or removal below a node flags
// its box stale up to the root; adding a layer's first instance to a leaf, or removing
// its last, flags the view distances stale up to the root. The tree's Draw refreshes
// the boxes from the root; GetViewDistance refreshes an entry when it is asked for.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "math/box.h"
#include "math/convex_solid.h"
#include "math/matrix.h"
#include "math/vector.h"
#include "platform/object.h"
#include "scene/cull_camera.h"
#include "terrain/quadtree.h"

struct TNewtonSceneProxy;

namespace gh {

class TQuadTreeLeaf;

// What one camera's walk of the tree reads, computed once per walk.
struct VegetationView {
  CullCamera* camera = nullptr;
  int light = 0;   // the camera is a light (its shadow pass)
  Vec3f position;  // LODPosition for a light, else the camera's world position
  // The camera's sphere test as planes when it can say so exactly (CullCamera's
  // DescribeSphereCull); otherwise every sphere is asked of the camera.
  int planeCount = 0;
  Planef planes[CullCamera::SphereCullShape::kMaxPlanes];
  bool exactPlanes = false;
  bool drawBillboards = false;  // ordinary camera with a GL context

  bool CullsSphere(const Vec3f& centre, float radius) const;
};

// Called for each leaf; the object is the caller's.
using LeafCallback = int (*)(TQuadTreeLeaf* leaf, void* object);
// Called for each instance with its matrix and its index in its leaf and layer; 0 stops
// the walk of that leaf.
using InstanceCallback = int (*)(const Mat4f& matrix, int index, void* object);

class TQuadTreeNode : public Object {
  GH_OBJECT(TQuadTreeNode, Object)

public:
  static constexpr int kLayers = TQuadTree::kLayers;

  TQuadTreeNode();
  ~TQuadTreeNode() override;

  TQuadTree* tree = nullptr;
  float x0 = 0, z0 = 0, x1 = 0, z1 = 0;
  float cx = 0, cz = 0;
  AABBf aabb;                               // of every instance below (valid when aabbinvalid is 0 and there are any)
  std::array<Ref<TQuadTreeNode>, 4> child;  // all four below an inner node; none below a leaf
  TQuadTreeNode* parent = nullptr;
  int aabbinvalid = 0;
  std::array<int, kLayers> instancecount{};
  int totalinstances = 0;
  std::array<float, 2> viewdistance{};  // 0 ordinary cameras, 1 light cameras
  std::array<int, 2> viewdistanceinvalidated{1, 1};
  int level = 0;  // creation serial of an inner node (root 1); 0 for leaves

  virtual bool IsLeaf() const { return false; }

  virtual int SetCollisionType(int layer, int type);  // does nothing
  // Outlines the node's box in green with the guide shader (scene-graph debugging).
  virtual int Debug();
  virtual int SetLayerViewDistance(int layer, float distance);
  virtual int RebuildCollision(int layer, int force);
  virtual int ForEachLeafDo(LeafCallback callback, void* object);
  virtual int ForEachLeafInAABBDo(const AABBf& box, LeafCallback callback, void* object);
  virtual int FreeBillboards(int layer);
  virtual int FreeInstances(int layer);
  // layerPlusOne: a layer + 1, or 0 for every layer.
  virtual int ForEachInstanceInAABBDo(const AABBf& box, InstanceCallback callback, int layerPlusOne, void* object);
  virtual int ForEachInstanceInSolidDo(const ConvexSolid& solid, InstanceCallback callback, int layerPlusOne,
                                       void* object);
  virtual int InvalidateViewDistance();
  virtual int IsVisibleToCamera(const VegetationView& view);
  // The farthest view range of the layers below (light: of the shadow casters, their
  // billboard layers up to the mesh range), truncated toward zero; 0 means no limit.
  virtual int GetViewDistance(int light);
  virtual int Draw(const VegetationView& view, int cull);
  virtual int Free();
  virtual int Populate(int depth);
  virtual int InvalidateAABBDown(int layer);
  virtual int InvalidateAABB();
  virtual int UpdateAABB(int layer);
  virtual int ClipInstances();
  virtual int AddInstance(const Mat4f& matrix, int layer, float minDistance);
  virtual int IncrementInstanceCounter(int layer);
  virtual int DecrementInstanceCounter(int layer);
  // The pick service's segment against the instances below: 1 when the pick may stop.
  virtual int Pick(const Vec3f& start, const Vec3f& end, int filter, float radius);

  // The leaf whose square holds (x, z) by the routing rule.
  TQuadTreeLeaf* FindLeafAt(float x, float z);
  // The child an instance at (x, z) goes to.
  int ChildIndexFor(float x, float z) const { return (x > cx ? 1 : 0) + (z > cz ? 2 : 0); }
};

class TBillboard;

// Per layer in a leaf: the instances and their billboard surface. Instance j occupies
// matrix floats 16j..16j+15, centre floats 3j..3j+2, radius j and proxy j; the counts
// are the node's instancecount (the arrays may be longer until ClipInstances).
struct LeafLayerInstances {
  std::vector<float> instancematrix;
  std::vector<float> instancecenter;
  std::vector<float> instanceradius;
  std::vector<TNewtonSceneProxy*> instanceproxy;  // empty while the layer has no collision
  Ref<TBillboard> billboardsurface;
  Vec3f billboardcenter;
};

class TQuadTreeLeaf : public TQuadTreeNode {
  GH_OBJECT(TQuadTreeLeaf, TQuadTreeNode)

public:
  TQuadTreeLeaf();
  ~TQuadTreeLeaf() override;

  // Bit L: layer L's proxies must be rebuilt at its next RebuildCollision.
  uint32_t collisioninvalidated = 0xFFFFFFFFu;

  bool IsLeaf() const override { return true; }

  int RebuildCollision(int layer, int force) override;
  int ForEachLeafDo(LeafCallback callback, void* object) override;
  int ForEachLeafInAABBDo(const AABBf& box, LeafCallback callback, void* object) override;
  int FreeBillboards(int layer) override;
  int FreeInstances(int layer) override;
  int ForEachInstanceInAABBDo(const AABBf& box, InstanceCallback callback, int layerPlusOne, void* object) override;
  int ForEachInstanceInSolidDo(const ConvexSolid& solid, InstanceCallback callback, int layerPlusOne,
                               void* object) override;
  int Draw(const VegetationView& view, int cull) override;
  int Free() override;
  int UpdateAABB(int layer) override;
  int ClipInstances() override;
  int AddInstance(const Mat4f& matrix, int layer, float minDistance) override;
  int Pick(const Vec3f& start, const Vec3f& end, int filter, float radius) override;

  // Puts every instance on the ground of the terrain (its translation's y).
  virtual int AlignInstancesToTerrain(int unused);
  virtual int FreeInstance(int layer, int index);
  virtual Vec3f GetInstanceScale(int layer, int index);
  virtual TQuadTreeLeaf* FindLeafAtPoint(const Vec3f&) { return this; }
  // The layer's billboard surface of this leaf: four vertices per instance.
  virtual int BuildBillboard(int layer);

  // Layer L's storage; null while the leaf never held an instance of it.
  LeafLayerInstances* Instances(int layer) const { return layers_[size_t(layer)].get(); }
  const float* InstanceMatrix(int layer, int index) const {
    return layers_[size_t(layer)]->instancematrix.data() + 16 * size_t(index);
  }
  Vec3f InstanceCenter(int layer, int index) const {
    const float* c = layers_[size_t(layer)]->instancecenter.data() + 3 * size_t(index);
    return {c[0], c[1], c[2]};
  }
  float InstanceRadius(int layer, int index) const { return layers_[size_t(layer)]->instanceradius[size_t(index)]; }
  // Recomputes layer L's centres and radii from its model box (after a model change).
  void RecomputeSpheres(int layer);

private:
  LeafLayerInstances& Storage(int layer);
  void DestroyProxies(int layer);
  void DrawBillboards(const VegetationView& view, TVegetationLayer& layer, int index);

  std::array<std::unique_ptr<LeafLayerInstances>, kLayers> layers_;
};

}  // namespace gh
