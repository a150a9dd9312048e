/*
 * Script commands that make and edit meshes: each checks its mesh with Required (null) or Living
 * (also freed) and then forwards to TMesh or edits the surfaces directly. Geometry edits upload
 * surfaces that already had a GPU buffer again. AddMesh merges surfaces into a target, and
 * CreateDecal cuts triangles of a surface out into a new box-mapped mesh.
 */
#include "assets/mesh_commands.h"

#include "assets/mesh.h"
#include "math/tvec.h"
#include "scene/world.h"

namespace gh {

namespace {

// Names the command in the error, e.g. "CountSurfaces: argument 1 is nil or not a TMesh."
TMesh& Required(TMesh* mesh, const char* command) {
  if (!mesh) throw ScriptError(std::string(command) + ": argument 1 is nil or not a TMesh.");
  return *mesh;
}

// A mesh whose world is gone cannot take part in its world's lists again.
TMesh& Living(TMesh* mesh, const char* command) {
  TMesh& m = Required(mesh, command);
  if (m.IsFreed()) throw ScriptError(std::string(command) + ": the entity has been freed");
  return m;
}

// Runs f on each surface of the mesh; surfaces whose positions were on the GPU are
// uploaded again afterwards.
template <class F>
void EachSurfaceRelocked(TMesh& mesh, F f) {
  // A copy of the list, so a callback that adds surfaces does not disturb the loop.
  const std::vector<Ref<TSurface>> list = mesh.surfaces_;
  for (const Ref<TSurface>& s : list) {
    const bool locked = s->vertexarray && s->vertexarray->buffer != 0;
    f(s.get());
    if (locked) s->Lock();
  }
}

}  // namespace

// The parent is checked before the mesh is made, so a bad parent leaves no mesh behind in the
// world.
Ref<TMesh> CreateMesh(TEntity* parent) {
  RequireLiveParent(parent, "CreateMesh");
  Ref<TMesh> mesh = New<TMesh>();
  if (parent) mesh->SetParent(parent, 0);
  return mesh;
}

Ref<TSurface> CreateSurface(TMesh* mesh, TMaterial* material) {
  if (mesh) return mesh->AddSurface(material);
  Ref<TSurface> surface = New<TSurface>();
  surface->material = material;
  return surface;
}

int CountSurfaces(TMesh* mesh) { return Required(mesh, "CountSurfaces").CountSurfaces(); }

TSurface* GetSurface(TMesh* mesh, int index) { return Required(mesh, "GetSurface").GetSurface(index); }

TSurface* FindSurface(TMesh* mesh, TMaterial* material) {
  return Required(mesh, "FindSurface").FindSurface(material);
}

int UpdateMesh(TMesh* mesh) { return Living(mesh, "UpdateMesh").Update(); }

// Lock uploads every surface, including those that had no buffer before.
int FlipMesh(TMesh* mesh) {
  TMesh& m = Required(mesh, "FlipMesh");
  for (const Ref<TSurface>& s : m.surfaces_) s->Flip();
  return m.Lock();
}

std::string MeshName(TMesh* mesh) {
  TMesh& m = Required(mesh, "MeshName");
  return m.reference ? m.reference->path : std::string();
}

int BoxMapMesh(TMesh* mesh, TVec2* scale, TVec3* offset) {
  EachSurfaceRelocked(Required(mesh, "BoxMapMesh"), [&](TSurface* s) { s->BoxMap(scale, offset); });
  return 0;
}

// Unlike TMesh::TranslateSurfaces, each surface's own box is updated too; there is no full Update.
int TranslateMesh(TMesh* mesh, TVec3* v) {
  TMesh& m = Living(mesh, "TranslateMesh");
  if (!v) return 0;
  EachSurfaceRelocked(m, [&](TSurface* s) {
    s->Translate(&v->x);
    s->UpdateAABB();
    s->UpdateCollision();
  });
  m.UpdateLocalAABB();
  m.UpdateAABB();
  return 0;
}

int RotateMesh(TMesh* mesh, TVec3* v) {
  TMesh& m = Living(mesh, "RotateMesh");
  if (!v) return 0;
  EachSurfaceRelocked(m, [&](TSurface* s) {
    s->Rotate(&v->x);
    s->UpdateAABB();
    s->UpdateCollision();
  });
  return m.Update();
}

// Scalet already ends with Update, so Update runs twice here.
int ScaleMesh(TMesh* mesh, TVec3* v) {
  TMesh& m = Living(mesh, "ScaleMesh");
  if (!v) return 0;
  m.Scalet(v->x, v->y, v->z);
  return m.Update();
}

int AddMesh(TMesh* source, TMesh* target) {
  TMesh& from = Required(source, "AddMesh");
  // Argument 2 is checked on its own so that a null target gets the argument-2 message, not
  // Living's argument-1 one.
  if (!target) throw ScriptError("AddMesh: argument 2 is nil or not a TMesh.");
  TMesh& into = Living(target, "AddMesh");
  TMaterial* key = DownCast<TMaterial>(from.material.get());  // the source entity's own material, not its surfaces'
  const std::vector<Ref<TSurface>> list = from.surfaces_;
  for (const Ref<TSurface>& s : list) {
    TSurface* surface = into.FindSurface(key);
    Ref<TSurface> made;
    if (!surface) {
      made = CreateSurface(&into, nullptr);
      made->Paint(key);
      surface = made.get();
    }
    s->Add(surface, nullptr);
  }
  into.UpdateAABB();
  // The node is refreshed only when both the world and the mesh use the scene graph.
  if (into.world && into.world->usescenegraph != 0 && into.useSceneGraph != 0) into.RefreshNode(0);
  return 0;
}

Ref<TMesh> CreateDecal(Object* object, TVec3* position, float radius, int) {
  auto* surface = DownCast<TSurface>(object);
  if (!surface || !position) return nullptr;
  const Vec3f p = position->Value();
  Ref<TAABB> box = New<TAABB>();
  // The box has half size radius around position: for p.x 10 and radius 2, x runs from 8 to 12.
  box->x0 = p.x - radius, box->y0 = p.y - radius, box->z0 = p.z - radius;
  box->x1 = p.x + radius, box->y1 = p.y + radius, box->z1 = p.z + radius;
  Ref<TSurface> cut = New<TSurface>();
  if (surface->Extract(box.get(), cut.get(), 32) == 0) return nullptr;
  Ref<TMesh> mesh = CreateMesh(nullptr);
  mesh->AdoptSurface(cut.get());
  Ref<TVec2> scale = New<TVec2>(Vec2f{2 * radius, 2 * radius});
  // offset is radius minus position: for p.x 10 and radius 2 it is -8, which moves the box's x
  // span of 8 to 12 onto 0 to 4, the scale's 2 * radius.
  Ref<TVec3> offset = New<TVec3>(Vec3f{radius - p.x, radius - p.y, radius - p.z});
  cut->BoxMap(scale.get(), offset.get());
  mesh->UpdateLocalAABB();
  mesh->UpdateAABB();
  // Tangents are computed after BoxMap has written the texture coordinates.
  cut->UpdateTangentsAndBinormals();
  return mesh;
}

}  // namespace gh
