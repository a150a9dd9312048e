#pragma once
// TOctreeNode: the world's octree over a cube centred on the origin. It holds the
// world's top-level entities, each in the deepest node whose cube contains its whole
// recursive box, in one of five lists chosen by its view-range class (0 to 3 are culled
// at the camera's cull ranges; 4 is found by line picks only). Nodes are made as
// entities descend; a class list is dropped when its subtree count falls to 0.
//
// The visibility walk, ForEachVisibleEntityDo, is how a camera finds what to draw. It
// reads the camera once (its position, cull ranges and CullCamera::DescribeSphereCull),
// enters the children whose cubes are within reach and not culled (CullsBox, and no
// further frustum tests below a cube FrustumContainsBox holds), and calls the callback
// for every entity of classes 0 to 3 that is not hidden and not culled (TEntity::Culled),
// each node's lists in class order and list order. Beside each class list a node keeps
// a packed copy of its entities' bounding spheres (scene/octree_cull_index.h), with
// which the walk passes over the entities the camera cannot see without reading them.
#include <memory>
#include <vector>

#include "math/box.h"
#include "math/taabb.h"
#include "math/tmat.h"
#include "math/tplane.h"
#include "math/tquat.h"
#include "math/tvec.h"
#include "math/vector.h"
#include "platform/list.h"
#include "platform/object.h"

namespace gh {

class CullCamera;
class OctreeCullIndex;
struct OctreeWalk;
class TEntity;

class TOctreeNode : public Object {
  GH_OBJECT(TOctreeNode, Object)

public:
  using VisibleEntityFn = int (*)(TEntity* entity, CullCamera* camera, Object* extra);
  using EntityInBoxFn = int (*)(TEntity* entity, Object* extra);
  using RayFilterFn = int (*)(TEntity* entity);
  // The per-entity test of a line pick: 0 ends the walk (the pick is complete).
  using EntityRayTestFn = int (*)(TEntity* entity, const Vec3f& p0, const Vec3f& p1, float radius, int closest,
                                  RayFilterFn filter);

  TOctreeNode();
  ~TOctreeNode() override;

  Ref<TOctreeNode> child[2][2][2];   // [i][j][k]: x, y, z half (0 lower, 1 upper); Null until made
  Ref<TAABB> aabb;                   // the node's cube
  std::vector<Ref<TList>> entities;  // one list per view-range class, Null while empty
  int isleaf = 0;
  std::vector<int> countentities;  // per class, this node and below
  int totalentities = 0;
  Ref<TOctreeNode> parent;
  int iterations = 0;  // the depth setting of the whole tree
  int level = 0;
  float maxviewdistance = 0;
  Ref<TVec3> center;
  std::vector<int> ranges;

  // A node at level iterations - 1 or deeper has no children (the root when the tree
  // is too shallow for any).
  bool IsLeaf() const { return isleaf != 0 || level + 1 >= iterations; }

  // The packed copy of an entity's place in this node (octree_cull_index.h): the
  // entity's recursive box changed or will be recomputed; whether the visibility walk
  // answered "culled" for it in the pass.
  void MarkCullRecordStale(TEntity* entity);
  bool CulledByWalk(TEntity* entity, int tick) const;
  void RemoveCullRecord(TEntity* entity);

  virtual int IncrementEntityCount(int viewClass);
  virtual int DecrementEntityCount(int viewClass);
  // The ray walk of a line pick over classes 0 to 4; 1 when it completed, 0 when the
  // test ended it. p0 and p1 are read afresh at every node, so a test that moves the end
  // point narrows the rest of the walk.
  virtual int Raycast(const Vec3f& p0, const Vec3f& p1, float radius, int closest, RayFilterFn filter,
                      EntityRayTestFn test);
  // Draws the node's cube with the guide shader.
  virtual int Debug();
  // 1 when some class holding entities in this subtree is within the camera's reach.
  virtual int DetermineVisibleRanges(CullCamera* camera);
  // The visible, not culled entities of classes 0 to 3; frustumTest 0 skips the frustum
  // tests of the children. A caller whose callback draws passes prefetch: the walk then
  // prefetches the entities' draw memory ahead (TEntity::PrefetchDraw).
  virtual int ForEachVisibleEntityDo(CullCamera* camera, VisibleEntityFn callback, Object* extra, int frustumTest,
                                     bool prefetch = false);
  // Every entity of classes 0 to 3 whose recursive box meets the box (hidden included).
  virtual int ForEachEntityInAABBDo(TAABB* box, EntityInBoxFn callback, Object* extra);
  int ForEachEntityInAABBDo(const AABBf& box, EntityInBoxFn callback, Object* extra);
  // Places the entity in the deepest node containing its recursive box, or moves it.
  virtual int InsertEntity(TEntity* entity);
  // Takes every entity out of the tree and detaches the node.
  virtual int Free();
  // Makes the child in slot [i][j][k] (each 0 or 1), replacing any there.
  virtual int CreateNode(int i, int j, int k);
  // Makes all children down to the given depth (never below the leaf level).
  virtual int Populate(int depth);

  // A root over the cube from -size/2 to size/2, leaves about minsize wide.
  static Ref<TOctreeNode> Create(float size, float minsize);

  AABBf Cube() const { return aabb->Value(); }

private:
  OctreeCullIndex* CullIndex(int viewClass) const;
  // DetermineVisibleRanges from the walk's reading of the camera.
  int InReach(const Vec3f& position, bool everything, const float* cullRange) const;
  int WalkVisible(OctreeWalk& walk, int frustumTest);

  // Lists 0 to 3, made with their first entity and kept while the node lives.
  std::unique_ptr<OctreeCullIndex> cullindex_[4];
};

}  // namespace gh
