#pragma once
// The occlusion queries an entity or a group keeps per camera: the one issued last
// (`query`, slot 0) and the one issued before it (`activequery`, slot 1). The issued
// query waits in slot 0 until its result is available; the verdict uses the newest
// available result, so drawing never waits for the GPU.
#include <map>
#include <memory>

#include "platform/object.h"
#include "scene/occlusion_query.h"

namespace gh {

class CullCamera;

class CameraQueries {
public:
  // which 0: the current query, 1: the previous one; Null otherwise or when absent.
  OcclusionQuery* Get(CullCamera* camera, int which) const;
  // which 0 or 1: stores the query for the camera, or removes its entry when the
  // query is Null; other values do nothing.
  void Set(CullCamera* camera, OcclusionQuery* query, int which);
  // Forgets both queries of the camera; a Null camera forgets every camera's.
  void Clear(CullCamera* camera);
  // 1 when the newest available result is below the occlusion threshold. Reads
  // nothing while occlusion culling is switched off.
  int OcclusionCulled(CullCamera* camera) const;
  // Moves the current query to the previous slot and makes `issued` the current one.
  void Rotate(CullCamera* camera, OcclusionQuery* issued);

private:
  struct Entry {
    Ref<Object> camera;  // keeps the key's identity from being reused while listed
    Ref<OcclusionQuery> query;
  };
  using Map = std::map<CullCamera*, Entry>;
  // Made by the first query stored: most entities never have one.
  struct Maps {
    Map query, active;
  };
  Map& Slot(int which);
  const Map* Slot(int which) const;

  std::unique_ptr<Maps> maps_;
};

}  // namespace gh
