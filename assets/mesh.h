#pragma once
// TMesh (class code 1): the entity that carries geometry, an ordered list of surfaces
// placed in the scene by the entity transform. Copies and instances share their
// surfaces, so an edit to a surface shows in every mesh holding it.
//
// Beyond the entity it queues its surfaces for the camera pass (instanced batches or the
// depth-sorted pass, mesh_draw.cpp), casts rays at its surfaces, and keeps the set of
// shadow-casting point and spot lights whose maps hold it (mesh_lights.cpp), so that a
// light draws its shadow map again when the mesh moves, shows or hides.
#include <vector>

#include "assets/mesh_reference.h"
#include "assets/surface.h"
#include "platform/list.h"
#include "platform/map.h"
#include "scene/entity.h"

namespace gh {

class TMesh : public TEntity {
  GH_OBJECT(TMesh, TEntity)

public:
  // In the current world: at the front of its meshes list, in its root group.
  TMesh();
  ~TMesh() override;

  Ref<TLink> meshlink;  // the mesh's entry in its world's meshes list
  Ref<TList> surfaces;
  Ref<TMeshReference> reference;  // the loaded file this mesh is an instance of
  std::vector<float> animMatrix;  // skinning matrices, 16 floats per bone; empty when not animated
  Ref<TMap> affectedLights;       // light entity -> itself
  int meshupdatearrayposition = 0;
  std::vector<Ref<TSurface>> surfaces_;  // the same surfaces, for indexed access while drawing

  // ---- Entity overrides --------------------------------------------------------------
  int FreeOne() override;
  int RemoveFromGroup() override;
  int UpdateLocalAABB() override;
  int GetClass() override;
  Ref<TLink> AddToGroup(TGroup* group) override;
  int Hide() override;
  int Show() override;
  int ShowUpdateOne() override;
  int HideUpdateOne() override;
  void ComposeMatrix() override;
  int DoUpdateMatrixStuff() override;
  int SetMatrix(TMat4* m) override;
  int Draw(CullCamera* camera, int flags) override;
  void PrefetchDraw(int stage) const override;
  Ref<TEntity> Copy(int recursive) override;
  int CopyTo(TEntity* target, int recursive) override;
  // A TMaterial or Null, on every surface and then on the entity.
  int Paint(Object* material, int recursive) override;
  int SetShadowMode(int mode, int recursive) override;
  // The segment (mesh space) at each surface in turn; with closest, later surfaces can
  // only report nearer hits. 1 when a surface was hit.
  int RayCast(TVec3* p0, TVec3* p1, TVec3* position, TVec3* normal, float radius, int closest) override;
  // animMatrix while the mesh has surfaces; the mesh redraws its shadows once written.
  std::vector<float>* SkinMatrices() override { return surfaces_.empty() ? nullptr : &animMatrix; }
  void SkinMatricesChanged() override;

  // ---- Its own operations ------------------------------------------------------------
  // The world plane against every surface: 1 all in front, -1 all behind, else 0.
  virtual int IntersectsPlane(TPlane* plane);
  virtual int IsShadowCaster();
  virtual int AddToUpdateList();
  virtual int ClearAffectedLights();
  // light: an entity that is a MeshLight.
  virtual int AddLight(TEntity* light);
  virtual int CountSurfaces();
  virtual int UpdateAffectedLights();
  virtual int RefreshAffectedLights();
  virtual int Animated();
  // Merges this mesh's geometry into target, surface by material.
  virtual int Add(TMesh* target);
  virtual int Rotate(TVec3* v);
  virtual int Scalet(float x, float y, float z);
  // Every surface updated (bounds, collision, tangents, buffers), then the mesh's bounds,
  // buffers and lights.
  virtual int Update();
  virtual int TranslateSurfaces(TVec3* v);
  virtual int Lock();
  virtual int UpdateNormals(int smooth);
  virtual TSurface* FindSurface(TMaterial* material);
  // 1-based; raises "List index out of range" outside 1..CountSurfaces().
  virtual TSurface* GetSurface(int index);
  virtual Ref<TSurface> AddSurface(TMaterial* material);

  // Appends an existing surface (the record reader's, a decal's): no painting.
  void AdoptSurface(TSurface* surface);

private:
  // The surface's material casts shadows (a surface without one does).
  static bool CastsShadow(TSurface* surface);
  // Unless every surface has a material and none casts shadows.
  bool SomeSurfaceMayCastShadow();
  // Runs f on each surface; a surface whose positions had a GPU buffer before is
  // locked again after.
  template <class F>
  void ForEachSurfaceRelocking(F f);
};

}  // namespace gh
