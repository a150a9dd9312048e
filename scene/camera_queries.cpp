#include "scene/camera_queries.h"

#include "foundation/engine_globals.h"
#include "scene/cull_camera.h"
#include "scene/entity.h"

namespace gh {

OcclusionQuery* CameraQueries::Get(CullCamera* camera, int which) const {
  if (which != 0 && which != 1) return nullptr;
  const Map& m = Slot(which);
  auto it = m.find(camera);
  return it == m.end() ? nullptr : it->second.query.get();
}

void CameraQueries::Set(CullCamera* camera, OcclusionQuery* query, int which) {
  if (which != 0 && which != 1) return;
  Map& m = Slot(which);
  if (!query) {
    m.erase(camera);
    return;
  }
  Entry& e = m[camera];
  e.camera = camera ? camera->CameraEntity() : nullptr;
  e.query = query;
}

void CameraQueries::Clear(CullCamera* camera) {
  if (!camera) {
    query_.clear();
    active_.clear();
    return;
  }
  query_.erase(camera);
  active_.erase(camera);
}

int CameraQueries::OcclusionCulled(CullCamera* camera) const {
  if (occlusioncullingenabled == 0) return 0;
  if (OcclusionQuery* q = Get(camera, 0); q && q->Available()) return q->GetResult() < kOccludedBelowSamples ? 1 : 0;
  OcclusionQuery* a = Get(camera, 1);
  return (a && a->Available() && a->GetResult() < kOccludedBelowSamples) ? 1 : 0;
}

void CameraQueries::Rotate(CullCamera* camera, OcclusionQuery* issued) {
  Ref<OcclusionQuery> finished = Get(camera, 0);
  Set(camera, finished.get(), 1);
  Set(camera, issued, 0);
}

}  // namespace gh
