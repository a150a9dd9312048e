// The scene-graph part of TWorld: its entity lists, the octree placement queue, the
// octree's extent and cull ranges, and clearing the world.
#include <cmath>
#include <string>

#include "foundation/log.h"
#include "math/number_text.h"
#include "scene/entity.h"
#include "scene/group.h"
#include "scene/octree.h"
#include "scene/physics_boundary.h"
#include "scene/world.h"

namespace gh {

void TWorld::CreateSceneLists() {
  for (Ref<TList>* l : {&octreeupdatelist,
                        &entitiesthatdonthavemodels,
                        &modelaabbupdatelist,
                        &updatemodels,
                        &updatephysicsmodels,
                        &updateentitygrouplist,
                        &updatephysicsentities,
                        &ungroupedentities,
                        &ungroupedlights,
                        &ungroupedmeshes,
                        &emitsoundlist,
                        &entities,
                        &cameras,
                        &batches,
                        &emitters,
                        &bodies,
                        &terrains,
                        &meshes,
                        &meshlayers,
                        &lights,
                        &vehicles,
                        &activelights,
                        &listeners,
                        &coronas,
                        &models,
                        &animatedEntities,
                        &controllers,
                        &sprites,
                        &queriedentities,
                        &updateentities,
                        &islands,
                        &grounds,
                        &queuedmessages,
                        &lightupdatemap,
                        &cuedchannels,
                        &visibleentities,
                        &nodeupdatelist}) {
    *l = New<TList>();
  }
}

int TWorld::UpdateOctree() {
  for (Object* o : *octreeupdatelist) {
    TEntity* e = DownCast<TEntity>(o);
    if (!e) continue;
    e->UpdateRecursiveAABB(0);
    if (e->HasRenderables() && octree) octree->InsertEntity(e);
    e->octreenodeupdatelink = nullptr;
  }
  // Emptied from the back: a link removed from the front would hold on to the next one
  // (a removed link keeps its successor), and the entities reuse their links next time.
  while (TLink* l = octreeupdatelist->LastLink()) l->Remove();
  return 0;
}

int TWorld::Clear() {
  // Inside this world's own update or render the lists it walks must stay: the world is
  // cleared when that ends.
  if (Busy()) {
    clearRequested_ = true;
    return 0;
  }
  Ref<TWorld> keep(this);
  for (Object* o : *entities) {
    if (TEntity* e = DownCast<TEntity>(o)) e->Free();
  }
  for (TList* l :
       {entities.get(),  cameras.get(),          batches.get(),      emitters.get(),       bodies.get(),
        terrains.get(),  activelights.get(),     lights.get(),       meshes.get(),         islands.get(),
        listeners.get(), coronas.get(),          models.get(),       queuedmessages.get(), controllers.get(),
        sprites.get(),   animatedEntities.get(), cuedchannels.get(), emitsoundlist.get(),  vehicles.get(),
        grounds.get(),   updateentities.get()}) {
    l->Clear();
  }
  if (root) {
    for (Object* o : *root->subgroups) static_cast<TGroup*>(o)->Free();
  }
  return 0;
}

int TWorld::SetSize(TVec3* v) {
  if (!v) ScriptInputError("SetSize: the size is Null");
  return SetSize(v->Value());
}

int TWorld::SetSize(const Vec3f& v) {
  for (float c : {v.x, v.y, v.z}) {
    if (!std::isfinite(c) || c <= 0) {
      // No octree can be built over it: the world keeps its extent.
      AppLog("Invalid world size " + FormatFloat(v.x) + "," + FormatFloat(v.y) + "," + FormatFloat(v.z) +
                 ": the size is unchanged.",
             kLogWarning);
      return 0;
    }
  }
  float m = std::fmax(v.x, std::fmax(v.y, v.z));
  size = New<TVec3>(v);
  for (Object* o : *entities) {
    TEntity* e = DownCast<TEntity>(o);
    if (!e) continue;
    e->RemoveFromOctree();
    e->UpdateRecursiveAABB(0);
    e->UpdateOctreeNode();
  }
  PhysicsBoundary::Get().ResizeWorld(this, v);
  if (octree) octree->Free();
  octree = TOctreeNode::Create(m, 8);
  return 0;
}

int TWorld::SetCullRange(float nearRange, float mediumRange, float farRange) {
  if (nearRange == nearcullrange && mediumRange == mediumcullrange && farRange == farcullrange) return 0;
  nearcullrange = nearRange;
  mediumcullrange = mediumRange;
  farcullrange = farRange;
  if (size) SetSize(size->Value());
  return 0;
}

}  // namespace gh
