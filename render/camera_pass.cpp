// TCamera's render pass: DrawBegin (queues, frustum, lights and their shadow maps, the
// projection, the octree walk that fills the queues), DrawMid (debug drawing, batches,
// emitters, terrains, vegetation, the depth-sorted pass, coronas, the draw hook) and
// DrawEnd (the occlusion queries, then the 2D projection). The queues are the camera's
// own vectors, reused from pass to pass, so a steady pass allocates nothing.
#include <GL/glew.h>

#include "assets/batch.h"
#include "assets/mesh.h"
#include "assets/model.h"
#include "assets/shader_commands.h"
#include "assets/surface.h"
#include "foundation/engine_globals.h"
#include "math/scalar.h"
#include "platform/clock.h"
#include "render/buffer.h"
#include "render/buffer_commands.h"
#include "render/camera.h"
#include "render/corona.h"
#include "render/light.h"
#include "render/light_commands.h"
#include "render/query.h"
#include "scene/entity_hold.h"
#include "scene/group.h"
#include "scene/octree.h"
#include "scene/terrain_boundary.h"
#include "scene/world.h"

namespace gh {

namespace {

// Bit masks tested against world->renderelements. Any bit of kWalkEntities starts the octree walk,
// kTerrainElement starts the terrain sectors and kVegetationElement starts the vegetation draw.
constexpr int kWalkEntities = 0x1 | 0x2 | 0x100;
constexpr int kTerrainElement = 0x10;
constexpr int kVegetationElement = 0x8000;

// Adds the milliseconds since `started` to a statistic of the world.
void AddTime(float& statistic, int started) { statistic += float(Millisecs() - started); }

// Lights get their own query path in DetermineVisibleLights and PerformQueriesCallback.
bool IsLightClass(int cls) {
  return cls == kClassPointLight || cls == kClassSpotLight || cls == kClassDirectionalLight;
}

// Creates the list on first use and clears it only when it has links.
void ResetList(Ref<TList>& list) {
  if (!list) {
    list = New<TList>();
  } else if (!list->IsEmpty()) {
    list->Clear();
  }
}

// Emptied from the last link: a removed link keeps the one after it, so removing from
// the front would leave each link but the first held twice and not to be reused.
void ResetReusedList(Ref<TList>& list) {
  if (!list) {
    list = New<TList>();
    return;
  }
  while (TLink* last = list->LastLink()) last->Remove();
}

// Sized to the pass's length with every entry empty; the capacity stays from earlier
// passes, so this allocates only the first time.
template <class T>
void ResetArray(std::vector<Ref<T>>& array, int length) {
  array.clear();
  array.resize(size_t(length));
}

}  // namespace

// ---- Render --------------------------------------------------------------------------------

int TCamera::Render() {
  // The first three cull ranges copy the world's near, medium and far ranges; the last is the
  // camera's own far range.
  RequireWorld("Render");
  cullrange[0] = world->nearcullrange;
  cullrange[1] = world->mediumcullrange;
  cullrange[2] = world->farcullrange;
  cullrange[3] = farRange;
  // Model hooks run inside the pass: a free of this camera they ask for waits for it.
  EntityHold hold(this);
  // DrawBegin and DrawMid are guarded together, and DrawEnd runs exactly once: either here on
  // success or in the handler.
  try {
    DrawBegin();
    DrawMid();
  } catch (...) {
    // A failure inside the pass still leaves GL's matrix stacks and the batches as the
    // next pass expects them.
    zsortpass = 0;
    // passOpen_ is set only after DrawBegin has pushed the view, so a failure before that point
    // skips DrawEnd and its pop.
    if (passOpen_) DrawEnd();
    throw;
  }
  DrawEnd();
  return 0;
}

int TCamera::DrawBegin() {
  RequireWorld("DrawBegin");
  // The occlusion arrays are resized to kOcclusionArrayLength every pass, because DrawEnd clears
  // them; the counts reset below index into these arrays.
  ResetArray(OcclusionUpdateEntities, kOcclusionArrayLength);
  ResetArray(OcclusionUpdateSpecialEntities, kOcclusionArrayLength);
  ResetArray(OcclusionUpdateGroups, kOcclusionArrayLength);
  // lightDrawQueue is a plain list. The three per-class queues reuse links held in
  // lightQueueLinks_, so they are emptied from the back.
  ResetList(lightDrawQueue);
  ResetReusedList(DirectionalLightDrawQueue);
  ResetReusedList(PointLightDrawQueue);
  ResetReusedList(SpotLightDrawQueue);
  // Set again after DrawShadows, so that whatever the shadow rendering leaves in CurrentCamera
  // does not outlive it.
  CurrentCamera = this;
  groupdrawcount = LODUpdateModelCount = OcclusionUpdateEntityCount = OcclusionUpdateGroupCount = 0;
  OcclusionUpdateSpecialEntityCount = 0;
  const Vec3f s = scale ? scale->Value() : Vec3f{1, 1, 1};
  // Counts the negative scale axes. An odd count (1 or 3) mirrors the view, which flips the
  // front-face winding below and the frustum planes in UpdateFrustum. Example: scale (-1, 1, -1)
  // gives 2, which is even, so nothing flips.
  flippedaxes = (s.x < 0 ? 1 : 0) + (s.y < 0 ? 1 : 0) + (s.z < 0 ? 1 : 0);
  const Vec3f ambient = world->AmbientLight ? world->AmbientLight->Value() : Vec3f{0, 0, 0};
  const GLfloat ambientColour[4] = {ambient.x, ambient.y, ambient.z, 1};
  glLightfv(GL_LIGHT0, GL_AMBIENT, ambientColour);
  UpdateViewport();
  UpdateFrustum();
  // Only a camera that is not a light (islight 0) gathers lights and renders shadows; a light's
  // own pass skips both.
  if (islight == 0) DetermineVisibleLights();
  zsort_.Clear();
  // DrawZSortObjects does nothing until a DrawBegin has cleared the depth-sorted list and set
  // this.
  sorting_ = true;
  if (islight == 0 && GetShadowQuality() != 0) DrawShadows();
  // CullTick advances once per pass through WrappingIncrement.
  CullTick = WrappingIncrement(CullTick);
  CurrentCamera = this;
  if (wireframe != 0) glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  glFrontFace(flippedaxes == 1 || flippedaxes == 3 ? GL_CCW : GL_CW);
  glDisable(GL_SCISSOR_TEST);
  int width = 0, height = 0;
  // The GL viewport covers the whole current buffer here, while the projection is built from the
  // camera viewport's width and height.
  CurrentBufferSize(width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glViewport(0, 0, width, height);
  // Pushes the model-view stack, which DrawEnd pops only while passOpen_ is set; that is why
  // passOpen_ is set right after this call.
  LoadProjectionAndView(float(Viewport(2)), float(Viewport(3)));
  passOpen_ = true;
  glDepthMask(GL_TRUE);
  glEnable(GL_DEPTH_TEST);
  // The clear comes after depth writes are enabled, because glClear of the depth buffer honours
  // the depth mask.
  ClearBuffer();
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_CULL_FACE);
  glAlphaFunc(GL_GREATER, 0.5f);
  glEnable(GL_COLOR_MATERIAL);
  glEnable(GL_NORMALIZE);
  EnableClipPlanes();
  // Projection times model-view, taken from the values LoadProjectionAndView has just stored.
  modelviewprojectionmatrix->Set(projectionmatrix->Value().Times(modelviewmatrix->Value()));
  glInverseMatrix->Set(Matrix().Inverse());
  // The visible-object walk runs last, with this pass's frustum, matrices and clip planes already
  // in place.
  DetermineVisibleObjects(0);
  return 0;
}

void TCamera::DropQueuedBatches() {
  // Clears each queued surface's batch, so instances queued by a pass that never drew do not carry
  // into the next one.
  for (const Ref<TSurface>& s : batchQueue_)
    if (s && s->batch) s->batch->Clear();
  batchQueue_.clear();
}

int TCamera::ClearDrawQueues() {
  // A pass that ended early leaves instances behind.
  DropQueuedBatches();
  emitterQueue_.clear();
  coronaQueue_.clear();
  ResetList(BatchDrawQueue);
  ResetList(EmitterDrawQueue);
  ResetList(batches);
  ResetList(CoronaDrawQueue);
  if (!TerrainBatchDrawQueue) {
    TerrainBatchDrawQueue = New<TMap>();
  } else if (TerrainBatchDrawQueue->Count() > 0) {
    TerrainBatchDrawQueue->Clear();
  }
  return 0;
}

// Octree callback for each visible entity. When the pass camera queues emitters, an emitter is
// held back for DrawMid; every other entity draws at once with mode 1.
int TCamera::PreDrawQueue(TEntity* entity, CullCamera* camera, Object*) {
  if (entity->GetClass() == kClassEmitter) {
    // The CullCamera is mapped back to its TCamera. If it is not a TCamera, or it does not queue
    // emitters, the emitter draws right away.
    auto* pass = DownCast<TCamera>(camera->CameraEntity());
    if (pass && pass->queueEmitters_) {
      pass->emitterQueue_.emplace_back(entity);
      return 0;
    }
  }
  entity->Draw(camera, 1);
  return 0;
}

int TCamera::DetermineVisibleObjects(int) {
  RequireWorld("DetermineVisibleObjects");
  // Every queue from the previous pass is emptied first, including batches left by a pass that
  // ended early.
  ClearDrawQueues();
  const int elements = world->renderelements;
  if ((elements & kWalkEntities) != 0 && world->octree) {
    const int started = Millisecs();
    Ref<TOctreeNode> octree = world->octree;
    // The octree is held in a local Ref for the whole walk.
    octree->ForEachVisibleEntityDo(this, &TCamera::PreDrawQueue, nullptr, 1, /*prefetch=*/true);
    AddTime(world->stats_entityculltime, started);
  }
  if ((elements & kTerrainElement) != 0 && world->terrains) {
    const int started = Millisecs();
    TerrainBoundary& terrains = TerrainBoundary::Get();
    for (Object* o : *world->terrains) {
      auto* terrain = DownCast<TEntity>(o);
      // A light camera (islight not 0) skips terrains that cast no shadows.
      if (!terrain || (islight != 0 && terrain->castshadows == 0)) continue;
      // A terrain with no visible sectors yields Null and is not queued.
      if (Object* batch = terrains.DetermineVisibleSectors(terrain, this))
        TerrainBatchDrawQueue->Insert(terrain, batch);
    }
    AddTime(world->stats_terraindrawtime, started);
  }
  return 0;
}

int TCamera::DetermineVisibleLights() {
  RequireWorld("DetermineVisibleLights");
  if (!world->lights) return 0;
  size_t queued = 0;
  for (Object* o : *world->lights) {
    auto* light = DownCast<TEntity>(o);
    if (!light) continue;
    const int cls = light->GetClass();
    if (!IsLightClass(cls) || light->Hidden() || light->Culled(this)) continue;
    // Query candidates go into the current camera's arrays, and that camera need not be this one.
    TCamera* current = CurrentCamera.get();
    if (light->queriesenabled != 0 && current &&
        current->OcclusionUpdateSpecialEntityCount < int(current->OcclusionUpdateSpecialEntities.size()) - 1) {
      OcclusionQuery* q = light->GetQuery(this, 0);
      // A light is queued for a new query when it has no query yet or its last result has arrived.
      if (!q || q->Available())
        current->OcclusionUpdateSpecialEntities[size_t(current->OcclusionUpdateSpecialEntityCount++)] = light;
    }
    // An occlusion-culled light is neither counted nor queued for drawing, though it may already
    // have been queued for a query above.
    if (light->OcclusionCulled(this)) continue;
    world->stats_lightsdrawn += 1;
    TList* queue = cls == kClassDirectionalLight ? DirectionalLightDrawQueue.get()
                   : cls == kClassSpotLight      ? SpotLightDrawQueue.get()
                                                 : PointLightDrawQueue.get();
    if (!queue) continue;
    // lightQueueLinks_ only grows. The i-th light queued in each pass reuses link i, so a steady
    // pass allocates no links.
    if (queued == lightQueueLinks_.size()) lightQueueLinks_.emplace_back();
    queue->AddLastReusing(light, lightQueueLinks_[queued++]);
  }
  return 0;
}

int TCamera::DrawShadows() {
  // The buffer in force is remembered so that it can be made current again after the shadow maps.
  Ref<TBuffer> remembered = currentbuffer;
  glDepthMask(GL_TRUE);
  bool rendered = false;
  auto each = [&](TList* queue, bool directional) {
    if (!queue) return;
    for (Object* o : *queue) {
      auto* light = DownCast<TLight>(o);
      if (!light || light->castshadows == 0) continue;
      // Directional lights render when valid is set, point and spot lights when drawShadowNeeded
      // is set. A light with castshadows 0 never renders.
      if (directional ? light->valid == 0 : light->drawShadowNeeded == 0) continue;
      light->RenderShadow(this);
      rendered = true;
    }
  };
  // The order is directional lights, then point lights, then spot lights.
  each(DirectionalLightDrawQueue.get(), true);
  each(PointLightDrawQueue.get(), false);
  each(SpotLightDrawQueue.get(), false);
  // Making the buffer current again resets the 2D state: only after a shadow map was
  // drawn, so that a pass without one keeps the model-view it was given.
  if (remembered && (rendered || currentbuffer != remembered)) SetBuffer(remembered.get());
  // The viewport and colour writes are restored for the camera's own pass.
  UpdateViewport();
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  return 0;
}

// ---- DrawMid ------------------------------------------------------------------------------------

void TCamera::DrawQueuedBatches() {
  // Queued at the front: the surface queued last is drawn first.
  for (size_t i = batchQueue_.size(); i-- > 0;) {
    TSurface* surface = batchQueue_[i].get();
    if (!surface || !surface->batch) continue;
    Ref<TBatch> batch = surface->batch;
    batch->Draw(surface, 0);
    // Clearing after the draw keeps these instances from showing up again in the next pass.
    batch->Clear();
  }
  batchQueue_.clear();
}

int TCamera::DrawMid() {
  RequireWorld("DrawMid");
  // Debug drawing comes before any batch or terrain, and each kind is gated by its own global
  // switch.
  if (debugphysics != 0) DrawPhysics();
  if (debuglights != 0) DrawLightHelpers();
  if (debugentities != 0) DrawAABBs();

  int started = Millisecs();
  DrawQueuedBatches();
  AddTime(world->stats_entitydrawtime, started);

  // Emitters held back by PreDrawQueue draw here, after the batches, with mode 1.
  if (!emitterQueue_.empty()) {
    started = Millisecs();
    for (const Ref<TEntity>& emitter : emitterQueue_) emitter->Draw(this, 1);
    AddTime(world->stats_entitydrawtime, started);
  }

  if (TerrainBatchDrawQueue && TerrainBatchDrawQueue->Count() > 0) {
    started = Millisecs();
    // Taken out first: a terrain batch's draw may reach scripts, which may change the map.
    terrainBatches_.clear();
    for (const auto& entry : TerrainBatchDrawQueue->All()) terrainBatches_.push_back(entry.second);
    TerrainBoundary& terrains = TerrainBoundary::Get();
    for (const Ref<Object>& batch : terrainBatches_)
      if (batch) terrains.DrawTerrainBatch(batch.get(), this);
    terrainBatches_.clear();
    AddTime(world->stats_terraindrawtime, started);
  }

  // Vegetation draws only when its bit is set in the world's render elements.
  if ((world->renderelements & kVegetationElement) != 0) DrawVegetation();

  started = Millisecs();
  // The depth-sorted items draw after the batches, emitters, terrains and vegetation.
  DrawZSortObjects();
  AddTime(world->stats_entitydrawtime, started);

  started = Millisecs();
  // Coronas and the draw hook come last, and their time counts toward the entity draw time.
  for (const auto& queued : coronaQueue_)
    if (auto* corona = DownCast<TCorona>(queued.get())) corona->Render(this);
  if (DrawCameraHook) DrawCameraHook(this, 0);
  AddTime(world->stats_entitydrawtime, started);
  return 0;
}

int TCamera::DrawZSortObjects() {
  // Before any DrawBegin there is no prepared list to draw.
  if (!sorting_) return 0;
  // zsortpass stays 1 while the sorted items draw; Render resets it to 0 if a failure escapes.
  zsortpass = 1;
  zsort_.Sort();
  for (int i = 0; i < zsort_.Count(); ++i) {
    TZSortObject* item = zsort_.At(i);
    TEntity* entity = item->o.get();
    if (!entity) continue;
    if (auto* mesh = DownCast<TMesh>(entity)) {
      TSurface* surface = item->surface.get();
      if (!surface || !surface->batch) continue;
      Ref<TBatch> batch = surface->batch;
      const Mat4f m = mesh->Matrix();
      batch->Clear();
      // Each mesh item draws alone. The batch is emptied, given only this mesh's matrix and
      // colour, drawn with islight as its mode, then emptied again.
      batch->AddInstance(m.data(), nullptr, mesh->color.get());
      batch->Draw(surface, islight);
      batch->Clear();
    } else if (entity->GetClass() == kClassEmitter) {
      entity->Draw(this, 0);
    }
  }
  zsortpass = 0;
  // No shader is left bound after the sorted pass.
  SetShader(nullptr);
  return 0;
}

int TCamera::DrawVegetation() {
  RequireWorld("DrawVegetation");
  const int started = Millisecs();
  SetShader(nullptr);
  if (world->terrains) {
    TerrainBoundary& terrains = TerrainBoundary::Get();
    for (Object* o : *world->terrains)
      if (auto* terrain = DownCast<TEntity>(o)) terrains.DrawVegetation(terrain, this);
  }
  AddTime(world->stats_vegetationdrawtime, started);
  return 0;
}

// ---- DrawEnd ----------------------------------------------------------------------------------

void TCamera::PerformOcclusionQueries() {
  // Depth testing and depth writes are forced on for the query boxes, whatever state the pass left
  // behind.
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  // Ordinary entities are queried inside one BeginQueryBox/EndQueryBox bracket. If the begin
  // fails, they are skipped, but the lights below are still queried.
  if (BeginQueryBox()) {
    // Capping the count at the array size keeps the loop inside the array even if the count has
    // grown past it.
    const int n = std::min(OcclusionUpdateEntityCount, int(OcclusionUpdateEntities.size()));
    for (int i = 0; i < n; ++i)
      if (TEntity* e = OcclusionUpdateEntities[size_t(i)].get()) e->PerformQuery(this);
    EndQueryBox();
  }
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  const int n = std::min(OcclusionUpdateSpecialEntityCount, int(OcclusionUpdateSpecialEntities.size()));
  for (int i = 0; i < n; ++i)
    if (TEntity* e = OcclusionUpdateSpecialEntities[size_t(i)].get()) e->PerformQuery(this);
}

int TCamera::DrawEnd() {
  SetShader(nullptr);
  // Without the query shader (a start-up that stopped early) no query can be drawn.
  if (islight == 0 && QueryShader && QueryBoxSurface) PerformOcclusionQueries();
  // The counts reset whether or not queries ran.
  OcclusionUpdateSpecialEntityCount = OcclusionUpdateEntityCount = OcclusionUpdateGroupCount = 0;
  SetShader(nullptr);
  glMatrixMode(GL_MODELVIEW);
  // Only the view DrawBegin pushed: a DrawEnd of its own leaves the stack alone.
  if (passOpen_) glPopMatrix();
  passOpen_ = false;
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  int width = 0, height = 0;
  CurrentBufferSize(width, height);
  glViewport(0, 0, width, height);
  // Leaves a 2D projection with its origin at the top left, y pointing down and one unit per
  // buffer pixel.
  glOrtho(0, width, height, 0, -1, 1);
  if (wireframe != 0) glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  // The winding returns to GL_CW, whatever flippedaxes chose for the pass.
  glFrontFace(GL_CW);
  DisableClipPlanes();
  // The arrays are emptied but keep their capacity; DrawBegin resizes them again.
  LODUpdateModels.clear();
  OcclusionUpdateEntities.clear();
  OcclusionUpdateSpecialEntities.clear();
  OcclusionUpdateGroups.clear();
  return 0;
}

// ---- Queries and callbacks ------------------------------------------------------------------

int TCamera::PerformQueries() {
  // With occlusion culling off, deferred lights stay in abnormalqueries for a later call.
  if (occlusioncullingenabled == 0) return 0;
  if (abnormalqueries) {
    for (Object* o : *abnormalqueries)
      if (auto* e = DownCast<TEntity>(o)) e->PerformQuery(this);
  }
  // A fresh list replaces the old one on every call, including when the old one was Null.
  abnormalqueries = New<TList>();
  return 0;
}

// Hidden entities return 0. Culled non-lights lose their queries, visible lights are deferred to
// abnormalqueries for PerformQueries, and other visible entities are queried at once. Every entity
// that is not hidden returns 1.
int TCamera::PerformQueriesCallback(TEntity* entity, TCamera* camera) {
  if (!entity || !camera) ScriptInputError("PerformQueriesCallback: the entity or camera is Null");
  if (entity->Hidden()) return 0;
  const bool light = IsLightClass(entity->GetClass());
  if (entity->Culled(camera)) {
    // Culled lights keep their queries.
    if (!light) entity->ClearQueries(camera);
  } else if (light) {
    if (camera->abnormalqueries) camera->abnormalqueries->AddLast(entity);
  } else {
    entity->PerformQuery(camera);
  }
  return 1;
}

// Hidden models return 0 and are left alone. Otherwise a TModel updates its LOD once for the
// camera, and 1 is returned even for an entity that is not a TModel.
int TCamera::UpdateModelLODCallBack(TEntity* model, TCamera* camera) {
  if (!model || !camera) ScriptInputError("UpdateModelLODCallBack: the model or camera is Null");
  if (model->Hidden()) return 0;
  if (auto* m = DownCast<TModel>(model)) m->UpdateLODOnce(camera);
  return 1;
}

int TCamera::CompareFunc(Object*, Object*) { return 1; }

int TCamera::DrawQueue(TEntity*) { return 0; }

int TCamera::DrawBatchQueries() { return 0; }

}  // namespace gh
