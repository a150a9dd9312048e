/*
 * Tests a pick segment against each surface of a mesh after bringing the segment into the mesh's
 * local space, skipping surfaces whose collision type the pick's type does not respond to. Each
 * hit shortens the segment in both spaces and records the result, so later surfaces only report
 * nearer hits.
 */
#include "assets/mesh_surface_pick.h"

#include "assets/mesh.h"
#include "math/space_transform.h"
#include "physics/collision_types.h"
#include "scene/pick_walk.h"

namespace gh {

namespace {

int SurfaceCollisionType(const TSurface& surface, float entityType) {
  const TMaterial* material = surface.material.get();
  if (material && material->reference && material->reference->collisionType >= 0)
    return material->reference->collisionType;
  return CollisionTypeOf(entityType);
}

}  // namespace

int PickMeshSurfaces(TEntity* entity) {
  TMesh* mesh = DownCast<TMesh>(entity);
  // A non-mesh entity returns 1 so the walk goes on.
  if (!mesh) return 1;
  PickState& s = ThePickState();
  // Made once: a pick allocates nothing but its result.
  static const Ref<TVec3> start = New<TVec3>(), end = New<TVec3>(), hit = New<TVec3>(), normal = New<TVec3>();
  const Mat4f m = mesh->Matrix();
  const Mat4f inverse = m.Inverse();
  start->Set(inverse.TimesPoint(s.pickstart));
  end->Set(inverse.TimesPoint(s.pickend));
  for (size_t i = 0; i < mesh->surfaces_.size(); ++i) {
    TSurface* surface = mesh->surfaces_[i].get();
    // A pick type of 0 tests every surface.
    if (s.picktype != 0 && CollisionResponse(s.picktype, SurfaceCollisionType(*surface, mesh->collisiontype)) == 0)
      continue;
    const int r = surface->RayCast(start.get(), end.get(), hit.get(), normal.get(), s.pickradius, s.pickclosest);
    if (r <= 0) continue;
    s.pickend = m.TimesPoint(hit->Value());
    end->Set(hit->Value());
    SetPickResult(mesh, surface, s.pickend, TransformNormal(normal->Value(), &m, nullptr), r - 1, -1);
    // Without first-hit mode every surface is tested and 1 is returned.
    if (s.pickfirsthit) return 0;
  }
  return 1;
}

}  // namespace gh
