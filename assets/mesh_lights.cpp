// TMesh and the shadow-casting point and spot lights: which lights' shadow maps hold the
// mesh (affectedLights, kept on both sides), the world's queue of moved meshes that the
// next render re-associates, and the refreshes that make lights draw their maps again.
#include <deque>
#include <vector>

#include "assets/mesh.h"
#include "assets/mesh_light.h"
#include "scene/group.h"
#include "scene/world.h"

namespace gh {

namespace {

MeshLight* AsLight(Object* o) { return dynamic_cast<MeshLight*>(DownCast<TEntity>(o)); }

// Lists of lights held while a walk over them runs (a refresh may change the map they
// came from). Each depth of nested walks keeps its list's room, so that a mesh moving
// every frame allocates nothing for them.
class HeldLights {
public:
  explicit HeldLights(TMap* map) : list_(Lists()[Depth()++]) {
    if (map)
      for (const auto& entry : map->All()) list_.push_back(entry.second);
  }
  HeldLights(const HeldLights&) = delete;
  HeldLights& operator=(const HeldLights&) = delete;
  ~HeldLights() {
    list_.clear();
    --Depth();
  }
  std::vector<Ref<Object>>& list() { return list_; }

private:
  static int& Depth() {
    static int depth = 0;
    return depth;
  }
  // A deque: growing it leaves the lists of outer walks where they are.
  static std::deque<std::vector<Ref<Object>>>& Lists() {
    static auto* lists = new std::deque<std::vector<Ref<Object>>>(4);  // never destroyed
    if (size_t(Depth()) >= lists->size()) lists->resize(size_t(Depth()) + 1);
    return *lists;
  }
  std::vector<Ref<Object>>& list_;
};

constexpr int kLightClasses = kClassPointLight | kClassSpotLight;

// Where the walk below puts the lights whose shadows the mesh falls into.
std::vector<Ref<Object>>* foundLights = nullptr;

void FindSubtreeLights(TEntity* entity, TMesh* mesh) {
  if (entity->_hidden != 0) return;
  const int cls = entity->GetClass();
  if ((cls == kClassPointLight || cls == kClassSpotLight) && entity->castshadows != 0) {
    MeshLight* light = dynamic_cast<MeshLight*>(entity);
    if (light && light->AffectsMesh(mesh) && foundLights) foundLights->emplace_back(entity);
  }
  for (Object* o : entity->Kids()) FindSubtreeLights(static_cast<TEntity*>(o), mesh);
}

int VisitLight(TEntity* entity, Object* extra) {
  FindSubtreeLights(entity, static_cast<TMesh*>(extra));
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
    HeldLights held(affectedLights.get());
    for (const Ref<Object>& o : held.list()) {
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
  if (!IsShadowCaster() || Hidden()) {
    ClearAffectedLights();
    return 0;
  }
  Ref<TMesh> keep(this);
  HeldLights found(nullptr);
  foundLights = &found.list();
  WorldForEachEntityInAABBDo(aabb->Value(), VisitLight, this, kLightClasses);
  foundLights = nullptr;
  if (!affectedLights) affectedLights = New<TMap>();
  // Only the lights that come or go change the maps: a mesh that moves within the same
  // lights every frame allocates nothing. Each light draws its map again either way.
  {
    HeldLights old(affectedLights.get());
    for (const Ref<Object>& o : old.list()) {
      bool stays = false;
      for (const Ref<Object>& l : found.list()) stays = stays || l == o;
      if (stays) continue;
      affectedLights->Remove(o.get());
      if (MeshLight* light = AsLight(o.get())) {
        if (TMap* meshes = light->AffectedMeshes()) meshes->Remove(this);
        light->Refresh(this);
      }
    }
  }
  for (const Ref<Object>& o : found.list()) {
    if (!affectedLights->Contains(o.get())) {
      AddLight(static_cast<TEntity*>(o.get()));
    } else if (MeshLight* light = AsLight(o.get())) {
      TMap* meshes = light->AffectedMeshes();
      if (meshes && !meshes->Contains(this)) meshes->Insert(this, this);
      light->Refresh(this);
    }
  }
  return 0;
}

int TMesh::RefreshAffectedLights() {
  if (!affectedLights || affectedLights->IsEmpty() || !IsShadowCaster() || Hidden()) return 0;
  HeldLights held(affectedLights.get());
  for (const Ref<Object>& o : held.list())
    if (MeshLight* light = AsLight(o.get())) light->Refresh(this);
  return 0;
}

}  // namespace gh
