/*
 * Keeps two maps from camera to query, made on the first store. Rotate moves the current query to
 * the previous slot when a new one is issued. OcclusionCulled reads the current query's result
 * first and falls back to the previous one.
 */
#include "scene/camera_queries.h"

#include "foundation/engine_globals.h"
#include "scene/cull_camera.h"
#include "scene/entity.h"

namespace gh {

CameraQueries::Map& CameraQueries::Slot(int which) {
  if (!maps_) maps_ = std::make_unique<Maps>();
  return which == 0 ? maps_->query : maps_->active;
}

const CameraQueries::Map* CameraQueries::Slot(int which) const {
  // Const lookups never create the maps, so an entity that has no queries stays without them.
  if (!maps_) return nullptr;
  return which == 0 ? &maps_->query : &maps_->active;
}

OcclusionQuery* CameraQueries::Get(CullCamera* camera, int which) const {
  if (which != 0 && which != 1) return nullptr;
  const Map* m = Slot(which);
  if (!m) return nullptr;
  auto it = m->find(camera);
  return it == m->end() ? nullptr : it->second.query.get();
}

void CameraQueries::Set(CullCamera* camera, OcclusionQuery* query, int which) {
  if (which != 0 && which != 1) return;
  if (!query) {
    if (maps_) Slot(which).erase(camera);
    return;
  }
  Entry& e = Slot(which)[camera];
  e.camera = camera ? camera->CameraEntity() : nullptr;
  e.query = query;
}

void CameraQueries::Clear(CullCamera* camera) {
  if (!maps_) return;
  if (!camera) {
    maps_->query.clear();
    maps_->active.clear();
    return;
  }
  maps_->query.erase(camera);
  maps_->active.erase(camera);
}

int CameraQueries::OcclusionCulled(CullCamera* camera) const {
  if (occlusioncullingenabled == 0) return 0;
  if (OcclusionQuery* q = Get(camera, 0); q && q->Available()) return q->GetResult() < kOccludedBelowSamples ? 1 : 0;
  // When neither query has a result available yet, the entity counts as not culled (0).
  OcclusionQuery* a = Get(camera, 1);
  return (a && a->Available() && a->GetResult() < kOccludedBelowSamples) ? 1 : 0;
}

void CameraQueries::Rotate(CullCamera* camera, OcclusionQuery* issued) {
  // `finished` holds a reference, so the query lives on while slot 0 is overwritten. A Null
  // current query erases slot 1 instead.
  Ref<OcclusionQuery> finished = Get(camera, 0);
  Set(camera, finished.get(), 1);
  Set(camera, issued, 0);
}

}  // namespace gh
