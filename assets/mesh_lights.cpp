// TMesh and the shadow-casting point and spot lights: which lights' shadow maps hold the
// mesh (affectedLights, kept on both sides), the world's queue of moved meshes that the
// next render re-associates, and the refreshes that make lights draw their maps again.
#include <vector>

#include "assets/mesh.h"
#include "assets/mesh_light.h"
#include "scene/group.h"
#include "scene/world.h"

namespace gh {

namespace {

MeshLight* AsLight(Object* o) { return dynamic_cast<MeshLight*>(DownCast<TEntity>(o)); }

// The lights of the map, held while a walk over them runs (a refresh may change it).
std::vector<Ref<Object>> LightsOf(TMap* map) { return map ? map->Values() : std::vector<Ref<Object>>{}; }

constexpr int kLightClasses = kClassPointLight | kClassSpotLight;

void AddSubtreeLightsToMesh(TEntity* entity, TMesh* mesh) {
  if (entity->_hidden != 0) return;
  const int cls = entity->GetClass();
  if ((cls == kClassPointLight || cls == kClassSpotLight) && entity->castshadows != 0) {
    MeshLight* light = dynamic_cast<MeshLight*>(entity);
    if (light && light->AffectsMesh(mesh)) mesh->AddLight(entity);
  }
  for (Object* o : *entity->kids) AddSubtreeLightsToMesh(static_cast<TEntity*>(o), mesh);
}

int VisitLight(TEntity* entity, Object* extra) {
  AddSubtreeLightsToMesh(entity, static_cast<TMesh*>(extra));
  return 0;
}

}  // namespace

bool TMesh::CastsShadow(TSurface* s) {
  TMaterial* m = s->material.get();
  return !m || !m->reference || m->reference->castshadows != 0;
}

bool TMesh::SomeSurfaceMayCastShadow() {
  for (const Ref<TSurface>& s : surfaces_)
    if (CastsShadow(s.get())) return true;
  return false;
}

int TMesh::IsShadowCaster() {
  if (castshadows == 0) return 0;
  for (const Ref<TSurface>& s : surfaces_)
    if (s->CountVertices() > 0 && CastsShadow(s.get())) return 1;
  return 0;
}

int TMesh::AddToUpdateList() {
  if (addedToUpdateList != 0) return 1;
  if (castshadows == 0 || !world) return 0;
  std::vector<Ref<TEntity>>& queue = world->meshupdatemap;
  if (queue.empty()) queue.resize(1);
  world->meshupdatecount += 1;
  if (world->meshupdatecount > static_cast<int>(queue.size())) queue.resize(queue.size() * 2);
  meshupdatearrayposition = world->meshupdatecount - 1;
  queue[size_t(meshupdatearrayposition)] = this;
  addedToUpdateList = 1;
  return 1;
}

int TMesh::ClearAffectedLights() {
  if (!affectedLights || affectedLights->IsEmpty()) return 0;
  if (IsShadowCaster()) {
    Ref<TMesh> keep(this);
    for (const Ref<Object>& o : LightsOf(affectedLights.get())) {
      MeshLight* light = AsLight(o.get());
      if (!light) continue;
      if (TMap* meshes = light->AffectedMeshes()) meshes->Remove(this);
      light->Refresh(this);
    }
  }
  if (affectedLights) affectedLights->Clear();
  return 0;
}

int TMesh::AddLight(TEntity* entity) {
  MeshLight* light = dynamic_cast<MeshLight*>(entity);
  if (!light) return 0;
  if (!affectedLights) affectedLights = New<TMap>();
  affectedLights->Insert(entity, entity);
  if (TMap* meshes = light->AffectedMeshes()) meshes->Insert(this, this);
  light->Refresh(this);
  return 0;
}

int TMesh::UpdateAffectedLights() {
  ClearAffectedLights();
  if (!IsShadowCaster() || Hidden()) return 0;
  affectedLights = New<TMap>();
  WorldForEachEntityInAABBDo(aabb->Value(), VisitLight, this, kLightClasses);
  return 0;
}

int TMesh::RefreshAffectedLights() {
  if (!affectedLights || affectedLights->IsEmpty() || !IsShadowCaster() || Hidden()) return 0;
  for (const Ref<Object>& o : LightsOf(affectedLights.get()))
    if (MeshLight* light = AsLight(o.get())) light->Refresh(this);
  return 0;
}

int UpdateMeshAffectedLights(TEntity* entity) {
  if (auto* mesh = DownCast<TMesh>(entity)) mesh->UpdateAffectedLights();
  return 0;
}

}  // namespace gh
