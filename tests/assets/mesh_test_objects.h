#pragma once
// Stand-ins for the renderer's cameras and lights in the mesh tests: a camera that
// records what meshes queue in its pass, and a shadow-casting point or spot light with a
// cubic range whose refreshes are counted.
#include <string>
#include <vector>

#include "assets/mesh.h"
#include "assets/mesh_light.h"
#include "scene/group.h"
#include "tests/scene/scene_test_objects.h"

namespace gh::test {

class RecordingCamera : public BoxCamera {
  GH_OBJECT(RecordingCamera, BoxCamera)

public:
  struct ZSortEntry {
    TEntity* entity;
    TSurface* surface;
    float distanceSquared;
    int order;
  };

  int ZSortPass() override { return zsortpass; }
  bool SortsObjects() override { return sorts; }
  void AddZSortObject(TEntity* e, TSurface* s, float d2, int o) override { zsorted.push_back({e, s, d2, o}); }
  void QueueBatch(TSurface* s) override { queue.insert(queue.begin(), s); }

  // Empties the queue and the batches it names, as the pass does after drawing.
  void EndPass() {
    for (TSurface* s : queue) s->batch->Clear();
    queue.clear();
    zsorted.clear();
  }

  int zsortpass = 0;
  bool sorts = false;
  std::vector<TSurface*> queue;  // BatchDrawQueue, front first
  std::vector<ZSortEntry> zsorted;
};

class StubLight : public TPivot, public MeshLight {
  GH_OBJECT(StubLight, TPivot)

public:
  explicit StubLight(int classCode = kClassPointLight, float range = 5) : code(classCode) {
    affectedMeshes = New<TMap>();
    isrenderable = 1;
    localaabb = New<TAABB>(AABBf{-range, -range, -range, range, range, range});
    UpdateMatrix(1);
    SetGroup(world->root.get(), 0);
  }
  int GetClass() override { return code; }
  Ref<TLink> AddToGroup(TGroup* g) override {
    return (code == kClassSpotLight ? g->spotlights : g->pointlights)->AddFirst(this);
  }
  int AffectsMesh(TMesh* mesh) override { return affects && aabb->Value().IntersectsAABB(mesh->aabb->Value(), 0); }
  int Refresh(TMesh* mesh) override {
    refreshed.push_back(mesh);
    return 0;
  }
  TMap* AffectedMeshes() override { return affectedMeshes.get(); }

  int code;
  bool affects = true;
  Ref<TMap> affectedMeshes;
  std::vector<TMesh*> refreshed;
};

}  // namespace gh::test
