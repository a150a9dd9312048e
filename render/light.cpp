// TLight: construction, the shared settings and their dirty flags, the affected meshes,
// freeing, and what the kinds' shadow passes share.
#include "render/light.h"

#include <GL/glew.h>

#include <cmath>

#include "assets/batch.h"
#include "assets/mesh.h"
#include "assets/surface.h"
#include "foundation/engine_globals.h"
#include "foundation/log.h"
#include "platform/engine_error.h"
#include "render/buffer.h"
#include "render/spot_cone.h"
#include "scene/group.h"
#include "scene/octree.h"
#include "scene/terrain_boundary.h"
#include "scene/world.h"

namespace gh {

int ShadowQuality = 2;

namespace {

constexpr float kLightNearRange = 0.1f;

// 0.1 itself, NaN and infinity are all rejected; 0.11 passes.
bool RangeUsable(float range) { return std::isfinite(range) && range > kLightNearRange; }

// Both the stage limit of 4 and the vector's size bound the index, so index 3 of a 2-entry vector
// is invalid.
bool ValidIndex(int index, const std::vector<float>& array) {
  return index >= 0 && index < 4 && size_t(index) < array.size();
}

// Gathers the light into a subtree's meshes: a subtree that casts no shadows or is
// hidden is skipped whole.
int AddLightToSubtreeMeshes(TEntity* entity, Object* extra) {
  // Octree callback; extra is the light passed to ForEachEntityInAABBDo.
  auto* light = static_cast<TLight*>(extra);
  // Returning before the kids loop prunes the whole subtree.
  if (entity->castshadows == 0 || entity->Hidden()) return 0;
  if (entity->GetClass() == kClassMesh) {
    auto* mesh = DownCast<TMesh>(entity);
    if (mesh && light->AffectsMesh(mesh) != 0) light->AddMesh(mesh);
  }
  for (Object* o : entity->Kids()) AddLightToSubtreeMeshes(static_cast<TEntity*>(o), extra);
  return 0;
}

}  // namespace

TLight::TLight() {
  color = New<TVec4>(Vec4f{1, 1, 1, 1});  // read by every light pass
  specular = New<TVec4>(Vec4f{1, 1, 1, 1});
  affectedMeshes = New<TMap>();
  castshadows = 3;
  islight = 1;
  projMode = 0;
  clsmode = 1;
  sceneGraphID = 1;
  useSceneGraph = 1;
  isrenderable = 1;
  // A light belongs to no entity group; point and spot lights join their world's root.
  if (grouplink) {
    grouplink->Remove();
    grouplink = nullptr;
  }
  group = nullptr;
  // Listed once nothing can fail (Refresh sets flags).
  link = world->lights->AddFirst(this);
  // The base rule even for the kinds, which are not constructed yet: a new spot light's
  // flags start at 2.
  TLight::Refresh(nullptr);
}

// A kind whose own constructor failed leaves the list it joined as a light.
TLight::~TLight() { DropLink(link); }

// ---- Settings ------------------------------------------------------------------------------

int TLight::GetShadowmapSize() { return shadowMapResolution; }

int TLight::SetShadowmapSize(int size) {
  // Returns 1 when the size is unchanged or the new shadow map was made, and 0 otherwise; a size
  // below 2 changes nothing.
  if (size == shadowMapResolution) return 1;
  if (size < 2) {
    AppLog("SetShadowmapSize: a shadow map needs at least 2 texels per side.", kLogWarning);
    return 0;
  }
  shadowMapResolution = size;
  if (CreateShadowmap() == 0) {
    // The buffers of the old size would go on being drawn and sampled as if of none.
    shadowMapResolution = 0;
    DropShadowBuffers();
    return 0;
  }
  return 1;
}

int TLight::CalculateProjectionMatrix() { return 0; }

int TLight::DoNewStuff() { return 0; }

int TLight::Refresh(TMesh* mesh) {
  // Null, or a mesh with castshadows 2, asks for 2. Castshadows 1 sets 1, even over an earlier 2.
  // Any other value leaves the flag as it is.
  if (!mesh || mesh->castshadows == 2) {
    drawShadowNeeded = 2;
  } else if (mesh->castshadows == 1) {
    drawShadowNeeded = 1;
  }
  return 0;
}

int TLight::CreateShadowmap() { ScriptInputError("CreateShadowmap: abstract method called (a TLight has no kind)."); }

int TLight::RenderShadow(TCamera*) {
  ScriptInputError("RenderShadow: abstract method called (a TLight has no kind).");
}

int TLight::SetRange(float r) {
  RequireWorld("SetRange");
  // An unusable range is logged and the old range is kept.
  if (!RangeUsable(r)) {
    AppLog("SetRange: a light's range must be finite and above its near range (0.1).", kLogWarning);
    return 0;
  }
  range = r;
  // Both ranges are set, so Usable holds after any accepted SetRange.
  farRange = r;
  updatevolumesneeded = 1;
  UpdateAABB();
  ForceUpdate();
  return 0;
}

float TLight::GetRange() { return range; }

int TLight::ForceUpdate() {
  // Forgets the last render matrix and, through Refresh, flags the shadows for drawing again.
  lastRenderMatrix = nullptr;
  Refresh(nullptr);
  return 0;
}

int TLight::SetConeAngles(float inner, float outer) {
  RequireWorld("SetConeAngles");
  if (!ConeAnglesUsable(inner, outer)) {
    AppLog("SetConeAngles: cone angles must be finite, the outer one between 0 and 90 degrees.", kLogWarning);
    return 0;
  }
  // When the angles are unchanged, no volume, bounds or shadow update follows.
  if (outerconeangle == outer && innerconeangle == inner) return 0;
  outerconeangle = outer;
  innerconeangle = inner;
  updatevolumesneeded = 1;
  UpdateAABB();
  ForceUpdate();
  return 0;
}

int TLight::AffectsMesh(TMesh* mesh) {
  if (!mesh) ScriptInputError("AffectsMesh: the mesh is Null");
  // The base light affects no mesh; a Null mesh raises a script error.
  return 0;
}

float TLight::VolumeContainsPoint(TVec3* point, float) {
  if (!point) ScriptInputError("VolumeContainsPoint: the point is Null");
  return 0.0f;
}

float TLight::GetShadowOffset(int which, int index) {
  // A nonzero which reads muloffset and zero reads offset; an index outside both limits gives 0.
  const std::vector<float>& array = which != 0 ? muloffset : offset;
  return ValidIndex(index, array) ? array[size_t(index)] : 0.0f;
}

int TLight::SetShadowOffset(float o, float m, int index) {
  // An index outside the stages writes nothing, and nothing needs drawing again.
  if (index < 0 || index >= 4) return 0;
  // A stage index within 0 to 3 but past a vector's end skips only that vector, and Refresh still
  // runs.
  if (size_t(index) < offset.size()) offset[size_t(index)] = o;
  if (size_t(index) < muloffset.size()) muloffset[size_t(index)] = m;
  Refresh(nullptr);
  return 0;
}

float TLight::Offset(int index) const { return ValidIndex(index, offset) ? offset[size_t(index)] : 0.0f; }

float TLight::MulOffset(int index) const { return ValidIndex(index, muloffset) ? muloffset[size_t(index)] : 0.0f; }

TMat4* TLight::ProjectionMatrixAt(int i) {
  // The vector grows on demand: i = 2 on an empty vector gives size 3, but only entry 2 is filled
  // with an identity, and entries 0 and 1 stay Null until asked for.
  if (projectionMatrix.size() <= size_t(i)) projectionMatrix.resize(size_t(i) + 1);
  Ref<TMat4>& m = projectionMatrix[size_t(i)];
  if (!m) m = New<TMat4>(Mat4f::Identity());
  return m.get();
}

bool TLight::Usable() const { return RangeUsable(range) && RangeUsable(farRange); }

// ---- Affected meshes ---------------------------------------------------------------------

int TLight::AddMesh(TMesh* mesh) {
  if (!mesh) ScriptInputError("AddMesh: the mesh is Null");
  if (!affectedMeshes) affectedMeshes = New<TMap>();
  // The link is recorded on both sides: the mesh goes into the light's map, and the light goes
  // into the mesh's affectedLights when that map exists.
  affectedMeshes->Insert(mesh, mesh);
  if (mesh->affectedLights) mesh->affectedLights->Insert(this, this);
  return 0;
}

int TLight::ClearAffectedMeshes() {
  if (!affectedMeshes || affectedMeshes->IsEmpty()) return 0;
  // The walk also drops freed meshes from the map, and it holds each mesh while the mesh is
  // unlinked.
  for (const Ref<TMesh>& mesh : AffectedMeshWalk())
    if (mesh && mesh->affectedLights) mesh->affectedLights->Remove(this);
  if (affectedMeshes) affectedMeshes->Clear();
  return 0;
}

int TLight::UpdateAffectedMeshes() {
  RequireWorld("UpdateAffectedMeshes");
  ClearAffectedMeshes();
  if (!affectedMeshes) affectedMeshes = New<TMap>();
  // Without an octree or bounds, the affected set is left empty.
  if (world->octree && aabb) world->octree->ForEachEntityInAABBDo(aabb->Value(), AddLightToSubtreeMeshes, this);
  return 0;
}

std::vector<Ref<TMesh>>& TLight::AffectedMeshWalk() {
  // walk_ is reused, so each call overwrites what an earlier caller may still be iterating.
  walk_.clear();
  if (!affectedMeshes) return walk_;
  bool freed = false;
  for (const auto& [key, value] : affectedMeshes->All()) {
    auto* mesh = DownCast<TMesh>(value.get());
    if (!mesh || mesh->valid == 0) {
      freed = true;
      continue;
    }
    // The meshes are held as Refs, so they stay alive while callers free or unlink them.
    walk_.emplace_back(mesh);
  }
  if (freed) {
    // Rare: a mesh was freed (or a script put something else in the map). Drop those
    // entries, one at a time, without holding an iterator across the removal.
    for (bool again = true; again;) {
      again = false;
      for (const auto& [key, value] : affectedMeshes->All()) {
        auto* mesh = DownCast<TMesh>(value.get());
        if (!mesh || mesh->valid == 0) {
          // The key is kept in a Ref for the duration of Remove.
          Ref<Object> k = key.object;
          affectedMeshes->Remove(k.get());
          again = true;
          break;
        }
      }
    }
  }
  return walk_;
}

// ---- Overrides -----------------------------------------------------------------------------

void TLight::DropShadowBuffers() {
  shadowmap = nullptr;
  shadowbuffer = nullptr;
  // Only the first entry of shadowbuffer2 is dropped.
  if (!shadowbuffer2.empty()) shadowbuffer2[0] = nullptr;
  staticshadowbuffer = nullptr;
}

int TLight::SetShadowMode(int mode, int recursive) {
  // A changed mode drops the buffers of the old mode. A mode other than 0 also flags the shadows,
  // and the base class applies the mode in either case.
  if (mode != castshadows) {
    DropShadowBuffers();
    if (mode != 0) Refresh(nullptr);
  }
  return TEntity::SetShadowMode(mode, recursive);
}

int TLight::SetCallback(AnyEntityCallback function, int id) {
  TEntity::SetCallback(function, id);
  // The intensity callback is also kept in typed form for GetLightIntensity, and intensity
  // restarts at 1.
  if (id == kLightIntensityCallback) {
    intensityCallback = reinterpret_cast<LightIntensityCallback>(function);
    intensity = 1.0f;
  }
  return 0;
}

int TLight::CopyTo(TEntity* target, int recursive) {
  RequireCopyTarget(target, recursive);
  // Light fields are copied only into a light target. The target's SetShadowmapSize may build its
  // shadow map, and the camera copy follows.
  if (auto* light = DownCast<TLight>(target)) {
    light->SetShadowmapSize(shadowMapResolution);
    light->outerconeangle = outerconeangle;
    light->innerconeangle = innerconeangle;
    light->shadowsoftness = shadowsoftness;
  }
  return TCamera::CopyTo(target, recursive);
}

int TLight::ShowUpdateOne() {
  TEntity::ShowUpdateOne();
  // A light that has been shown again needs its volumes and shadows redone.
  updatevolumesneeded = 1;
  Refresh(nullptr);
  lastRenderMatrix = nullptr;
  return 0;
}

int TLight::DoUpdateMatrixStuff() {
  TEntity::DoUpdateMatrixStuff();
  updatevolumesneeded = 1;
  Refresh(nullptr);
  completeUpdateNeeded = 1;
  return 0;
}

int TLight::DrawEnd() {
  // Undoes LoadShadowView's modelview push and resets the projection, but only while the renderer
  // is started.
  if (RendererStarted) {
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
  }
  return 0;
}

int TLight::FreeOne() {
  // The light is held so that dropping its list link and fields cannot free it during the rest of
  // FreeOne.
  Ref<TLight> keep(this);
  if (link) {
    link->Remove();
    link = nullptr;
  }
  shadowmap = nullptr;
  shadowbuffer = nullptr;
  if (!shadowbuffer2.empty()) shadowbuffer2[0] = nullptr;
  staticshadowbuffer = nullptr;
  intensityCallback = nullptr;
  ClearAffectedMeshes();
  affectedMeshes = nullptr;
  walk_.clear();
  return TCamera::FreeOne();
}

// ---- Shadow passes ------------------------------------------------------------------------

void TLight::FollowViewer(TCamera* camera) {
  const Vec3f p = camera->WorldPosition();
  // Culling and LOD in the shadow pass follow the viewer's position; the vectors are made on first
  // use and updated in place after that.
  if (cullposition) {
    cullposition->Set(p);
  } else {
    cullposition = Vec3From(p);
  }
  if (LODPosition) {
    LODPosition->Set(p);
  } else {
    LODPosition = Vec3From(p);
  }
}

void TLight::LoadShadowView(const Mat4f& projection, int frontFace) {
  int bufferHeight = 0;
  if (TBuffer* b = currentbuffer.get()) bufferHeight = b->Height();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // GL counts viewport y from the bottom, so a 600-high buffer with viewport y 0 and height 200
  // gives y 400.
  glViewport(Viewport(0), bufferHeight - Viewport(1) - Viewport(3), Viewport(2), Viewport(3));
  glLoadMatrixf(projection.data());
  // The view is the light's inverse world matrix with z mirrored, so the light looks along its own
  // +z.
  const Mat4f view = Mat4f::FromScale(Vec3f{1, 1, -1}).Times(Matrix().Inverse());
  glMatrixMode(GL_MODELVIEW);
  glEnable(GL_CULL_FACE);
  // The matrix is pushed here and popped by DrawEnd, so the two calls must be paired.
  glPushMatrix();
  glFrontFace(GLenum(frontFace));
  glLoadMatrixf(view.data());
  // The matrices are also kept in the light's own fields, for code that reads them after the pass.
  projectionmatrix->Set(projection);
  modelviewmatrix->Set(view);
  modelviewprojectionmatrix->Set(projection.Times(view));
}

TVec4& TLight::ClearColour() {
  // Made on first use, black and opaque.
  if (!clscolor) clscolor = New<TVec4>(Vec4f{0, 0, 0, 1});
  return *clscolor;
}

void TLight::DrawShadowBatches() {
  // Walks from the last queued surface to the first; each batch is drawn and then cleared, and the
  // queue is emptied afterwards.
  for (size_t i = batchQueue_.size(); i-- > 0;) {
    TSurface* surface = batchQueue_[i].get();
    if (!surface || !surface->batch) continue;
    Ref<TBatch> batch = surface->batch;
    batch->Draw(surface, 1);
    batch->Clear();
  }
  batchQueue_.clear();
}

void TLight::DrawTerrainShadows() {
  // Runs only when castTerrainShadows is 1 and the queue exists and holds batches.
  if (castTerrainShadows != 1 || !TerrainBatchDrawQueue) return;
  if (TerrainBatchDrawQueue->IsEmpty()) return;
  // Drawn with the terrain's shadow program and emptied, so that the camera's main pass
  // draws only its own sectors.
  TerrainBoundary& terrains = TerrainBoundary::Get();
  for (const auto& [key, batch] : TerrainBatchDrawQueue->All())
    if (batch) terrains.DrawTerrainShadow(batch.get(), this);
}

float GetLightIntensity(TLight* light) {
  // No light or no callback gives full intensity 1; a NaN or infinite result gives 0.
  if (!light || !light->intensityCallback) return 1.0f;
  const float v = light->intensityCallback(light);
  return std::isfinite(v) ? v : 0.0f;
}

}  // namespace gh
