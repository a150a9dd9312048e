// TSpotLight: its box, cone tests and culling volume, the flags its meshes raise, and
// its shadow render (with the static casters' cache).
#include "render/spot_light.h"

#include <GL/glew.h>

#include "assets/mesh.h"
#include "assets/surface.h"
#include "assets/texture.h"
#include "assets/texture_commands.h"
#include "foundation/engine_globals.h"
#include "math/degrees.h"
#include "math/scalar.h"
#include "math/tsolid.h"
#include "platform/gl_caps.h"
#include "render/buffer.h"
#include "render/buffer_commands.h"
#include "render/light_commands.h"
#include "render/light_shaders.h"
#include "render/spot_cone.h"
#include "scene/group.h"
#include "scene/world.h"

namespace gh {

// Sets the spot kind and its defaults, creates one projection matrix and a local box, and joins
// the world's root group when there is one; UpdateAABB then fills both boxes from range and outer
// angle.
TSpotLight::TSpotLight() {
  style = kLightKindSpot;
  muloffset[0] = 1.0f;
  offset[0] = 0.03f;
  shadowMapResolution = 256;
  projectionMatrix.clear();
  projectionMatrix.push_back(New<TMat4>());
  localaabb = New<TAABB>();
  SetClassKey("Spotlight");
  EnableQueries();
  if (world->root) SetGroup(world->root.get(), 0);
  TSpotLight::UpdateAABB();
}

int TSpotLight::GetClass() { return kClassSpotLight; }

Ref<TLink> TSpotLight::AddToGroup(TGroup* g) {
  if (!g) ScriptInputError("AddToGroup: the group is Null");
  // The light is linked at the front of the group's spot light list.
  return g->spotlights->AddFirst(this);
}

Ref<TEntity> TSpotLight::Copy(int recursive) {
  RequireWorld("Copy");
  Ref<TSpotLight> copy = CreateSpotLight(10, nullptr);
  CopyTo(copy.get(), recursive);
  return copy;
}

// A spot light needs its base settings to be usable and its cone angles to pass ConeAnglesUsable.
bool TSpotLight::Usable() const { return TLight::Usable() && ConeAnglesUsable(innerconeangle, outerconeangle); }

// ---- Box, cone and volume -------------------------------------------------------------------

int TSpotLight::UpdateAABB() {
  // While RenderShadow poses the light, its matrix is moved temporarily, so the box and octree
  // node must not follow it.
  if (posing_) return 0;
  const AABBf local = SpotLocalBox(range, outerconeangle);
  if (!localaabb) localaabb = New<TAABB>();
  localaabb->Set(local);
  const Mat4f m = Matrix();
  // The world box is the local box taken through the light's matrix; the recursive box and the
  // octree node are refreshed after it.
  aabb->Set(local.Transformed(&m, nullptr));
  InvalidateRecursiveAABB();
  UpdateOctreeNode();
  return 0;
}

float TSpotLight::VolumeContainsPoint(TVec3* point, float radius) {
  if (!point) ScriptInputError("VolumeContainsPoint: the point is Null");
  // The cone tests work in the light's space, so the world point goes through the inverse matrix
  // first.
  return SpotVolumeContainsPoint(Matrix().Inverse().TimesPoint(point->Value()), radius, range, outerconeangle);
}

int TSpotLight::QueryVolumeContainsPoint(TVec3* point, float radius) {
  if (!point) ScriptInputError("QueryVolumeContainsPoint: the point is Null");
  return SpotQueryVolumeContainsPoint(Matrix().Inverse().TimesPoint(point->Value()), radius, range, outerconeangle);
}

int TSpotLight::AffectsMesh(TMesh* mesh) {
  if (!mesh) ScriptInputError("AffectsMesh: the mesh is Null");
  // A mesh without a box never counts as affected.
  if (!mesh->aabb) return 0;
  const AABBf box = mesh->aabb->Value();
  // The mesh is treated as a sphere, using its box's centre and radius in the looser test.
  return SpotQueryVolumeContainsPoint(Matrix().Inverse().TimesPoint(box.Center()), box.radius, range, outerconeangle);
}

int TSpotLight::DrawQueryGeometry() {
  TSurface* cone = LightConeSurface();
  // Nothing is drawn before the renderer has started or while the cone surface is missing.
  if (!cone || !RendererStarted) return 0;
  const float w = range * float(Tan(outerconeangle));
  const Mat4f m = Matrix();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glMultMatrixf(m.data());
  glScalef(w, w, range * 0.5f);
  cone->Draw();
  glPopMatrix();
  return 0;
}

int TSpotLight::UpdateVolumes() {
  volume_ = SpotVolume(range, outerconeangle, Matrix());
  // The script-visible solid holds the same corners.
  Ref<TSolid> s = CreateSolidPyramid(1, 1, 1);
  // Copies the corners into the script pyramid, up to the smaller of the two vertex counts.
  for (int i = 0; i < volume_.VertexCount() && size_t(i) < s->vertex.size(); ++i) {
    const Vec3f v = volume_.Vertex(i);
    s->SetVertex(i, v.x, v.y, v.z, 0);
  }
  s->Update();
  volume = s;
  return 0;
}

void TSpotLight::EnsureVolume() {
  // The volumes are rebuilt only when flagged, and the flag is cleared afterwards; Refresh and
  // RenderShadow call this before reading volume_.
  if (updatevolumesneeded == 0) return;
  UpdateVolumes();
  updatevolumesneeded = 0;
}

int TSpotLight::CalculateProjectionMatrix() {
  ProjectionMatrixAt(0)->Set(SpotProjectionMatrix(Matrix(), outerconeangle));
  return 0;
}

int TSpotLight::Refresh(TMesh* mesh) {
  if (!mesh) {
    // A null mesh marks both shadow kinds (bits 1 and 2) for redrawing.
    drawShadowNeeded |= 3;
    return 0;
  }
  if (!mesh->aabb) return 0;
  EnsureVolume();
  // Meshes outside the culling volume raise no flag. Inside it, a bit is raised only when both the
  // light and the mesh cast with that bit.
  if (!volume_.IntersectsAABB(mesh->aabb->Value())) return 0;
  if ((castshadows & 2) && (mesh->castshadows & 2)) drawShadowNeeded |= 2;
  if ((castshadows & 1) && (mesh->castshadows & 1)) drawShadowNeeded |= 1;
  return 0;
}

// ---- Shadows ---------------------------------------------------------------------------------

int TSpotLight::CreateShadowmap() {
  const int r = shadowMapResolution;
  // A resolution below 2 or beyond the GL limits returns 0 and leaves the existing buffers as they
  // are.
  if (r < 2 || r > GLMaxTextureSize() || r > GLMaxRenderbufferSize()) return 0;
  shadowmap = nullptr;
  staticshadowbuffer = nullptr;
  if (shadowbuffer2.empty()) shadowbuffer2.resize(1);
  shadowbuffer2[0] = nullptr;
  shadowbuffer = CreateBuffer(r, r, 257);
  // If the main buffer fails, the other buffers stay null as well and 0 is returned, so
  // RenderShadow tries again on a later call.
  if (!shadowbuffer) return 0;
  shadowmap = shadowbuffer->depthbuffer;
  // Only a light that keeps its static casters apart draws into the cache.
  if (castshadows & 4) staticshadowbuffer = CreateBuffer(r, r, 257);
  // Bit 8 adds the colour buffer that DrawZSortObjects draws into.
  if (castshadows & 8) shadowbuffer2[0] = CreateBuffer(r, r, 259);
  return 1;
}

int TSpotLight::DetermineVisibleObjects(int) {
  ClearDrawQueues();
  for (const Ref<TMesh>& mesh : AffectedMeshWalk()) {
    // Non-casters and hidden meshes are skipped. A caster is drawn when one of its bits 1 and 2 is
    // also set in staticmode: staticmode 2 takes only bit-2 casters, and 3 takes both kinds.
    if (mesh->castshadows == 0 || mesh->Hidden()) continue;
    const int caster = mesh->castshadows;
    if (((staticmode & 2) && (caster & 2)) || ((staticmode & 1) && (caster & 1))) mesh->Draw(this, 0);
  }
  return 0;
}

Mat4f TSpotLight::ShadowProjection() const {
  // At the near plane the half-width is near·theta and the half-height is that divided by aspect;
  // the far plane is farRange times MulOffset(0).
  const float n = nearRange, t = theta, a = aspect, f = farRange * MulOffset(0);
  return GLFrustumMatrix(-n * t, n * t, -n * t / a, n * t / a, n, f);
}

int TSpotLight::DrawBegin() {
  RequireWorld("DrawBegin");
  zsort_.Clear();
  sorting_ = true;
  // Each shadow draw advances the cull tick, which wraps instead of overflowing.
  CullTick = WrappingIncrement(CullTick);
  const int r = shadowMapResolution;
  SetViewport(0, 0, r, r);
  UpdateViewport();
  // The cone's width before the frustum is built from it.
  theta = float(Tan(outerconeangle));
  UpdateFrustum();
  // The base GL state leaves depth writes and the depth test off, so both are turned on before the
  // buffer is cleared.
  glDepthMask(GL_TRUE);
  glEnable(GL_DEPTH_TEST);
  ClearBuffer();
  LoadShadowView(ShadowProjection(), GL_CW);
  // Only the casters that match staticmode are queued for this pass.
  DetermineVisibleObjects(staticmode);
  return 0;
}

int TSpotLight::DrawMid() {
  RequireWorld("DrawMid");
  shadowpass = 1;
  // Polygon offset pushes back the depths of all three shadow draws and is turned off afterwards;
  // shadowpass is set to 1 only while they run.
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(1, 1);
  DrawShadowBatches();
  DrawTerrainShadows();
  DrawZSortObjects();
  glDisable(GL_POLYGON_OFFSET_FILL);
  shadowpass = 0;
  return 0;
}

int TSpotLight::DrawZSortObjects() {
  TBuffer* colour = shadowbuffer2.empty() ? nullptr : shadowbuffer2[0].get();
  // The sorted objects are drawn only with bit 8, a colour buffer and a main shadow buffer;
  // otherwise they add nothing to the shadow.
  if (!(castshadows & 8) || !colour || !shadowbuffer) return 0;
  SetBuffer(colour);
  // The clear mode and clear colour are saved, replaced by a white clear with clsmode 3, and
  // restored afterwards, so the light's own settings survive the colour pass.
  const int keptMode = clsmode;
  const Vec4f keptColour = ClearColour().Value();
  const int r = shadowMapResolution;
  SetViewport(0, 0, r, r);
  UpdateViewport();
  UpdateFrustum();
  glDepthMask(GL_TRUE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glEnable(GL_DEPTH_TEST);
  ClearColour().Set(Vec4f{1, 1, 1, 1});
  clsmode = 3;
  ClearBuffer();
  LoadShadowView(ShadowProjection(), GL_CW);
  TCamera::DrawZSortObjects();
  clsmode = keptMode;
  ClearColour().Set(keptColour);
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  // Colour writes go back off and the main shadow buffer becomes current again, the state
  // RenderShadow set before rendering.
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  SetBuffer(shadowbuffer.get());
  return 0;
}

int TSpotLight::RenderShadow(TCamera* camera) {
  if (!camera) ScriptInputError("RenderShadow: the camera is Null");
  RequireWorld("RenderShadow");
  // Nothing is rendered for an unusable light, for a far plane (farRange·MulOffset(0)) that is not
  // beyond the near one, or before the renderer has started.
  if (!Usable() || !(farRange * MulOffset(0) > nearRange) || !RendererStarted) return 0;
  cullrange.fill(farRange);
  if (!shadowmap || !shadowbuffer) CreateShadowmap();
  EnsureVolume();
  completeUpdateNeeded = 0;
  // Without its buffer the light casts nothing this time; the next call tries again.
  if (!shadowbuffer) return 0;

  const Mat4f current = Matrix();
  // Affected meshes are gathered on the first render and again when the position or the i or j
  // axis has changed; only those nine values are compared.
  if (!lastRenderMatrix) {
    lastRenderMatrix = New<TMat4>(current);
    UpdateAffectedMeshes();
  } else {
    const Mat4f last = lastRenderMatrix->Value();
    if (last.tx != current.tx || last.ty != current.ty || last.tz != current.tz || last.ix != current.ix ||
        last.iy != current.iy || last.iz != current.iz || last.jx != current.jx || last.jy != current.jy ||
        last.jz != current.jz)
      UpdateAffectedMeshes();
  }
  lastRenderMatrix->Set(current);
  FollowViewer(camera);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  // Counts every shadow rendered for the world, which is the value the statistics show.
  world->ShadowsDrawn += 1;
  CalculateProjectionMatrix();
  projMode = 1;
  clsmode = 1;

  posing_ = true;
  // Restore runs on every exit from here, including an exception from Render. It empties the draw
  // queues, turns colour writes back on, puts back the unmoved matrix, ends the posing and clears
  // drawShadowNeeded.
  struct Restore {
    TSpotLight* light;
    Mat4f matrix;
    ~Restore() {
      light->ClearDrawQueues();
      light->projMode = 0;
      glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      light->mat->Set(matrix);
      light->posing_ = false;
      light->drawShadowNeeded = 0;
    }
  } restore{this, current};
  // The shadow view starts a little behind the light.
  if (const float o = Offset(0); o != 0) {
    // The view moves back along the light's -Z: with offset 0.5 and an unscaled light at the
    // origin facing +Z, the view sits at (0, 0, -0.5).
    const Vec3f back = current.TimesVector(Vec3f{0, 0, -o});
    Mat4f moved = current;
    moved.tx += back.x, moved.ty += back.y, moved.tz += back.z;
    mat->Set(moved);
  }
  const int mode = castshadows;
  // With both caster bits and the cache bit 4, static casters (bit 2) are rendered into the cache
  // only when flagged. The cache is then copied into the main buffer, which is not cleared
  // (clsmode 0), and the bit-1 casters are drawn on top.
  if ((mode & 3) == 3 && (mode & 4) && staticshadowbuffer) {
    if (drawShadowNeeded & 2) {
      staticmode = 2;
      SetBuffer(staticshadowbuffer.get());
      Render();
    }
    clsmode = 0;
    staticmode = 1;
    SetBuffer(shadowbuffer.get());
    CopyBuffer(staticshadowbuffer.get(), shadowbuffer.get(), 1);
    Render();
  } else {
    // Otherwise a single pass draws everything: both bits give staticmode 3, bit 2 alone gives 2,
    // and anything else gives 1.
    staticmode = (mode & 3) == 3 ? 3 : (mode & 2) ? 2 : 1;
    SetBuffer(shadowbuffer.get());
    Render();
  }
  return 0;
}

}  // namespace gh
