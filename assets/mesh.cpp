// TMesh: construction, the surface list, operations over all surfaces, copying, freeing
// and the entity overrides that keep the light association up to date.
#include "assets/mesh.h"

#include "foundation/engine_globals.h"
#include "scene/group.h"
#include "scene/world.h"

namespace gh {

// Both the surface list and the light map are made first, so FindSurface, the light code and
// FreeOne find them on a new mesh; localaabb is made so that UpdateLocalAABB can store the union
// of the surface boxes in it.
TMesh::TMesh() : surfaces(New<TList>()), affectedLights(New<TMap>()) {
  SetClassKey("Mesh");
  localaabb = New<TAABB>();
  useSceneGraph = 1;
  RefreshNode(0);
  // A mesh made while its world is being built (the renderer's query geometry) has no
  // root group to join yet.
  SetGroup(world->root.get(), 0);
  isrenderable = 1;
  ispickable = 1;
  // Listed once nothing can fail: a constructor that throws (memory running out) leaves
  // no entry behind.
  meshlink = world->meshes->AddFirst(this);
}

TMesh::~TMesh() = default;

int TMesh::GetClass() { return kClassMesh; }

// A null group is handed to ScriptInputError before any list is touched; the mesh goes to the
// front of the group's meshes list, and the returned link is its entry there.
Ref<TLink> TMesh::AddToGroup(TGroup* g) {
  if (!g) ScriptInputError("AddToGroup: the group is Null");
  return g->meshes->AddFirst(this);
}

int TMesh::RemoveFromGroup() { return TEntity::RemoveFromGroup(); }

// ---- Surfaces -------------------------------------------------------------------------------

void TMesh::AdoptSurface(TSurface* surface) {
  // FreeOne leaves surfaces null, so the list is made again here; surfaces and surfaces_ take each
  // surface in the same order.
  if (!surfaces) surfaces = New<TList>();
  surfaces->AddLast(surface);
  surfaces_.emplace_back(surface);
}

// The material is stored without Paint, so the surface takes no preferred material name.
Ref<TSurface> TMesh::AddSurface(TMaterial* m) {
  Ref<TSurface> surface = New<TSurface>();
  surface->material = m;  // set directly: no preferred material name
  AdoptSurface(surface.get());
  return surface;
}

// Compares material pointers: the first surface holding m wins, a null m matches the first surface
// without a material, and nullptr comes back when none matches.
TSurface* TMesh::FindSurface(TMaterial* m) {
  for (const Ref<TSurface>& s : surfaces_)
    if (s->material.get() == m) return s.get();
  return nullptr;
}

// Index 1 gives surfaces_[0]; on a mesh of three surfaces, 0 or 4 throws.
TSurface* TMesh::GetSurface(int index) {
  if (index < 1 || index > CountSurfaces()) throw ScriptError("List index out of range");
  return surfaces_[size_t(index - 1)].get();
}

int TMesh::CountSurfaces() { return static_cast<int>(surfaces_.size()); }

// ---- Operations over all surfaces -----------------------------------------------------------

template <class F>
void TMesh::ForEachSurfaceRelocking(F f) {
  // A copy: the surfaces may be this mesh's and another's at once, and f may add some.
  const std::vector<Ref<TSurface>> list = surfaces_;
  for (const Ref<TSurface>& s : list) {
    // The lock state is read before f runs, so only a surface that had a GPU buffer is uploaded
    // again with f's edits.
    const bool locked = s->vertexarray && s->vertexarray->buffer != 0;
    f(s.get());
    if (locked) s->Lock();
  }
}

int TMesh::Lock() {
  for (const Ref<TSurface>& s : surfaces_) s->Lock();
  return 0;
}

int TMesh::UpdateNormals(int smooth) {
  for (const Ref<TSurface>& s : surfaces_) s->UpdateNormals(smooth);
  return 0;
}

// Surface bounds come first because UpdateLocalAABB unions them and the world bounds are built
// from the local box.
int TMesh::Update() {
  RequireWorld("Update");
  for (const Ref<TSurface>& s : surfaces_) s->Update(1);
  UpdateLocalAABB();
  UpdateAABB();
  Lock();
  RefreshAffectedLights();
  AddToUpdateList();
  RefreshAffectedLights();
  RefreshNode(0);
  return 0;
}

// Moves the geometry in mesh space, not the entity; a null vector changes nothing, and the mesh
// bounds are rebuilt once every surface has moved.
int TMesh::TranslateSurfaces(TVec3* v) {
  if (!v) return 0;
  ForEachSurfaceRelocking([&](TSurface* s) {
    s->Translate(&v->x);
    s->UpdateCollision();
  });
  UpdateLocalAABB();
  UpdateAABB();
  return 0;
}

int TMesh::Rotate(TVec3* v) {
  if (!v) return 0;
  ForEachSurfaceRelocking([&](TSurface* s) {
    s->Rotate(&v->x);
    s->UpdateAABB();
    s->UpdateCollision();
  });
  UpdateLocalAABB();
  UpdateAABB();
  return 0;
}

// Ends with a full Update, so bounds, buffers and lights follow the new size.
int TMesh::Scalet(float x, float y, float z) {
  const float v[3] = {x, y, z};
  ForEachSurfaceRelocking([&](TSurface* s) {
    s->Scale(v);
    s->UpdateCollision();
  });
  return Update();
}

// An object that is not a TMaterial casts down to null, and that null goes to each surface and to
// the entity.
int TMesh::Paint(Object* material, int recursive) {
  TMaterial* m = DownCast<TMaterial>(material);
  for (const Ref<TSurface>& s : surfaces_) s->Paint(m);
  return TEntity::Paint(m, recursive);
}

// For each source surface the target surface with the same material is found or made. With source
// materials A, B, A and a target holding only A, one B surface is made and both A surfaces merge
// into the target's A.
int TMesh::Add(TMesh* target) {
  if (!target) return 0;
  const std::vector<Ref<TSurface>> list = surfaces_;  // target may be this mesh
  for (const Ref<TSurface>& s : list) {
    TSurface* into = target->FindSurface(s->material.get());
    Ref<TSurface> made;
    if (!into) {
      made = target->AddSurface(s->material.get());
      into = made.get();
    }
    s->Add(into, nullptr);
  }
  return 0;
}

// The union of all surface boxes; a mesh without surfaces keeps its previous local box.
int TMesh::UpdateLocalAABB() {
  if (!surfaces_.empty()) {
    AABBf box = surfaces_[0]->aabb->Value();
    for (size_t k = 1; k < surfaces_.size(); ++k) box.Add(surfaces_[k]->aabb->Value());
    box.Update();
    localaabb->Set(box);
  }
  return TEntity::UpdateLocalAABB();
}

int TMesh::IntersectsPlane(TPlane* plane) {
  if (!plane || surfaces_.empty()) return 0;
  // The world plane in the mesh's own space. A point q of the mesh lies at q·mat in the
  // world, so the plane's four numbers go through mat's rows. (TFormPlane would give
  // another d: its form is not the same plane's.)
  const Mat4f m = Matrix();
  const Planef w = plane->Value();
  const Vec4f pv{w.nx, w.ny, w.nz, w.d};
  const Planef p{m.Row(0).Dot(pv), m.Row(1).Dot(pv), m.Row(2).Dot(pv), m.Row(3).Dot(pv)};
  int side = 0;
  for (const Ref<TSurface>& s : surfaces_) {
    const int r = s->IntersectsPlane(p);
    // The first surface sets the side, and any straddling surface or any disagreement gives 0:
    // sides 1, 1, -1 return 0.
    if (r == 0 || (side != 0 && r != side)) return 0;
    side = r;
  }
  return side;
}

// end is a copy, so p1 is never written. With closest, end moves to each hit, so later surfaces
// test only the shorter segment; without it the first hit returns 1.
int TMesh::RayCast(TVec3* p0, TVec3* p1, TVec3* position, TVec3* normal, float radius, int closest) {
  if (!p0 || !p1) return 0;
  Ref<TVec3> end = New<TVec3>(p1->Value());
  Ref<TVec3> hit = New<TVec3>();
  int result = 0;
  for (const Ref<TSurface>& s : std::vector<Ref<TSurface>>(surfaces_)) {
    if (s->RayCast(p0, end.get(), hit.get(), normal, radius, closest) == 0) continue;
    if (position) position->Set(hit->Value());
    if (closest == 0) return 1;
    end->Set(hit->Value());
    result = 1;
  }
  return result;
}

int TMesh::Animated() { return animMatrix.empty() ? 0 : 1; }

// The mesh joins the world's update queue, so the next render finds its shadow-casting lights
// again.
void TMesh::SkinMatricesChanged() {
  AddToUpdateList();
  lastRenderMatrix = nullptr;
}

// ---- Entity overrides ---------------------------------------------------------------------------

int TMesh::FreeOne() {
  // Holds a reference while the mesh leaves its lists, which may hold the last reference to it.
  Ref<TEntity> keep(this);
  if (meshlink) {
    meshlink->Remove();
    meshlink = nullptr;
  }
  if (addedToUpdateList && world) {
    std::vector<Ref<TEntity>>& queue = world->meshupdatemap;
    const int p = meshupdatearrayposition;
    // The slot is cleared only when it still holds this mesh. Only the vector's last element is
    // popped, with the count lowered: with a queue of size 4, position 3 is popped and position 1
    // is left as a null entry.
    if (p >= 0 && p < static_cast<int>(queue.size()) && queue[size_t(p)].get() == this) {
      queue[size_t(p)] = nullptr;
      if (p == static_cast<int>(queue.size()) - 1) {
        queue.pop_back();
        world->meshupdatecount -= 1;
      }
    }
    addedToUpdateList = 0;
  }
  // Runs before the map is dropped, so each light's affectedMeshes loses this mesh.
  ClearAffectedLights();
  affectedLights = nullptr;
  // The last instance to be freed frees the reference.
  if (reference) {
    reference->instancecount -= 1;
    if (reference->instancecount <= 0) reference->Free();
    reference = nullptr;
  }
  if (surfaces) surfaces->Clear();
  surfaces = nullptr;
  surfaces_.clear();
  return TEntity::FreeOne();
}

int TMesh::Hide() {
  // Only a mesh with shadows on and a surface that may cast them tells its lights: they redraw
  // their maps without it, and then the association is cleared.
  if (_hidden != 0) return 0;
  TEntity::Hide();
  if (castshadows != 0 && SomeSurfaceMayCastShadow()) {
    RefreshAffectedLights();
    ClearAffectedLights();
  }
  return 0;
}

int TMesh::Show() {
  // Queues the mesh, so the next render finds its lights again.
  if (_hidden == 0) return 0;
  TEntity::Show();
  if (castshadows != 0 && SomeSurfaceMayCastShadow()) {
    AddToUpdateList();
    RefreshAffectedLights();
  }
  return 0;
}

int TMesh::HideUpdateOne() {
  TEntity::HideUpdateOne();
  ClearAffectedLights();
  return 0;
}

int TMesh::ShowUpdateOne() {
  TEntity::ShowUpdateOne();
  // The next render sees the mesh as moved and finds its lights again.
  if (lastRenderMatrix) lastRenderMatrix->ix += 20000;
  AddToUpdateList();
  return 0;
}

void TMesh::ComposeMatrix() {
  // Lights that hold the mesh are told before the matrix changes.
  RefreshAffectedLights();
  TEntity::ComposeMatrix();
}

int TMesh::SetMatrix(TMat4* m) {
  RefreshAffectedLights();
  return TEntity::SetMatrix(m);
}

int TMesh::DoUpdateMatrixStuff() {
  TEntity::DoUpdateMatrixStuff();
  AddToUpdateList();
  return 0;
}

int TMesh::SetShadowMode(int mode, int recursive) {
  const int old = castshadows;
  // Cleared before the mode changes, because ClearAffectedLights only notifies lights while
  // IsShadowCaster still sees shadows on; turning shadows on looks for lights again.
  if (mode != old) ClearAffectedLights();
  TEntity::SetShadowMode(mode, recursive);
  if (mode != old && mode != 0) UpdateAffectedLights();
  return 0;
}

Ref<TEntity> TMesh::Copy(int recursive) {
  RequireWorld("Copy");
  Ref<TMesh> copy = New<TMesh>();
  CopyTo(copy.get(), recursive);
  return copy;
}

// The copy shares the very surface objects and the reference. Loading gives instancecount 1 and a
// copy makes it 2; freeing one leaves 1, so the reference is kept.
int TMesh::CopyTo(TEntity* t, int recursive) {
  RequireCopyTarget(t, recursive);
  auto* target = DownCast<TMesh>(t);
  if (!target) ScriptInputError("CopyTo: the target is not a mesh");
  target->surfaces = surfaces ? surfaces->Copy() : New<TList>();
  target->surfaces_ = surfaces_;
  target->reference = reference;
  if (reference) reference->instancecount += 1;
  TEntity::CopyTo(target, recursive);
  target->AddToUpdateList();
  return 0;
}

}  // namespace gh
