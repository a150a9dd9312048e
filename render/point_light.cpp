// TPointLight: its box and culling, the face flags its meshes raise, and the six face
// passes of its shadow render.
#include "render/point_light.h"

#include <GL/glew.h>

#include <cmath>

#include "assets/mesh.h"
#include "assets/surface.h"
#include "assets/texture.h"
#include "assets/texture_commands.h"
#include "foundation/engine_globals.h"
#include "math/scalar.h"
#include "math/tsolid.h"
#include "platform/gl_caps.h"
#include "render/buffer.h"
#include "render/buffer_commands.h"
#include "render/light_commands.h"
#include "render/light_shaders.h"
#include "scene/group.h"
#include "scene/world.h"

namespace gh {

namespace {

// Returns Null for a negative index or one past the array's end, and for an entry that has been
// dropped.
TBuffer* Entry(const std::vector<Ref<TBuffer>>& array, int i) {
  return i >= 0 && size_t(i) < array.size() ? array[size_t(i)].get() : nullptr;
}

// Returns whatever CreateBuffer returns, including Null. The depth clamp is applied only when a
// depth buffer exists.
Ref<TBuffer> ShadowBuffer(int r, int flags) {
  Ref<TBuffer> b = CreateBuffer(r, r, flags);
  if (b && b->depthbuffer) b->depthbuffer->Clamp(1, 1, 1);
  return b;
}

}  // namespace

// Starts with every face flag raised, so the first RenderShadow draws all six faces.
TPointLight::TPointLight() {
  cullingplane.reserve(6);
  for (int i = 0; i < 6; ++i) cullingplane.push_back(New<TPlane>());
  SetClassKey("Pointlight");
  drawShadowNeeded = kPointLightAllFlags;
  projectionMatrix.clear();
  for (int i = 0; i < 6; ++i) projectionMatrix.push_back(New<TMat4>());
  style = kLightKindPoint;
  muloffset[0] = 0.96f;
  offset[0] = 0;
  shadowMapResolution = 256;
  EnableQueries();
  // Joins the root group only when the world already has one.
  if (world->root) SetGroup(world->root.get(), 0);
  UpdateAABB();
}

int TPointLight::GetClass() { return kClassPointLight; }

Ref<TLink> TPointLight::AddToGroup(TGroup* g) {
  if (!g) ScriptInputError("AddToGroup: the group is Null");
  return g->pointlights->AddFirst(this);
}

Ref<TEntity> TPointLight::Copy(int recursive) {
  RequireWorld("Copy");
  Ref<TPointLight> copy = CreatePointLight(10, nullptr);
  CopyTo(copy.get(), recursive);
  return copy;
}

// ---- Box and culling ------------------------------------------------------------------------

int TPointLight::UpdateAABB() {
  // While RenderShadow moves the light to each face's matrix, posing_ stops those temporary moves
  // from refitting the box or moving the octree node. Restore in RenderShadow clears it again.
  if (posing_) return 0;
  const Vec3f p = WorldPosition();
  AABBf box;
  // For example, a light at (0, 0, 0) with range 10 gets a box from (-10, -10, -10) to (10, 10,
  // 10).
  box.SetCorners(p - Vec3f{range, range, range});
  box.Extend(p + Vec3f{range, range, range});
  box.Update();
  box.radius = range;
  aabb->Set(box);
  InvalidateRecursiveAABB();
  UpdateOctreeNode();
  return 0;
}

int TPointLight::CullsAABB(TAABB* box) {
  if (!box) ScriptInputError("CullsAABB: the box is Null");
  return CullsBox(box->Value());
}

// Returns 1, meaning culled, when the box does not overlap the light's own box; the overlap test
// uses no margin.
int TPointLight::CullsBox(const AABBf& box) { return aabb->Value().IntersectsAABB(box, 0) ? 0 : 1; }

int TPointLight::CullsPoint(TVec3* point, float radius) {
  if (!point) ScriptInputError("CullsPoint: the point is Null");
  return CullsSphere(point->Value(), radius);
}

int TPointLight::CullsSphere(const Vec3f& centre, float radius) {
  // Compares squared distances, which avoids a square root. Example: range 10, radius 2 and a
  // centre 13 away gives 169 > 144, so the sphere is culled.
  const float r = range + radius;
  return (centre - aabb->Value().Center()).LengthSquared() > r * r ? 1 : 0;
}

int TPointLight::QueryVolumeContainsPoint(TVec3* point, float radius) {
  if (!point) ScriptInputError("QueryVolumeContainsPoint: the point is Null");
  const float r = range + radius;
  // The comparison is strict here while CullsSphere uses >. A point exactly range + radius away is
  // therefore neither contained nor culled.
  return (point->Value() - WorldPosition()).LengthSquared() < r * r ? 1 : 0;
}

int TPointLight::DrawQueryGeometry() {
  TSurface* sphere = LightSphereSurface();
  if (!sphere || !RendererStarted) return 0;
  const Vec3f p = WorldPosition();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glTranslatef(p.x, p.y, p.z);
  glScalef(2 * range, 2 * range, 2 * range);
  sphere->Draw();
  glPopMatrix();
  return 0;
}

// ---- Meshes and flags -------------------------------------------------------------------------

int TPointLight::AffectsMesh(TMesh* mesh) {
  if (!mesh) ScriptInputError("AffectsMesh: the mesh is Null");
  // Every mesh counts as affected; the per-face filtering happens later in Refresh and
  // DetermineVisibleObjects.
  return 1;
}

int TPointLight::UpdateVolumes() {
  const Vec3f p = WorldPosition();
  for (int k = 0; k < 6; ++k) {
    // volumes_ is the form VolumeMeets tests. volume gets a TSolid built with the same steps as
    // PointLightVolume.
    volumes_[size_t(k)] = PointLightVolume(k, range, p);
    // The script-visible solid, built the same way.
    Ref<TSolid> s = CreateSolidPyramid(1, 1, 1);
    s->Translate(0, -0.5f, 0);
    s->Scale(2 * range, range, 2 * range);
    const Vec3f turn = PointLightVolumeTurn(k);
    if (turn.x != 0 || turn.y != 0 || turn.z != 0) s->Rotate(turn.x, turn.y, turn.z);
    s->Translate(p.x, p.y, p.z);
    // Grows volume back to six entries after FreeOne has cleared it.
    if (volume.size() < 6) volume.resize(6);
    volume[size_t(k)] = s;
  }
  return 0;
}

void TPointLight::EnsureVolumes() {
  // Rebuilds the volumes only while updatevolumesneeded is non-zero, then clears the flag, so
  // repeated calls cost nothing until it is set again.
  if (updatevolumesneeded == 0) return;
  UpdateVolumes();
  updatevolumesneeded = 0;
}

bool TPointLight::VolumeMeets(int k, const AABBf& box) {
  return k >= 0 && k < 6 && volumes_[size_t(k)].IntersectsAABB(box);
}

int TPointLight::Refresh(TMesh* mesh) {
  // In castshadows, bit 2 covers static casters and raises every flag; bit 1 covers dynamic
  // casters and raises the dynamic flags. A Null mesh marks all faces.
  const int light = castshadows;
  if (!mesh) {
    if (light & 2) drawShadowNeeded |= kPointLightAllFlags;
    if (light & 1) drawShadowNeeded |= kPointLightDynamicFlags;
    return 0;
  }
  if (!mesh->aabb) return 0;
  const int caster = mesh->castshadows;
  const AABBf box = mesh->aabb->Value();
  // A mesh whose box holds the light can reach every face, so its flags are raised without testing
  // the volumes.
  if (box.IntersectsPoint(WorldPosition(), 0)) {
    if ((light & 2) && (caster & 2)) drawShadowNeeded |= kPointLightAllFlags;
    if ((light & 1) && (caster & 1)) drawShadowNeeded |= kPointLightDynamicFlags;
    return 0;
  }
  EnsureVolumes();
  const bool statics = (light & 2) && (caster & 2), dynamics = (light & 1) && (caster & 1);
  if (!statics && !dynamics) return 0;
  for (int k = 0; k < 6; ++k) {
    if (!VolumeMeets(k, box)) continue;
    // A static hit also raises the face's dynamic flag, because the face buffer is rebuilt from
    // the refreshed cache.
    if (statics) drawShadowNeeded |= PointLightVolumeDynamicFlag(k) | PointLightVolumeStaticFlag(k);
    if (dynamics) drawShadowNeeded |= PointLightVolumeDynamicFlag(k);
  }
  return 0;
}

// Entries are set to Null and the arrays keep six entries, so the Face accessors return Null
// instead of indexing out of range.
void TPointLight::DropShadowBuffers() {
  TLight::DropShadowBuffers();
  for (auto* array : {&shadowbuffer, &staticshadowbuffer, &shadowbuffer2})
    for (Ref<TBuffer>& b : *array) b = nullptr;
}

int TPointLight::FreeOne() {
  // Holds a reference so the object stays alive while its buffers are dropped and the base FreeOne
  // runs.
  Ref<TPointLight> keep(this);
  DropShadowBuffers();
  volume.clear();
  return TLight::FreeOne();
}

// ---- Buffers ---------------------------------------------------------------------------------

TBuffer* TPointLight::FaceBuffer(int i) const { return Entry(shadowbuffer, i); }
TBuffer* TPointLight::FaceCacheBuffer(int i) const { return Entry(staticshadowbuffer, i); }
TBuffer* TPointLight::FaceColourBuffer(int i) const { return Entry(shadowbuffer2, i); }

int TPointLight::CreateShadowmap() {
  const int r = shadowMapResolution;
  // A resolution outside the GL limits returns 0 before anything is touched. For example, 256
  // passes when the limits are at least 256.
  if (r < 2 || r > GLMaxTextureSize() || r > GLMaxRenderbufferSize()) return 0;
  for (auto* array : {&shadowbuffer, &staticshadowbuffer, &shadowbuffer2}) array->assign(6, nullptr);
  for (int i = 0; i < 6; ++i) {
    shadowbuffer[size_t(i)] = ShadowBuffer(r, 256);
    // Bit 4 of castshadows adds a static cache per face and bit 8 adds a colour buffer per face.
    // If either of these fails, creation still goes on.
    if (castshadows & 4) staticshadowbuffer[size_t(i)] = ShadowBuffer(r, 256);
    if (castshadows & 8) shadowbuffer2[size_t(i)] = CreateBuffer(r, r, 259);
    // Only a missing depth face buffer aborts. It empties all three arrays, so the light holds
    // either six face buffers or none, and FaceBuffer(0) tells which.
    if (!shadowbuffer[size_t(i)]) {
      for (auto* array : {&shadowbuffer, &staticshadowbuffer, &shadowbuffer2}) array->assign(6, nullptr);
      return 0;
    }
  }
  return 1;
}

// ---- The face passes ---------------------------------------------------------------------------

int TPointLight::ClearBatches() {
  for (const Ref<TSurface>& queued : batchQueue_)
    if (TSurface* s = queued.get(); s && s->batch) s->batch->Clear();
  return 0;
}

int TPointLight::DetermineVisibleObjects(int) {
  EnsureVolumes();
  ClearDrawQueues();
  // currentvolume limits the drawn meshes to those meeting the current face's pyramid. staticmode
  // then picks which kinds of caster are drawn.
  for (const Ref<TMesh>& mesh : AffectedMeshWalk()) {
    if (mesh->castshadows == 0 || mesh->Hidden() || !mesh->aabb) continue;
    const int caster = mesh->castshadows;
    if (!VolumeMeets(currentvolume, mesh->aabb->Value())) continue;
    // A mesh that casts both kinds is drawn when either of its bits matches the pass.
    if (((staticmode & 2) && (caster & 2)) || ((staticmode & 1) && (caster & 1))) mesh->Draw(this, 0);
  }
  return 0;
}

int TPointLight::DrawBegin() {
  RequireWorld("DrawBegin");
  zsort_.Clear();
  sorting_ = true;
  const int r = shadowMapResolution;
  SetViewport(0, 0, r, r);
  CullTick = WrappingIncrement(CullTick);
  UpdateViewport();
  UpdateFrustum();
  const float n = nearRange, t = theta, a = aspect, f = farRange * MulOffset(0);
  glDepthMask(GL_TRUE);
  // The pass writes depth only; DrawZSortObjects opens the colour mask for its own buffer and
  // closes it again.
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glEnable(GL_DEPTH_TEST);
  ClearBuffer();
  // The near-plane half-extent is n * t wide and n * t / a high. For example, n = 0.5, t = 1, a =
  // 1 gives ±0.5 on both axes.
  LoadShadowView(GLFrustumMatrix(-n * t, n * t, -n * t / a, n * t / a, n, f), GL_CCW);
  ProjectionMatrixAt(0)->Set(Matrix());
  DetermineVisibleObjects(staticmode);
  return 0;
}

int TPointLight::DrawMid() {
  RequireWorld("DrawMid");
  world->ShadowsDrawn += 1;
  shadowpass = 1;
  glEnable(GL_POLYGON_OFFSET_FILL);
  // Depth is written with a polygon offset of (1, 1), pushing it away from the light, the usual
  // guard against surfaces shadowing themselves.
  glPolygonOffset(1, 1);
  DrawBatchQueries();
  DrawShadowBatches();
  DrawTerrainShadows();
  DrawZSortObjects();
  glDisable(GL_POLYGON_OFFSET_FILL);
  shadowpass = 0;
  return 0;
}

int TPointLight::DrawZSortObjects() {
  TBuffer* colour = FaceColourBuffer(currentpass);
  TBuffer* face = FaceBuffer(currentpass);
  // Runs only with castshadows bit 8 set and both buffers of this face present.
  if (!(castshadows & 8) || !colour || !face) return 0;
  SetBuffer(colour);
  // The clear mode and clear colour are saved here and restored below, so the white clear of this
  // colour pass does not carry into later passes.
  const int keptMode = clsmode;
  const Vec4f keptColour = ClearColour().Value();
  glDepthMask(GL_TRUE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  ClearColour().Set(Vec4f{1, 1, 1, 1});
  clsmode = 3;
  const int r = shadowMapResolution;
  SetViewport(0, 0, r, r);
  UpdateViewport();
  UpdateFrustum();
  glEnable(GL_DEPTH_TEST);
  ClearBuffer();
  const float n = nearRange, t = theta, a = aspect, f = farRange * MulOffset(0);
  LoadShadowView(GLFrustumMatrix(-n * t, n * t, -n * t / a, n * t / a, n, f), GL_CCW);
  TCamera::DrawZSortObjects();
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  clsmode = keptMode;
  ClearColour().Set(keptColour);
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  // Rebinds the depth face buffer that the rest of the face pass draws into.
  SetBuffer(face);
  return 0;
}

void TPointLight::RenderFace(int pass, TBuffer* face) {
  const PointLightPass& p = kPointLightPasses[pass];
  const int mode = castshadows;
  TBuffer* cache = FaceCacheBuffer(pass);
  // The cached path needs both caster kinds, bit 4 and a cache buffer. Static casters are redrawn
  // into the cache only when the face's static flag is up. Then the cache is copied into the face
  // buffer and dynamic casters are drawn over it.
  if ((mode & 3) == 3 && (mode & 4) && cache) {
    if (drawShadowNeeded & p.staticFlag) {
      clsmode = 1;
      staticmode = 2;
      SetBuffer(cache);
      Render();
      ClearBatches();
    }
    clsmode = 0;
    SetBuffer(face);
    CopyBuffer(cache, face, 1);
    staticmode = 1;
    Render();
  } else {
    // Without a cache, one render draws every enabled kind: mode 1 gives 1, mode 2 gives 2, and
    // mode 3 gives 3.
    staticmode = (mode & 3) == 3 ? 3 : (mode & 2) ? 2 : 1;
    SetBuffer(face);
    Render();
  }
  ClearBatches();
}

int TPointLight::RenderShadow(TCamera* camera) {
  if (!camera) ScriptInputError("RenderShadow: the camera is Null");
  RequireWorld("RenderShadow");
  // Skips the light when the scaled far range does not exceed the near range, which would make an
  // empty frustum.
  if (!Usable() || !(farRange * MulOffset(0) > nearRange) || !RendererStarted) return 0;
  cullrange.fill(farRange);
  if (!FaceBuffer(0)) CreateShadowmap();
  // Without its buffers the light casts nothing this time; the next call tries again.
  if (!FaceBuffer(0)) return 0;

  const Mat4f current = Matrix();
  // Affected meshes are gathered on the first render. After that they are gathered again only when
  // the light has moved more than 0.01 on some axis since the last render.
  if (!lastRenderMatrix) {
    lastRenderMatrix = New<TMat4>(current);
    UpdateAffectedMeshes();
  } else {
    const Vec3f moved = current.Translation() - lastRenderMatrix->Value().Translation();
    if (std::fabs(moved.x) > 0.01f || std::fabs(moved.y) > 0.01f || std::fabs(moved.z) > 0.01f)
      UpdateAffectedMeshes();
  }
  lastRenderMatrix->Set(current);
  FollowViewer(camera);
  projMode = 1;
  // A face whose static flag is up also gets its dynamic flag here, so the loop below visits it.
  drawShadowNeeded = PromoteStaticFlags(drawShadowNeeded);

  posing_ = true;
  // The destructor runs on every exit, including a thrown error. It restores the matrix from
  // before the passes, ends posing, resets projMode and reopens the colour mask.
  struct Restore {
    TPointLight* light;
    Mat4f matrix;
    ~Restore() {
      light->mat->Set(matrix);
      light->posing_ = false;
      light->projMode = 0;
      glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    }
  } restore{this, current};
  for (int pass = 0; pass < 6; ++pass) {
    const PointLightPass& p = kPointLightPasses[pass];
    currentpass = pass;
    // These are set before the skip test, so they always name the last face the loop reached.
    clsmode = 1;
    currentvolume = p.volume;
    if (!(drawShadowNeeded & p.dynamicFlag)) continue;
    TBuffer* face = FaceBuffer(pass);
    if (!face) continue;
    mat->Set(PointLightPassMatrix(pass, current.Translation(), Offset(0)));
    RenderFace(pass, face);
  }
  // Clears static and dynamic flags alike, so the next call draws only the faces raised since
  // then.
  drawShadowNeeded = 0;
  return 0;
}

}  // namespace gh
