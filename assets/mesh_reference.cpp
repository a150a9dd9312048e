/*
 * Keeps one reference per resolved mesh path in a map keyed by the lower-cased path, counts
 * references alive, and hands out copies of a reference's master mesh while counting them on it.
 * Free takes the reference out of the map and frees its master; the remaining handles decide when
 * the record itself is destroyed.
 */
#include "assets/mesh_reference.h"

#include "assets/mesh.h"
#include "foundation/log.h"
#include "platform/filesystem.h"
#include "platform/text.h"

namespace gh {

namespace {
int live = 0;
}

TMeshReference::TMeshReference() { ++live; }

TMeshReference::~TMeshReference() {
  --live;
  if (!path.empty()) AppLog("Deleting mesh reference \"" + path + "\"");
}

int TMeshReference::Live() { return live; }

std::map<std::string, Ref<TMeshReference>>& MeshReferenceMap() {
  // Never destroyed: references may be released during static destruction.
  static auto* map = new std::map<std::string, Ref<TMeshReference>>();
  return *map;
}

TMeshReference* TMeshReference::Find(const std::string& path) {
  auto& map = MeshReferenceMap();
  auto it = map.find(ToLower(path));
  return it == map.end() ? nullptr : it->second.get();
}

int TMeshReference::Free() {
  // Erasing the map entry may drop the last handle, so keep holds this alive until the method
  // returns.
  Ref<TMeshReference> keep(this);
  auto& map = MeshReferenceMap();
  auto it = map.find(ToLower(path));
  // A newer reference entered under the same key stays in the map.
  if (it != map.end() && it->second.get() == this) map.erase(it);
  if (mesh) {
    Ref<TMesh> master = mesh;
    mesh = nullptr;
    if (!master->IsFreed()) master->Free();
  }
  return 0;
}

Ref<TMesh> TMeshReference::Instance(TEntity* parent) {
  if (!mesh) RuntimeError("Instance: the mesh reference has been freed");
  Ref<TEntity> copy = mesh->Copy(1);
  Ref<TMesh> instance(static_cast<TMesh*>(copy.get()));
  instance->reference = this;
  instancecount += 1;
  if (parent) instance->SetParent(parent, 0);
  return instance;
}

Ref<TMeshReference> CreateMeshReference(TMesh* mesh, const std::string& path) {
  Ref<TMeshReference> r = New<TMeshReference>();
  r->mesh = mesh;
  r->path = path;
  const int64_t t = FileTime(path);
  r->time = t > 0 ? t : 0;
  MeshReferenceMap()[ToLower(path)] = r;
  return r;
}

}  // namespace gh
