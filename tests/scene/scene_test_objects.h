#pragma once
// Scene objects for tests and benchmarks: a renderable test entity of any class code, a
// camera whose frustum is an axis-aligned box, and an occlusion query whose answer the
// caller sets.
#include <vector>

#include "math/convex_solid.h"
#include "platform/object.h"
#include "scene/cull_camera.h"
#include "scene/entity.h"
#include "scene/group.h"
#include "scene/occlusion_query.h"
#include "scene/pivot.h"

namespace gh::test {

// An entity that draws something: renderable, with a local box, filed in its group's
// list for its class code.
class TestEntity : public TEntity {
  GH_OBJECT(TestEntity, TEntity)

public:
  explicit TestEntity(int classCode = kClassMesh, float halfSize = 0.5f) : code(classCode) {
    isrenderable = 1;
    localaabb = New<TAABB>();
    AABBf b;
    b.x0 = b.y0 = b.z0 = -halfSize;
    b.x1 = b.y1 = b.z1 = halfSize;
    b.Update();
    localaabb->Set(b);
    UpdateMatrix(1);
  }
  int GetClass() override { return code; }
  Ref<TLink> AddToGroup(TGroup* g) override { return ListFor(*g, code).AddFirst(this); }

  static TList& ListFor(TGroup& g, int code) {
    switch (code) {
      case kClassMesh: return *g.meshes;
      case kClassEmitter: return *g.emitters;
      case kClassModel: return *g.models;
      case kClassBody: return *g.bodies;
      case kClassTerrain: return *g.terrains;
      case kClassBone: return *g.bones;
      case kClassCamera: return *g.cameras;
      case kClassCorona: return *g.coronas;
      case kClassSpotLight: return *g.spotlights;
      case kClassPointLight: return *g.pointlights;
      case kClassDirectionalLight: return *g.directionallights;
      case kClassListener: return *g.listeners;
      default: return *g.pivots;
    }
  }

  int code;
};

inline Ref<TestEntity> MakeBox(const Vec3f& at, float halfSize = 0.5f, int code = kClassMesh) {
  Ref<TestEntity> e = New<TestEntity>(code, halfSize);
  e->SetPositionf(at.x, at.y, at.z, 0);
  return e;
}

// A camera whose view volume is an axis-aligned box (the frustum tests are exact for
// it). Culling ranges, light flags and the occlusion queues are plain fields.
class BoxCamera : public TPivot, public CullCamera {
  GH_OBJECT(BoxCamera, TPivot)

public:
  BoxCamera() {
    view.x0 = view.y0 = view.z0 = -1e6f;
    view.x1 = view.y1 = view.z1 = 1e6f;
    view.Update();
  }

  TEntity* CameraEntity() override { return this; }
  int IsLight() override { return islight; }
  int ProjectionMode() override { return projMode; }
  float NearRange() override { return nearRange; }
  float FarRange() override { return farRange; }
  float CullRange(int c) override { return cullrange[c]; }
  const Vec3f* CullPosition() override { return hasCullPosition ? &cullposition : nullptr; }
  Vec3f LODPoint() override { return lodPosition; }
  bool DirectionalViewRange(float& range) override {
    range = directionalRange;
    return directionalRange > 0;
  }
  int ClipPlaneCount() override { return static_cast<int>(clipPlanes.size()); }
  const Planef* ClipPlane(int i) override { return &clipPlanes[i]; }

  int CullsSphere(const Vec3f& c, float r) override { return view.IntersectsPoint(c, r) ? 0 : 1; }
  int CullsBox(const AABBf& b) override { return view.IntersectsAABB(b, 0) ? 0 : 1; }
  int CountBoxCornersInFrustum(const AABBf& b) override {
    int n = 0;
    for (float x : {b.x0, b.x1})
      for (float y : {b.y0, b.y1})
        for (float z : {b.z0, b.z1}) n += view.IntersectsPoint({x, y, z}, 0) ? 1 : 0;
    return n;
  }
  int FrustumContainsBox(const AABBf& b) override { return view.Contains(b) ? 1 : 0; }
  // The view box's six faces, outwards.
  bool DescribeSphereCull(SphereCullShape& shape) override {
    if (!describesShape) return false;
    shape.planeCount = 6;
    shape.planes[0] = {-1, 0, 0, view.x0}, shape.planes[1] = {1, 0, 0, -view.x1};
    shape.planes[2] = {0, -1, 0, view.y0}, shape.planes[3] = {0, 1, 0, -view.y1};
    shape.planes[4] = {0, 0, -1, view.z0}, shape.planes[5] = {0, 0, 1, -view.z1};
    shape.exact = true;
    return true;
  }

  int OcclusionEntityCount() override { return static_cast<int>(occlusionEntities.size()); }
  int OcclusionEntityCapacity() override { return occlusionCapacity; }
  void AppendOcclusionEntity(TEntity* e) override { occlusionEntities.push_back(e); }
  int OcclusionGroupCount() override { return static_cast<int>(occlusionGroups.size()); }
  int OcclusionGroupCapacity() override { return occlusionCapacity; }
  void AppendOcclusionGroup(TGroup* g) override { occlusionGroups.push_back(g); }
  void CountGroupDrawn() override { ++groupdrawcount; }

  int ZSortPass() override { return 0; }
  bool SortsObjects() override { return false; }
  void AddZSortObject(TEntity*, TSurface*, float, int) override {}
  void QueueBatch(TSurface*) override {}

  AABBf view;
  bool describesShape = true;
  int islight = 0, projMode = 1;
  float nearRange = 0.1f, farRange = 1000.0f;
  float cullrange[4] = {50, 125, 500, 1000};
  bool hasCullPosition = false;
  Vec3f cullposition, lodPosition;
  float directionalRange = 0;
  std::vector<Planef> clipPlanes;
  int occlusionCapacity = 64;
  std::vector<TEntity*> occlusionEntities;
  std::vector<TGroup*> occlusionGroups;
  int groupdrawcount = 0;
};

// A perspective camera whose frustum is the math library's solid (its tests cost what
// the renderer's do), described exactly to the octree's walk.
class FrustumCamera : public BoxCamera {
  GH_OBJECT(FrustumCamera, BoxCamera)

public:
  // At eye, turned by yaw degrees from looking along -z, seeing from 0.5 to reach units
  // through a frustum tanX and tanY wide on each side; reach is also its far range.
  void Aim(const Vec3f& eye, float yaw, float reach, float tanX = 0.577f, float tanY = 0.364f) {
    frustum = MakeSolidBox(2, 2, 2);
    // Box vertices 0-3 (y = -1) become the near rectangle, 4-7 the far one: box x is
    // x, box y the depth along -z, box z is y (a rotation, so the faces stay outward).
    for (int v = 0; v < 8; ++v) {
      const Vec3f b = frustum.vertex[size_t(v)];
      const float depth = b.y < 0 ? 0.5f : reach;
      frustum.SetVertex(v, b.x * depth * tanX, b.z * depth * tanY, -depth, false);
    }
    frustum.Update();
    frustum.Rotate(0, yaw, 0);
    frustum.Translate(eye.x, eye.y, eye.z);
    SetPositionf(eye.x, eye.y, eye.z, 1);
    farRange = reach;
    cullrange[3] = reach;
  }
  int CullsSphere(const Vec3f& c, float r) override { return frustum.IntersectsPoint(c, r) ? 0 : 1; }
  int CullsBox(const AABBf& b) override { return frustum.IntersectsAABB(b) ? 0 : 1; }
  int FrustumContainsBox(const AABBf& b) override { return frustum.ContainsAABB(b) ? 1 : 0; }
  bool DescribeSphereCull(SphereCullShape& shape) override {
    if (!describesShape) return false;
    shape.planeCount = frustum.FaceCount();
    for (int i = 0; i < shape.planeCount; ++i) shape.planes[i] = frustum.FacePlane(i);
    shape.exact = true;
    return true;
  }
  ConvexSolid frustum;
};

// A query whose availability and result the test sets.
class FakeQuery : public OcclusionQuery {
  GH_OBJECT(FakeQuery, OcclusionQuery)

public:
  int Reset() override {
    ++resets;
    available = 0;
    return 0;
  }
  int DrawBegin() override {
    ++issued;
    return 0;
  }
  int DrawEnd() override { return 0; }
  int Available() override { return available; }
  int GetResult() override { return available ? result : 0; }

  int available = 0, result = 0, resets = 0, issued = 0;
};

}  // namespace gh::test
