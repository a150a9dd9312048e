// TEntity culling and drawing: the per-pass cull test (distance class, far range,
// shadow range, frustum, clip planes), the per-camera occlusion queries, and the entity's
// part of a render pass (occlusion queue, statistics, draw callbacks, sorted
// transparency, children).
#include <GL/gl.h>

#include "foundation/engine_globals.h"
#include "scene/asset_boundary.h"
#include "scene/cull_camera.h"
#include "scene/entity.h"
#include "scene/octree.h"
#include "scene/octree_cull_index.h"
#include "scene/render_boundary.h"
#include "scene/world.h"

namespace gh {

// ---- Occlusion queries ----------------------------------------------------------------------

OcclusionQuery* TEntity::GetQuery(CullCamera* camera, int which) { return queries.Get(camera, which); }

int TEntity::SetQuery(CullCamera* camera, OcclusionQuery* query, int which) {
  queries.Set(camera, query, which);
  return 0;
}

int TEntity::QueryVolumeContainsPoint(TVec3* point, float radius) {
  if (!point) ScriptInputError("QueryVolumeContainsPoint: the point is Null");
  return recursiveaabb->Value().IntersectsPoint(point->Value(), radius) ? 1 : 0;
}

int TEntity::ClearQueries(CullCamera* camera) {
  queries.Clear(camera);
  return 0;
}

int TEntity::EnableQueries() {
  queriesenabled = 1;
  ClearQueries(nullptr);
  return 0;
}

int TEntity::DisableQueries() {
  queriesenabled = 0;
  ClearQueries(nullptr);
  return 0;
}

int TEntity::OcclusionCulled(CullCamera* camera) { return queries.OcclusionCulled(camera); }

int TEntity::PerformQuery(CullCamera* camera) {
  if (!camera) ScriptInputError("PerformQuery: the camera is Null");
  if (occlusioncullingenabled == 0) return 0;
  // A camera inside the box, or nearer to it than its near range, never culls it.
  static TVec3 eye;  // reused: the query path allocates nothing of its own
  eye.Set(camera->CameraEntity()->WorldPosition());
  if (QueryVolumeContainsPoint(&eye, camera->NearRange() + 0.001f)) {
    ClearQueries(camera);
    return 0;
  }
  if (world) world->queriesperformed += 1;
  OcclusionQuery* inFlight = GetQuery(camera, 0);
  if (inFlight && !inFlight->Available()) return 0;
  RenderBoundary& render = RenderBoundary::Get();
  Ref<OcclusionQuery> q = GetQuery(camera, 1);
  if (q) {
    q->Reset();
  } else {
    q = render.NewQuery();
  }
  if (!q) return 0;  // no renderer to issue queries
  render.UseQueryShader(true);
  q->DrawBegin();
  DrawQueryGeometry();
  q->DrawEnd();
  queries.Rotate(camera, q.get());
  render.UseQueryShader(false);
  return 0;
}

int TEntity::DrawQueryGeometry() {
  RenderBoundary::Get().DrawBoxSurface(recursiveaabb->Value(), true);
  return 0;
}

// ---- The cull test ---------------------------------------------------------------------

int TEntity::Culled_(CullCamera* camera) {
  if (Culled(camera)) return 1;
  return OcclusionCulled(camera);
}

int TEntity::Culled(CullCamera* camera) {
  if (!camera) ScriptInputError("Culled: the camera is Null");
  UpdateRecursiveAABB(0);
  if (cullticks == CullTick) return cullstate;
  cullticks = CullTick;
  cullstate = 0;
  // The octree's walk may have answered for this entity in the pass without reading it.
  if (cullWalkRejecting == CullTick && !cullTestingInWalk && octreenode && octreeslot >= 0 &&
      octreenode->CulledByWalk(this, CullTick)) {
    cullstate = 1;
    return 1;
  }
  auto culled = [this] {
    cullstate = 1;
    return 1;
  };

  const Vec3f* cp = camera->CullPosition();
  Vec3f p = cp ? *cp : camera->CameraEntity()->WorldPosition();
  AABBf box = recursiveaabb->Value();
  Vec3f c = box.Center();
  float rho = box.radius;
  float d2 = (c - p).LengthSquared();

  int viewClass = ViewRangeClass(viewdistance);
  float r = viewClass <= 3 ? camera->CullRange(viewClass) + rho : 0.0f;
  bool light = camera->IsLight() == 1;
  if ((light || camera->ProjectionMode() == 1) && d2 > r * r) return culled();
  if (light) {
    if (shadowdistance > 0 && d2 > shadowdistance * shadowdistance) return culled();
    float range;
    if (camera->DirectionalViewRange(range) && d2 > range * range) return culled();
  } else {
    float far = camera->FarRange() + rho;
    if (d2 > far * far) return culled();
  }
  if (frustumtestflag != 0) {
    if (camera->CullsSphere(c, rho)) return culled();
    if (cullaabb != 0) {
      int n = camera->ClipPlaneCount();
      for (int i = 0; i < n; ++i) {
        const Planef* plane = camera->ClipPlane(i);
        if (plane && plane->Distance(c) < -rho) return culled();
      }
      if (camera->CullsBox(box)) return culled();
    }
  }
  // Cached visible for the pass: the walks of the pass leave their shortcuts.
  if (octreenode && !cullTestingInWalk) cullVisibleOutsideWalk = CullTick;
  return cullstate;
}

// ---- Drawing ---------------------------------------------------------------------------------

int TEntity::Draw(CullCamera* camera, int drawkids) {
  if (!camera) ScriptInputError("Draw: the camera is Null");
  Ref<TEntity> keep(this);  // the draw callbacks may free the entity and collect
  bool light = camera->IsLight() == 1;
  if (light && castshadows == 0) return 0;
  int cls = GetClass();
  bool isLight = cls == kClassPointLight || cls == kClassSpotLight || cls == kClassDirectionalLight;
  if (!light && !isLight) {
    if (queriesenabled != 0 && camera->OcclusionEntityCount() < camera->OcclusionEntityCapacity() - 1) {
      // At most one query in flight per camera.
      OcclusionQuery* q = GetQuery(camera, 0);
      if (!q || q->Available()) camera->AppendOcclusionEntity(this);
    }
    if (OcclusionCulled(camera)) return 0;
  }
  if (world) world->stats_entitiesdrawn += 1;
  if (DrawCallback && world && rendercallbackticks != world->renderticks) {
    // Once per render, whatever the number of cameras and lights.
    rendercallbackticks = world->renderticks;
    DrawCallback(this, camera);
  }
  if (DrawEachCallback) DrawEachCallback(this, camera);
  if (camera->ZSortPass() == 0 && camera->SortsObjects() && cls != kClassMesh && material) {
    int overlay = 0;
    if (AssetBoundary::Get().MaterialZSort(material.get(), &overlay) == 1) {
      float d2 = (camera->CameraEntity()->WorldPosition() - WorldPosition()).LengthSquared();
      if (overlay) d2 -= 0.01f;
      camera->AddZSortObject(this, nullptr, d2, order);
    }
  }
  if (drawkids) DrawKids(camera);
  return 0;
}

void TEntity::PrefetchDraw(int stage) const {
  // A prefetch never faults: Null parts are harmless.
  if (stage == 0) {
    __builtin_prefetch(&_hidden);
    __builtin_prefetch(&mat);
    __builtin_prefetch(&kids);
    __builtin_prefetch(&castshadows);
    __builtin_prefetch(&queries);
    __builtin_prefetch(&aabb);
    __builtin_prefetch(&material);
    __builtin_prefetch(&DrawCallback);
  } else {
    __builtin_prefetch(mat.get());
    __builtin_prefetch(aabb.get());
    __builtin_prefetch(color.get());
    __builtin_prefetch(kids.get());
  }
}

int TEntity::DrawKids(CullCamera* camera) {
  // Most entities have none: an empty list's walk would still read its head link.
  if (!HasKids()) return 0;
  for (Object* o : Kids()) {
    auto* child = static_cast<TEntity*>(o);
    if (child->_hidden == 0 && child->HasRenderables() && child->Culled(camera) == 0) child->Draw(camera, 1);
  }
  return 0;
}

int TEntity::DrawBegin() {
  Mat4f m = Matrix();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glMultMatrixf(m.data());
  return 0;
}

int TEntity::DrawEnd() {
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  return 0;
}

}  // namespace gh
