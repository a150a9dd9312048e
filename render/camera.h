#pragma once
// TCamera: the entity that renders its world into the current render buffer (class code
// 128). Camera space looks along +Z with +X right and +Y up; the GL view flips Z.
// Screen points are pixels from the viewport's top-left corner, y down.
//
// Its parts, by file: camera.cpp (construction, copies, setters, the culling interface
// the scene graph asks through), camera_projection.cpp (frustum, projection, the
// mapping between world and screen, clearing, clip planes), camera_pass.cpp (the render
// pass and its queues), camera_debug.cpp (debug drawing), camera_commands.cpp (the
// script commands). Lights are cameras with `islight` set; the camera's code branches
// on it where a light's shadow pass differs. Terrains and their vegetation, built above
// the renderer, are asked of the terrain boundary (scene/terrain_boundary.h).
//
// Bad input: zoom 0 or not finite, ranges unless 0 < near < far, and viewports without
// area leave the camera unchanged with a warning. Script-writable arrays (viewport,
// clipPlane, plane, edge and the occlusion arrays) are never read past their length, a
// missing entry reading as 0 or Null.
#include <array>
#include <vector>

#include "math/convex_solid.h"
#include "math/taabb.h"
#include "math/tmat.h"
#include "math/tplane.h"
#include "math/tsolid.h"
#include "math/tvec.h"
#include "platform/list.h"
#include "platform/map.h"
#include "render/zsort.h"
#include "scene/cull_camera.h"
#include "scene/entity.h"

namespace gh {

class TGroup;
class TSurface;

// A frustum edge: the segment between two corners and the two planes meeting there.
class TEdge : public Object {
  GH_OBJECT(TEdge, Object)

public:
  std::vector<Ref<TVec3>> point = std::vector<Ref<TVec3>>(2);
  std::vector<Ref<TPlane>> plane = std::vector<Ref<TPlane>>(2);
};

class TCamera : public TEntity, public CullCamera {
  GH_OBJECT(TCamera, TEntity)

public:
  // Joins the end of the current world's camera list (the world renders its cameras in
  // list order), with the key "class" = "Camera" and view-distance class 3.
  TCamera();
  ~TCamera() override;

  // ---- Fields, in the order the class declares them ------------------------------------
  Ref<TVec3> cullposition;  // when set, distance culling measures from here
  Ref<TLink> link;          // in world.cameras
  float aspect = 1.0f;
  float zoom = 1.0f;
  int islight = 0;
  float theta = 1.0f;  // tan(45 degrees) / zoom
  int projMode = 1;    // 1 perspective, 2 orthographic, other values: no projection
  float nearRange = 0.1f;
  float farRange = 1000.0f;
  std::vector<Ref<TEdge>> edge;
  std::array<float, 4> cullrange{};  // per view-distance class, filled by Render
  Ref<TVec4> clscolor;
  int clsmode = 3;                                     // bit value 1 clears depth, 2 colour
  std::vector<int> viewport = std::vector<int>(4, 0);  // x, y from the top, width, height
  float localfrustumpoints[8][3] = {};
  float frustumpoints[8][3] = {};
  Ref<TSolid> frustum;
  std::vector<Ref<TPlane>> plane;  // near, far, top, bottom, right, left; normals inward
  int viewportSpecified = 0;
  Ref<TVec3> LODPosition;
  Ref<TList> batches;
  // The projection and view loaded into GL by the last DrawBegin or DoMatrix, and their
  // product (the shaders' `modelviewprojectionmatrix`).
  Ref<TMat4> projectionmatrix, modelviewmatrix, modelviewprojectionmatrix;
  // The pass keeps its batch, emitter and corona queues in its own storage (below), so
  // that a steady pass allocates nothing; these lists stay as the class declares them.
  Ref<TList> BatchDrawQueue;
  Ref<TList> EmitterDrawQueue;
  Ref<TMap> TerrainBatchDrawQueue;  // terrain -> its batch of visible sectors
  Ref<TList> lightDrawQueue;
  // The visible lights by kind, kept after the pass for the deferred light pass.
  Ref<TList> DirectionalLightDrawQueue, PointLightDrawQueue, SpotLightDrawQueue;
  // Their links, linked again by the next pass, so that a steady pass allocates none.
  std::vector<Ref<TLink>> lightQueueLinks_;
  Ref<TList> CoronaDrawQueue;
  int (*DrawCameraHook)(TCamera* camera, int mode) = nullptr;
  Ref<TMat4> glInverseMatrix;
  Ref<TMap> zsortobjects;  // the sorted items live in zsort_ (render/zsort.h)
  int zsortpass = 0;
  int flippedaxes = 0;
  Ref<TList> abnormalqueries;
  Ref<TList> visibleEntities;
  int cullTime = 0;
  int rendermode = 0;
  std::vector<Ref<TEntity>> LODUpdateModels;  // models; nothing fills it
  int LODUpdateModelCount = 0;
  std::vector<Ref<TEntity>> OcclusionUpdateEntities;
  int OcclusionUpdateEntityCount = 0;
  std::vector<Ref<TEntity>> OcclusionUpdateSpecialEntities;
  int OcclusionUpdateSpecialEntityCount = 0;
  std::vector<Ref<TGroup>> OcclusionUpdateGroups;
  int OcclusionUpdateGroupCount = 0;
  int groupdrawcount = 0;
  std::vector<Ref<TPlane>> clipPlane = std::vector<Ref<TPlane>>(kClipPlaneSlots);
  float entitydrawtime = 0, entityculltime = 0, terrainculltime = 0, drawtime = 0, vegetationdrawtime = 0;

  static constexpr int kClipPlaneSlots = 12;
  static constexpr int kOcclusionArrayLength = 1000;

  // ---- Entity overrides ----------------------------------------------------------------
  int FreeOne() override;
  int GetClass() override;
  Ref<TLink> AddToGroup(TGroup* group) override;
  // The box around the eight world frustum corners.
  int UpdateAABB() override;
  // 0 for the camera itself, else the entity cull test.
  int Culled(CullCamera* camera) override;
  int PlainCullTest() override { return 0; }
  Ref<TEntity> Copy(int recursive) override;
  // Zoom, aspect, clear mode and colour, projection, ranges and viewport, then the
  // entity part; not viewportSpecified, islight or the clip planes.
  int CopyTo(TEntity* target, int recursive) override;

  // ---- Culling (CullsPoint, CullsAABB, CountAABBPointsInFrustum) -----------------------
  virtual int CullsPoint(TVec3* point, float radius);
  virtual int CullsAABB(TAABB* box);
  virtual int CountAABBPointsInFrustum(TAABB* box);

  // ---- Projection (camera_projection.cpp) -----------------------------------------------
  virtual int UpdateFrustum();
  virtual int SetViewport(int x, int y, int width, int height);
  virtual int UpdateViewport();
  virtual int SetZoom(float z);
  virtual int SetViewRange(float nearRange, float farRange);
  // World to screen (x, y in pixels of the buffer, z the camera-space depth), and back.
  virtual Ref<TVec3> FromWorld(TVec3* point);
  virtual Ref<TVec3> ToWorld(TVec3* point);
  virtual int ClearBuffer();
  // The projection and view into GL with the camera's own viewport (the light pass).
  virtual int DoMatrix();
  virtual int EnableClipPlanes();
  virtual int DisableClipPlanes();
  // Slots 0 to 11; other indices do nothing.
  virtual int SetClipPlane(int index, TPlane* plane);

  // ---- The render pass (camera_pass.cpp) -------------------------------------------------
  virtual int Render();
  int DrawBegin() override;
  virtual int DrawMid();
  int DrawEnd() override;
  virtual int ClearDrawQueues();
  virtual int DetermineVisibleObjects(int mode);
  virtual int DetermineVisibleLights();
  virtual int DrawShadows();
  virtual int DrawZSortObjects();
  virtual int DrawVegetation();
  virtual int DrawBatchQueries();
  virtual int DrawQueue(TEntity* entity);
  virtual int PerformQueries();
  static int PreDrawQueue(TEntity* entity, CullCamera* camera, Object* extra);
  static int PerformQueriesCallback(TEntity* entity, TCamera* camera);
  static int UpdateModelLODCallBack(TEntity* model, TCamera* camera);
  static int CompareFunc(Object* a, Object* b);

  // ---- Debug drawing (camera_debug.cpp) ------------------------------------------------
  virtual int DrawPhysics();
  virtual int DrawLightHelpers();
  virtual int DrawAABBs();
  virtual int DrawBones();

  // ---- Value forms for engine code -----------------------------------------------------
  Vec3f FromWorld(const Vec3f& point);
  Vec3f ToWorld(const Vec3f& point);
  bool CullsPoint(const Vec3f& point, float radius) const { return !frustumValue_.IntersectsPoint(point, radius); }
  // The surfaces queued for batch drawing in this pass, first drawn first.
  int QueuedBatchCount() const { return static_cast<int>(batchQueue_.size()); }
  TSurface* QueuedBatch(int i) const { return batchQueue_[batchQueue_.size() - 1 - size_t(i)].get(); }
  // Coronas reach the pass through the visibility walk; they queue themselves here.
  void QueueCorona(TEntity* corona) { coronaQueue_.emplace_back(corona); }

  // ---- CullCamera ----------------------------------------------------------------------
  TEntity* CameraEntity() override { return this; }
  int IsLight() override { return islight; }
  int ProjectionMode() override { return projMode; }
  float NearRange() override { return nearRange; }
  float FarRange() override { return farRange; }
  float CullRange(int viewClass) override {
    return viewClass >= 0 && viewClass < 4 ? cullrange[size_t(viewClass)] : 0.0f;
  }
  const Vec3f* CullPosition() override;
  Vec3f LODPoint() override;
  bool DirectionalViewRange(float& range) override;
  int ClipPlaneCount() override { return static_cast<int>(clipPlane.size()); }
  const Planef* ClipPlane(int index) override;
  int CullsSphere(const Vec3f& centre, float radius) override { return CullsPoint(centre, radius) ? 1 : 0; }
  int CullsBox(const AABBf& box) override { return frustumValue_.IntersectsAABB(box) ? 0 : 1; }
  int CountBoxCornersInFrustum(const AABBf& box) override;
  int FrustumContainsBox(const AABBf& box) override { return frustumValue_.ContainsAABB(box) ? 1 : 0; }
  // The frustum solid's faces, for the octree's walk. Lights test spheres their own way:
  // a camera class other than the plain camera describes nothing until it says so.
  bool DescribeSphereCull(SphereCullShape& shape) override;
  int OcclusionEntityCount() override { return OcclusionUpdateEntityCount; }
  int OcclusionEntityCapacity() override { return static_cast<int>(OcclusionUpdateEntities.size()); }
  void AppendOcclusionEntity(TEntity* entity) override;
  int OcclusionGroupCount() override { return OcclusionUpdateGroupCount; }
  int OcclusionGroupCapacity() override { return static_cast<int>(OcclusionUpdateGroups.size()); }
  void AppendOcclusionGroup(TGroup* group) override;
  void CountGroupDrawn() override { ++groupdrawcount; }
  int ZSortPass() override { return zsortpass; }
  bool SortsObjects() override { return sorting_; }
  void AddZSortObject(TEntity* entity, TSurface* surface, float distanceSquared, int order) override;
  void QueueBatch(TSurface* surface) override { batchQueue_.emplace_back(surface); }

protected:
  // The camera's shape as the projection reads it: invalid values written into the
  // fields by scripts fall back to the defaults, so nothing divides by zero.
  struct Shape {
    float n, f, t, a, zoom;
  };
  Shape CurrentShape() const;
  // Viewport entry i (0 to 3); 0 past the end of a shortened array.
  int Viewport(int i) const { return size_t(i) < viewport.size() ? viewport[size_t(i)] : 0; }
  // The projection for a viewport of the given size, and the view (Z flipped, then the
  // inverse world matrix).
  Mat4f ProjectionMatrix(float viewportWidth, float viewportHeight) const;
  Mat4f ViewMatrix() const;
  // Loads both into GL (projection, then a pushed model-view) and records them.
  void LoadProjectionAndView(float viewportWidth, float viewportHeight);
  void DrawQueuedBatches();
  // Empties the batches of the surfaces queued and not drawn, and the queue: a surface
  // whose batch holds instances is queued by no camera again.
  void DropQueuedBatches();
  void PerformOcclusionQueries();

  ConvexSolid frustumValue_;  // the frustum solid as the tests read it
  Vec3f cullPositionValue_;
  Planef clipPlaneValue_;
  bool sorting_ = false;   // zsortobjects exists for the pass
  bool passOpen_ = false;  // DrawBegin pushed the view that DrawEnd pops
  // Set by passes that walk before their view is loaded: emitters, which draw when the
  // walk reaches them, wait in emitterQueue_ for the pass to draw them.
  bool queueEmitters_ = false;
  std::vector<Ref<TSurface>> batchQueue_;  // in order of queueing; drawn last first
  std::vector<Ref<TEntity>> emitterQueue_;
  std::vector<Ref<TEntity>> coronaQueue_;
  std::vector<Ref<Object>> terrainBatches_;  // the batches of TerrainBatchDrawQueue while drawn
  ZSortList zsort_;
};

// glFrustum's and glOrtho's matrices (GL's conventions: the view looks along -Z).
Mat4f GLFrustumMatrix(float l, float r, float b, float t, float n, float f);
Mat4f GLOrthoMatrix(float l, float r, float b, float t, float n, float f);

// Module state of the cameras.
extern Ref<TCamera> CurrentCamera;  // the camera whose DrawBegin ran last
extern int debugphysics, debugentities, debuglights;

}  // namespace gh
