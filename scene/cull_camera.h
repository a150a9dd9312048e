#pragma once
// What the scene graph asks of a camera, or of a light's shadow camera, while it culls
// entities, walks the octree and the groups and queues occlusion queries. The renderer's
// TCamera implements it over its own fields (islight, projMode, cullrange, frustum, the
// occlusion arrays...); tests implement it over a frustum of their own.
#include "math/box.h"
#include "math/plane.h"
#include "math/vector.h"

namespace gh {

class TEntity;
class TGroup;
class TSurface;

class CullCamera {
public:
  virtual ~CullCamera() = default;

  // The camera as an entity: its world matrix gives the viewing position, and its
  // reference keeps per-camera query entries from outliving it.
  virtual TEntity* CameraEntity() = 0;

  virtual int IsLight() = 0;         // islight
  virtual int ProjectionMode() = 0;  // projMode: 1 perspective, 2 orthographic
  virtual float NearRange() = 0;     // nearRange
  virtual float FarRange() = 0;      // farRange
  // cullrange[viewClass] for classes 0 to 3, filled at the start of each render.
  virtual float CullRange(int viewClass) = 0;
  // cullposition when set: distance culling measures from it instead of the camera.
  virtual const Vec3f* CullPosition() = 0;
  // LODPosition of a light's shadow camera (the octree measures reach from it).
  virtual Vec3f LODPoint() = 0;
  // A directional light's distance limit (its viewrange[2]); false for other cameras.
  virtual bool DirectionalViewRange(float& range) = 0;
  // The user clip planes (clipPlane); an unset entry gives nullptr.
  virtual int ClipPlaneCount() = 0;
  virtual const Planef* ClipPlane(int index) = 0;

  // Frustum tests (CullsPoint, CullsAABB, CountAABBPointsInFrustum) and whether the
  // frustum solid holds the whole box (TSolid.ContainsAABB).
  virtual int CullsSphere(const Vec3f& centre, float radius) = 0;
  virtual int CullsBox(const AABBf& box) = 0;
  virtual int CountBoxCornersInFrustum(const AABBf& box) = 0;
  virtual int FrustumContainsBox(const AABBf& box) = 0;

  // CullsSphere as data, which the octree's visibility walk reads once per walk to
  // reject entities without asking the camera about each (see scene/octree.h). Either
  // planes with unit normals pointing out of the view, such that CullsSphere(c, r) is
  // non-zero whenever plane.Distance(c) > r for one of them (a frustum solid's faces),
  // or a sphere, such that CullsSphere(c, r) is non-zero whenever c lies farther than
  // range + r from its centre (a light's reach). The description may be looser than the
  // test, never tighter: the walk tests what it keeps with CullsSphere itself. With
  // exact set, CullsSphere is non-zero only then (a frustum solid's IntersectsPoint, a
  // light's range), and the walk answers "not culled" itself for entities well inside.
  struct SphereCullShape {
    static constexpr int kMaxPlanes = 8;
    int planeCount = 0;
    Planef planes[kMaxPlanes];
    bool hasSphere = false;
    Vec3f centre;
    float range = 0;
    bool exact = false;
  };
  // False (the default): the walk asks CullsSphere about every entity in reach.
  virtual bool DescribeSphereCull(SphereCullShape& shape) {
    (void)shape;
    return false;
  }

  // The per-render occlusion queues (OcclusionUpdateEntities / OcclusionUpdateGroups
  // with their counts); capacity is the array length. Appending raises the count.
  virtual int OcclusionEntityCount() = 0;
  virtual int OcclusionEntityCapacity() = 0;
  virtual void AppendOcclusionEntity(TEntity* entity) = 0;
  virtual int OcclusionGroupCount() = 0;
  virtual int OcclusionGroupCapacity() = 0;
  virtual void AppendOcclusionGroup(TGroup* group) = 0;
  // groupdrawcount += 1.
  virtual void CountGroupDrawn() = 0;

  // Sorted transparency: zsortpass, whether zsortobjects exists, and adding an entry
  // (a TZSortObject of the entity, the mesh surface or Null, the squared distance and
  // the entity's order).
  virtual int ZSortPass() = 0;
  virtual bool SortsObjects() = 0;
  virtual void AddZSortObject(TEntity* entity, TSurface* surface, float distanceSquared, int order) = 0;

  // Instanced drawing: puts the surface at the front of the pass's BatchDrawQueue. A mesh
  // does this when the surface's batch holds no instance yet, then adds its instance to
  // the surface's batch itself.
  virtual void QueueBatch(TSurface* surface) = 0;
};

}  // namespace gh
