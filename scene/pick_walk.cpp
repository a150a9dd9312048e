/*
 * Runs picks over the current world through one module-level PickState. StartPick resets the
 * segment, filter and result; the octree's ray walk hands each entity to PickEntity, and the
 * terrains follow unless a test returned 0. PickEntity tests children with renderables before the
 * entity's own box, then hands meshes to the asset boundary and terrains to PickTerrain. Every hit
 * goes through SetPickResult, which reuses one TPick per pick. The visibility forms switch the
 * first-hit and closest flags around RunPick and set them back to 0 and 1 afterwards, the values
 * the other forms run with.
 */
#include "scene/pick_walk.h"

#include "foundation/engine_globals.h"
#include "math/scalar.h"
#include "math/tvec.h"
#include "scene/asset_boundary.h"
#include "scene/entity.h"
#include "scene/octree.h"
#include "scene/physics_boundary.h"
#include "scene/render_boundary.h"
#include "scene/terrain_boundary.h"
#include "scene/world.h"

namespace gh {

namespace {

// The octree walk's test of one entity: the segment it is handed is the pick state's.
int PickEntityInWalk(TEntity* entity, const Vec3f&, const Vec3f&, float, int, TOctreeNode::RayFilterFn) {
  // The octree's segment arguments are ignored because PickEntity reads pickstart and pickend,
  // which earlier hits may already have shortened.
  return PickEntity(entity);
}

// Returns 0 to stop the pick and 1 to go on; a pick type whose table response to the terrain's
// collision type is 0 skips the terrain, its vegetation included.
int PickTerrain(TEntity* terrain) {
  PickState& s = ThePickState();
  if (s.picktype != 0 &&
      PhysicsBoundary::Get().CollisionResponse(s.picktype, TruncToInt(terrain->collisiontype)) == 0)
    return 1;
  // The terrain works on copies: its ray cast must not move the pick's own segment.
  static const Ref<TVec3> start = New<TVec3>(), end = New<TVec3>(), position = New<TVec3>(), normal = New<TVec3>();
  start->Set(s.pickstart);
  end->Set(s.pickend);
  if (terrain->RayCast(start.get(), end.get(), position.get(), normal.get(), s.pickradius, s.pickclosest) != 0) {
    // The hit becomes the new end, so later tests only accept nearer hits; a terrain hit records
    // -1 for both triangle and vegetation index.
    s.pickend = position->Value();
    SetPickResult(terrain, nullptr, s.pickend, normal->Value(), -1, -1);
    if (s.pickfirsthit) return 0;
  }
  TerrainBoundary::Get().PickVegetation(terrain);
  // A first-hit pick stops once any result has been recorded, whether from the terrain, its
  // vegetation or earlier.
  return s.pickresult && s.pickfirsthit ? 0 : 1;
}

// Runs one pick over the current world; pickfirsthit and pickclosest are the caller's.
Ref<TPick> RunPick(const Vec3f& p0, const Vec3f& p1, float radius, int collisiontype, PickFilter filter) {
  PickState& s = ThePickState();
  // Cleared before the world check, so that a pick with no current world returns null rather than
  // the previous pick's result.
  s.pickresult = nullptr;
  Ref<TWorld> world = currentworld;
  if (!world) return nullptr;
  world->UpdateOctree();
  StartPick(p0, p1, radius, collisiontype, filter);
  // Without an octree this stays 1 and the terrains are still picked; an octree walk that returns
  // 0 skips them.
  int going = 1;
  if (world->octree)
    going = world->octree->Raycast(s.pickstart, s.pickend, radius, s.pickclosest, filter, PickEntityInWalk);
  if (going) {
    // Terrains go through PickEntity, so their boxes and the filter are checked before
    // PickTerrain; objects that are not entities are passed over.
    for (Object* o : *world->terrains) {
      TEntity* terrain = DownCast<TEntity>(o);
      if (terrain && PickEntity(terrain) == 0) break;
    }
  }
  return s.pickresult;
}

// The line-of-sight form: any hit will do, the first one ends the walk.
int RunVisibility(const Vec3f& p0, const Vec3f& p1, float radius, int collisiontype, PickFilter filter) {
  PickState& s = ThePickState();
  s.pickfirsthit = 1;
  s.pickclosest = 0;
  Ref<TPick> hit = RunPick(p0, p1, radius, collisiontype, filter);
  s.pickfirsthit = 0;
  s.pickclosest = 1;
  return hit ? 0 : 1;
}

}  // namespace

PickState& ThePickState() {
  static PickState state;
  return state;
}

void StartPick(const Vec3f& p0, const Vec3f& p1, float radius, int collisiontype, PickFilter filter) {
  PickState& s = ThePickState();
  s.pickfilter = filter;
  s.pickradius = radius;
  s.pickparam = kPickParamStart;
  s.pickresult = nullptr;
  s.pickstart = p0;
  s.pickend = p1;
  s.picktype = collisiontype;
}

void SetPickResult(TEntity* entity, Object* surface, const Vec3f& position, const Vec3f& normal, int triangle,
                   int vegetationIndex) {
  PickState& s = ThePickState();
  // The result is made at the first hit and then overwritten in place by each nearer hit, so one
  // TPick serves the whole pick.
  if (!s.pickresult) s.pickresult = New<TPick>();
  TPick& p = *s.pickresult;
  p.entity = entity;
  p.surface = surface;
  p.triangle = triangle;
  p.vegetationindex = vegetationIndex;
  p.SetHit(position, normal);
}

int PickEntity(TEntity* e) {
  PickState& s = ThePickState();
  if (!e->recursiveaabb->Value().IntersectsRay(s.pickstart, s.pickend)) return 1;
  for (Object* o : e->Kids()) {
    auto* child = static_cast<TEntity*>(o);
    // A 0 from any child stops the walk at once, before the parent's own surfaces are tested.
    if (child->HasRenderables() && PickEntity(child) == 0) return 0;
  }
  const int cls = e->GetClass();
  // The filter is asked only after the children, so a filtered parent still lets its children be
  // hit.
  if (s.pickfilter && (cls == kClassMesh || cls == kClassTerrain) && s.pickfilter(e) == 0) return 1;
  if (!e->aabb->Value().IntersectsRay(s.pickstart, s.pickend)) return 1;
  if (cls == kClassMesh) return AssetBoundary::Get().PickMesh(e);
  if (cls == kClassTerrain) return PickTerrain(e);
  // Other classes record nothing themselves; only their children can hit.
  return 1;
}

Ref<TPick> LinePick(const Vec3f& p0, const Vec3f& p1, float radius, int collisiontype, PickFilter filter) {
  return RunPick(p0, p1, radius, collisiontype, filter);
}

Ref<TPick> LinePick(TVec3* p0, TVec3* p1, float radius, int collisiontype, PickFilter filter) {
  return LinePick(p0->Value(), p1->Value(), radius, collisiontype, filter);
}

Ref<TPick> EntityPick(TEntity* entity, float range, float radius, int collisiontype, PickFilter filter) {
  const Mat4f m = entity->Matrix();
  const Vec3f start = m.Translation();
  // The axis is normalised before scaling, so range is in world units whatever the entity's scale.
  const Vec3f direction = m.K().Normalized() * range;
  return LinePick(start, start + direction, radius, collisiontype, filter);
}

Ref<TPick> CameraPick(TEntity* camera, TVec3* point, float radius, int collisiontype, PickFilter filter) {
  RenderBoundary& render = RenderBoundary::Get();
  const Vec3f screen = point->Value();
  // If the render boundary cannot convert either point, the pick returns null without touching the
  // pick state.
  Vec3f start, target;
  // The ray starts where the screen point meets depth 0: the camera's own position in
  // a perspective view, the point on the camera's plane in an orthographic one (whose
  // rays run parallel, so a ray from the centre would miss what the point shows).
  if (!render.CameraToWorld(camera, Vec3f{screen.x, screen.y, 0}, start) ||
      !render.CameraToWorld(camera, screen, target))
    return nullptr;
  return LinePick(start, target, radius, collisiontype, filter);
}

int PointVisible(const Vec3f& p0, const Vec3f& p1, float radius, int collisiontype, PickFilter filter) {
  return RunVisibility(p0, p1, radius, collisiontype, filter);
}

int PointVisible(TVec3* p0, TVec3* p1, float radius, int collisiontype, PickFilter filter) {
  return PointVisible(p0->Value(), p1->Value(), radius, collisiontype, filter);
}

int EntityVisible(TEntity* a, TEntity* b, float radius, int collisiontype, PickFilter filter) {
  return PointVisible(a->WorldPosition(), b->WorldPosition(), radius, collisiontype, filter);
}

}  // namespace gh
