// TMesh::Draw: queues the mesh's surfaces for the camera's current pass, as instances of
// each surface's batch or as entries of the depth-sorted pass. The camera draws them
// later; nothing here touches GL or allocates once the batches have grown.
#include "assets/mesh.h"
#include "scene/cull_camera.h"

namespace gh {

void TMesh::PrefetchDraw(int stage) const {
  TEntity::PrefetchDraw(stage);
  if (stage == 0) {
    __builtin_prefetch(&surfaces_);
  } else {
    __builtin_prefetch(surfaces_.data());
  }
}

int TMesh::Draw(CullCamera* camera, int flags) {
  const bool light = camera->IsLight() == 1;
  if (!(light && castshadows == 0)) {
    if (HasKids() && Culled_(camera)) return TEntity::Draw(camera, flags);
    if (camera->CullsSphere(Vec3f{aabb->cx, aabb->cy, aabb->cz}, aabb->radius) == 0) {
      const Mat4f matrix = Matrix();
      const float* bones = animMatrix.empty() ? nullptr : animMatrix.data();
      const int boneCount = static_cast<int>(animMatrix.size() / 16);
      for (const Ref<TSurface>& surface : surfaces_) {
        TMaterial* m = surface->material.get();
        const TMaterialReference* record = m ? m->reference.get() : nullptr;
        // Invisible surfaces cast shadows but are not seen.
        if (!light && record && record->invisible != 0) continue;
        if (camera->ZSortPass() == 0 && camera->SortsObjects() && record && record->zsort == 1) {
          float d2 = (camera->CameraEntity()->WorldPosition() - WorldPosition()).LengthSquared();
          if (record->overlay != 0) d2 -= 0.01f;
          camera->AddZSortObject(this, surface.get(), d2, order);
        } else {
          if (surface->batch->instance_count == 0) camera->QueueBatch(surface.get());
          surface->batch->AddInstance(matrix.data(), bones, color.get(), boneCount);
        }
      }
    }
  }
  return TEntity::Draw(camera, flags);
}

}  // namespace gh
