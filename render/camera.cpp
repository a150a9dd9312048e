// TCamera: construction and freeing, copies, the culling tests and the interface the
// scene graph culls through.
#include "render/camera.h"

#include "foundation/engine_globals.h"
#include "foundation/log.h"
#include "render/buffer.h"
#include "render/corona.h"
#include "scene/group.h"
#include "scene/world.h"

namespace gh {

// Freeing the camera it points to clears it, so it never outlives that camera's FreeOne.
Ref<TCamera> CurrentCamera;
int debugphysics = 0, debugentities = 0, debuglights = 0;

TCamera::TCamera() {
  // Twelve edges and, below, six planes: the edges and faces of the box-shaped frustum.
  edge.reserve(12);
  for (int i = 0; i < 12; ++i) edge.push_back(New<TEdge>());
  clscolor = New<TVec4>(Vec4f{0, 0, 0, 1});
  // Two forms of one unit box: frustum for scripts, frustumValue_ the value that CullsPoint,
  // CullsBox and DescribeSphereCull read.
  frustum = CreateSolidBox(1, 1, 1);
  frustumValue_ = MakeSolidBox(1, 1, 1);
  plane.reserve(6);
  for (int i = 0; i < 6; ++i) plane.push_back(New<TPlane>());
  batches = New<TList>();
  projectionmatrix = New<TMat4>();
  modelviewmatrix = New<TMat4>();
  modelviewprojectionmatrix = New<TMat4>();
  BatchDrawQueue = New<TList>();
  EmitterDrawQueue = New<TList>();
  TerrainBatchDrawQueue = New<TMap>();
  lightDrawQueue = New<TList>();
  DirectionalLightDrawQueue = New<TList>();
  PointLightDrawQueue = New<TList>();
  SpotLightDrawQueue = New<TList>();
  CoronaDrawQueue = New<TList>();
  glInverseMatrix = New<TMat4>();
  abnormalqueries = New<TList>();
  visibleEntities = New<TList>();
  SetClassKey("Camera");
  // Class 3 is the highest index that CullRange accepts (0 to 3).
  viewdistance = 3;
  // Listed once nothing can fail: a constructor that throws (memory running out) leaves
  // no entry behind.
  link = world->cameras->AddLast(this);
}

// A light whose own constructor failed leaves the list it joined as a camera.
TCamera::~TCamera() { DropLink(link); }

int TCamera::GetClass() { return kClassCamera; }

int TCamera::FreeOne() {
  // Holds a reference for the whole call, so clearing CurrentCamera below cannot release the
  // camera before TEntity::FreeOne runs.
  Ref<TCamera> keep(this);
  if (link) {
    link->Remove();
    // Nulled so that the destructor's DropLink finds no link left to drop.
    link = nullptr;
  }
  ForgetCoronaCamera(world.get(), this);
  // What the pass still holds of other objects goes with the camera; instances of a
  // pass that ended early too, or their surfaces would never be drawn again.
  DropQueuedBatches();
  emitterQueue_.clear();
  coronaQueue_.clear();
  zsort_.Clear();
  if (CurrentCamera.get() == this) CurrentCamera = nullptr;
  return TEntity::FreeOne();
}

Ref<TLink> TCamera::AddToGroup(TGroup* g) {
  if (!g) ScriptInputError("AddToGroup: the group is Null");
  // Groups take cameras at the front, unlike the world's list, which appends them.
  return g->cameras->AddFirst(this);
}

int TCamera::UpdateAABB() {
  AABBf box;
  // Seeded with corner 0, then grown by the other seven, so the box is never empty or left at a
  // default extent.
  box.SetCorners(Vec3f{frustumpoints[0][0], frustumpoints[0][1], frustumpoints[0][2]});
  for (int i = 1; i < 8; ++i) box.Extend(Vec3f{frustumpoints[i][0], frustumpoints[i][1], frustumpoints[i][2]});
  box.Update();
  // A camera that has not moved keeps its place: queueing it again would cost a list
  // link every frame for nothing.
  const AABBf old = aabb->Value();
  if (old.x0 == box.x0 && old.x1 == box.x1 && old.y0 == box.y0 && old.y1 == box.y1 && old.z0 == box.z0 &&
      old.z1 == box.z1)
    return 0;
  aabb->Set(box);
  UpdateOctreeNode();
  InvalidateRecursiveAABB();
  return 0;
}

int TCamera::Culled(CullCamera* camera) {
  if (!camera) ScriptInputError("Culled: the camera is Null");
  // A camera asked about itself, as when it walks its own world, is never culled.
  if (camera->CameraEntity() == this) return 0;
  return TEntity::Culled(camera);
}

bool TCamera::DescribeSphereCull(SphereCullShape& shape) {
  // GetClass is virtual, so a subclass with its own class code takes the false path. So does a
  // frustum with more faces than SphereCullShape can hold.
  if (GetClass() != kClassCamera || frustumValue_.FaceCount() > SphereCullShape::kMaxPlanes) return false;
  shape.planeCount = frustumValue_.FaceCount();
  for (int i = 0; i < shape.planeCount; ++i) shape.planes[i] = frustumValue_.FacePlane(i);
  shape.exact = true;  // CullsPoint is the solid's IntersectsPoint over these faces
  return true;
}

Ref<TEntity> TCamera::Copy(int recursive) {
  RequireWorld("Copy");
  Ref<TCamera> copy = New<TCamera>();
  CopyTo(copy.get(), recursive);
  return copy;
}

int TCamera::CopyTo(TEntity* target, int recursive) {
  RequireCopyTarget(target, recursive);
  // Null for a target that is not a camera; only the entity part is then copied.
  if (auto* c = DownCast<TCamera>(target)) {
    c->zoom = zoom;
    c->aspect = aspect;
    c->clsmode = clsmode;
    // A fresh vector, so the two cameras never share one clear colour. A missing source colour
    // copies as opaque black.
    c->clscolor = New<TVec4>(clscolor ? clscolor->Value() : Vec4f{0, 0, 0, 1});
    c->projMode = projMode;
    c->theta = theta;
    c->nearRange = nearRange;
    c->farRange = farRange;
    c->viewport.assign(4, 0);
    // Rebuilt through Viewport(i): a shortened source array {10, 20} copies as {10, 20, 0, 0}.
    for (int i = 0; i < 4; ++i) c->viewport[size_t(i)] = Viewport(i);
  }
  return TEntity::CopyTo(target, recursive);
}

// ---- Culling ------------------------------------------------------------------------------

int TCamera::CullsPoint(TVec3* point, float radius) {
  if (!point) ScriptInputError("CullsPoint: the point is Null");
  return CullsPoint(point->Value(), radius) ? 1 : 0;
}

int TCamera::CullsAABB(TAABB* box) {
  if (!box) ScriptInputError("CullsAABB: the box is Null");
  return CullsBox(box->Value());
}

int TCamera::CountAABBPointsInFrustum(TAABB* box) {
  if (!box) ScriptInputError("CountAABBPointsInFrustum: the box is Null");
  return CountBoxCornersInFrustum(box->Value());
}

int TCamera::CountBoxCornersInFrustum(const AABBf& b) {
  const Vec3f corners[8] = {{b.x0, b.y0, b.z0}, {b.x1, b.y0, b.z0}, {b.x0, b.y1, b.z0}, {b.x0, b.y0, b.z1},
                            {b.x1, b.y1, b.z0}, {b.x0, b.y1, b.z1}, {b.x1, b.y0, b.z1}, {b.x1, b.y1, b.z1}};
  int n = 0;
  // Radius 0 tests the bare corner; the result runs from 0 to 8.
  for (const Vec3f& c : corners) n += CullsPoint(c, 0) ? 0 : 1;
  return n;
}

const Vec3f* TCamera::CullPosition() {
  if (!cullposition) return nullptr;
  // Returns the address of a member copy, which the next call overwrites.
  cullPositionValue_ = cullposition->Value();
  return &cullPositionValue_;
}

Vec3f TCamera::LODPoint() { return LODPosition ? LODPosition->Value() : WorldPosition(); }

bool TCamera::DirectionalViewRange(float&) { return false; }

const Planef* TCamera::ClipPlane(int index) {
  // Null for a negative index, an index past the array's end, or an empty slot.
  if (index < 0 || size_t(index) >= clipPlane.size() || !clipPlane[size_t(index)]) return nullptr;
  clipPlaneValue_ = clipPlane[size_t(index)]->Value();
  return &clipPlaneValue_;
}

void TCamera::AppendOcclusionEntity(TEntity* entity) {
  // A script-written negative count, or a full array, drops the entity without a word.
  if (OcclusionUpdateEntityCount < 0 || size_t(OcclusionUpdateEntityCount) >= OcclusionUpdateEntities.size()) return;
  OcclusionUpdateEntities[size_t(OcclusionUpdateEntityCount++)] = entity;
}

void TCamera::AppendOcclusionGroup(TGroup* group) {
  if (OcclusionUpdateGroupCount < 0 || size_t(OcclusionUpdateGroupCount) >= OcclusionUpdateGroups.size()) return;
  OcclusionUpdateGroups[size_t(OcclusionUpdateGroupCount++)] = group;
}

void TCamera::AddZSortObject(TEntity* entity, TSurface* surface, float distanceSquared, int order) {
  zsort_.Add(entity, surface, distanceSquared, order);
}

}  // namespace gh
