// TDirectionalLight: stage fitting and the cascaded shadow render, three orthographic
// stage views into the quadrants of one depth buffer.
#include "render/directional_light.h"

#include <GL/glew.h>

#include <cmath>

#include "assets/shader_commands.h"
#include "assets/texture.h"
#include "assets/texture_commands.h"
#include "foundation/engine_globals.h"
#include "foundation/log.h"
#include "math/scalar.h"
#include "platform/clock.h"
#include "platform/gl_caps.h"
#include "render/buffer.h"
#include "render/buffer_commands.h"
#include "render/guide_shader.h"
#include "render/light_commands.h"
#include "render/light_shaders.h"
#include "scene/group.h"
#include "scene/world.h"

namespace gh {

namespace {

// Stages outside 0..3, and arrays not yet grown, read as 0; RenderShadow treats that as a stage
// with no extent.
float At(const std::vector<float>& array, int i) {
  return i >= 0 && i < kCascadeStages && size_t(i) < array.size() ? array[size_t(i)] : 0.0f;
}

void Put(std::vector<float>& array, int i, float value) {
  // The first write grows the array to all four stages, with zeros; i must be in 0..3, which
  // callers check.
  if (array.size() < size_t(kCascadeStages)) array.resize(size_t(kCascadeStages), 0.0f);
  array[size_t(i)] = value;
}

void AddTime(float& statistic, int started) { statistic += float(Millisecs() - started); }

}  // namespace

TDirectionalLight::TDirectionalLight() {
  shadowMapResolution = 1024;
  style = kLightKindDirectional;
  SetClassKey("Directionallight");
  projectionMatrix.clear();
  // One matrix per stage, identity until RenderShadow sets stages 0 to 2.
  for (int i = 0; i < kCascadeStages; ++i) projectionMatrix.push_back(New<TMat4>(Mat4f::Identity()));
  // Per-stage depth offsets, by which each stage's view is pulled back along the light's axis.
  offset = {0.31f, 0.4f, 0.7f, 1.5f};
  muloffset = {1, 1, 1, 1};
  viewDistance1 = viewDistance2 = 0;
  // The light stands half of farRange back from each stage centre, which is 250 here.
  farRange = range = 500;
  clsmode = 0;
  useSceneGraph = 0;
  // A stage gathers its casters before its view is loaded (to leave out empty stages).
  queueEmitters_ = true;
  UpdateAABB();
}

int TDirectionalLight::GetClass() { return kClassDirectionalLight; }

Ref<TLink> TDirectionalLight::AddToGroup(TGroup* g) {
  if (!g) ScriptInputError("AddToGroup: the group is Null");
  return g->directionallights->AddFirst(this);
}

Ref<TEntity> TDirectionalLight::Copy(int recursive) {
  RequireWorld("Copy");
  Ref<TDirectionalLight> copy = CreateDirectionalLight(nullptr);
  CopyTo(copy.get(), recursive);
  return copy;
}

int TDirectionalLight::UpdateAABB() {
  // Skipped while RenderShadow moves the light from stage to stage, so those poses leave the box
  // and the octree node alone.
  if (posing_) return 0;
  AABBf box;
  box.SetCorners(WorldPosition());
  box.Update();
  // A point box of radius 0 at the light's position.
  box.radius = 0;
  aabb->Set(box);
  UpdateOctreeNode();
  InvalidateRecursiveAABB();
  return 0;
}

int TDirectionalLight::UpdateAffectedMeshes() { return 0; }

int TDirectionalLight::Culled(CullCamera* camera) {
  if (!camera) ScriptInputError("Culled: the camera is Null");
  return 0;
}

bool TDirectionalLight::DirectionalViewRange(float& r) {
  // Reports stage 2's far distance, the outermost stage that is drawn.
  r = ViewRange(2);
  return true;
}

// ---- Stages ----------------------------------------------------------------------------------

float TDirectionalLight::ViewRange(int s) const { return At(viewrange, s); }
float TDirectionalLight::Area(int s) const { return At(area, s); }
float TDirectionalLight::Center(int s) const { return At(center, s); }

int TDirectionalLight::SetShadowDistance(float distance, int stage) {
  // A stage outside 0..3 is ignored without a warning.
  if (stage < 0 || stage >= kCascadeStages) return 0;
  // A stage of no depth, or of none at all, gives the shadow view no size: its
  // projection would divide by zero or carry NaN into every shadow of the light.
  if (!std::isfinite(distance) || distance <= 0) {
    AppLog("SetShadowDistance: a shadow distance must be a finite number above 0.", kLogWarning);
    return 0;
  }
  Put(viewrange, stage, distance);
  return 0;
}

float TDirectionalLight::GetShadowDistance(int stage) { return ViewRange(stage); }

int TDirectionalLight::Update(TCamera* camera) {
  if (!camera) ScriptInputError("Update: the camera is Null");
  const Vec3f eye = camera->WorldPosition();
  // LODPosition follows the camera's eye and is created on first use.
  if (LODPosition) {
    LODPosition->Set(eye);
  } else {
    LODPosition = Vec3From(eye);
  }
  float vr[kCascadeStages], c[kCascadeStages];
  for (int i = 0; i < kCascadeStages; ++i) vr[i] = ViewRange(i);
  CascadeCenters(vr, c);
  int viewport[4];
  // Viewport entries the camera lacks read as 0.
  for (int i = 0; i < 4; ++i) viewport[i] = size_t(i) < camera->viewport.size() ? camera->viewport[size_t(i)] : 0;
  for (int i = 0; i < kCascadeStages; ++i) {
    Put(center, i, c[i]);
    // Example: a stage 0 far distance of 10 gives centre 5; its area is the distance from (0, 0,
    // 5) to the viewport corner at depth 10.
    const Vec3f corner = CascadeCornerInCamera(camera->projMode, camera->theta, camera->aspect, camera->zoom,
                                               viewport, vr[i]);
    Put(area, i, CascadeArea(corner, c[i]));
  }
  return 0;
}

// ---- Shadows ---------------------------------------------------------------------------------

int TDirectionalLight::CreateShadowmap() {
  const int r = shadowMapResolution;
  // The buffer is 2r square, so r must fit twice in both GL limits; r = 1024 needs limits of at
  // least 2048.
  if (r < 2 || r > GLMaxTextureSize() / 2 || r > GLMaxRenderbufferSize() / 2) return 0;
  shadowmap = nullptr;
  if (shadowbuffer2.empty()) shadowbuffer2.resize(1);
  shadowbuffer2[0] = nullptr;
  // The contents of a new buffer are unknown, so the map does not count as clear until a render
  // clears it.
  mapClear_ = false;
  shadowbuffer = CreateBuffer(2 * r, 2 * r, 257);
  if (!shadowbuffer) return 0;
  shadowmap = shadowbuffer->depthbuffer;
  // Flag 8 adds a colour buffer that DrawZSortObjects renders into.
  if (castshadows & 8) {
    shadowbuffer2[0] = CreateBuffer(2 * r, 2 * r, 259);
    if (shadowbuffer2[0] && shadowbuffer2[0]->colorbuffer[0])
      TextureFilter(shadowbuffer2[0]->colorbuffer[0].get(), 2);
  }
  return 1;
}

Mat4f TDirectionalLight::StageProjection() const {
  const float a = Area(currentCascadeLevel);
  // A square view of side 2 x area, whose far plane is farRange scaled by the stage's MulOffset.
  return GLOrthoMatrix(-a, a, -a, a, nearRange, farRange * MulOffset(currentCascadeLevel));
}

void TDirectionalLight::GatherStage() {
  zsort_.Clear();
  sorting_ = true;
  // A new cull tick separates this stage's visibility walk from the previous stage's.
  CullTick = WrappingIncrement(CullTick);
  UpdateViewport();
  UpdateFrustum();
  DetermineVisibleObjects(0);
}

bool TDirectionalLight::StageHasWork() const {
  if (QueuedBatchCount() > 0 || !emitterQueue_.empty() || zsort_.Count() > 0 || DrawCameraHook) return true;
  if (castTerrainShadows == 1 && TerrainBatchDrawQueue && !TerrainBatchDrawQueue->IsEmpty()) return true;
  // Vegetation is found by its own walk, over the world's terrains.
  return (world->renderelements & 0x8000) != 0 && world->terrains && !world->terrains->IsEmpty();
}

int TDirectionalLight::DrawBegin() {
  RequireWorld("DrawBegin");
  // RenderShadow gathers before Render and sets the flag; any other caller gathers here. Resetting
  // the flag makes the next stage gather anew.
  if (!gathered_) GatherStage();
  gathered_ = false;
  glDepthMask(GL_TRUE);
  glEnable(GL_DEPTH_TEST);
  // Stage 2 is rendered first in RenderShadow, so only stage 2 clears.
  if (currentCascadeLevel == 2) ClearBuffer();
  LoadShadowView(StageProjection(), GL_CW);
  DrawQueuedEmitters();
  if (currentCascadeLevel == 2) SetShader(GuideShader());
  return 0;
}

void TDirectionalLight::DrawQueuedEmitters() {
  if (emitterQueue_.empty()) return;
  const int started = Millisecs();
  // By index: a draw callback may reach the queue.
  for (size_t i = 0; i < emitterQueue_.size(); ++i) {  // NOLINT(modernize-loop-convert)
    // The reference holds each emitter while it draws.
    Ref<TEntity> emitter = emitterQueue_[i];
    if (emitter) emitter->Draw(this, 1);
  }
  emitterQueue_.clear();
  AddTime(world->stats_entitydrawtime, started);
}

int TDirectionalLight::DrawMid() {
  RequireWorld("DrawMid");
  shadowpass = 1;
  glEnable(GL_POLYGON_OFFSET_FILL);
  // The offset pushes caster depths slightly back, which reduces self-shadowing.
  glPolygonOffset(1, 1);
  glEnable(GL_CULL_FACE);
  int started = Millisecs();
  DrawTerrainShadows();
  AddTime(world->stats_terraindrawtime, started);
  started = Millisecs();
  DrawShadowBatches();
  AddTime(world->stats_entitydrawtime, started);
  DrawVegetation();
  DrawZSortObjects();
  if (DrawCameraHook) DrawCameraHook(this, currentCascadeLevel);
  glDisable(GL_POLYGON_OFFSET_FILL);
  shadowpass = 0;
  return 0;
}

int TDirectionalLight::DrawZSortObjects() {
  // Without the flag-8 colour buffer, z-sorted objects cast no shadow here.
  TBuffer* colour = shadowbuffer2.empty() ? nullptr : shadowbuffer2[0].get();
  if (!colour || !shadowbuffer) return 0;
  SetBuffer(colour);
  const int keptMode = clsmode;
  clsmode = 3;
  UpdateViewport();
  UpdateFrustum();
  glDepthMask(GL_TRUE);
  glEnable(GL_DEPTH_TEST);
  ClearColour().Set(Vec4f{1, 1, 1, 1});
  if (currentCascadeLevel == 2) ClearBuffer();
  LoadShadowView(StageProjection(), GL_CW);
  TCamera::DrawZSortObjects();
  // Restores the clear mode, pops the modelview set up for this view, and rebinds the depth buffer
  // for the passes that follow.
  clsmode = keptMode;
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  SetBuffer(shadowbuffer.get());
  return 0;
}

int TDirectionalLight::RenderShadow(TCamera* camera) {
  if (!camera) ScriptInputError("RenderShadow: the camera is Null");
  RequireWorld("RenderShadow");
  const int r = shadowMapResolution;
  if (!Usable() || r < 2 || !RendererStarted) return 0;
  if (!shadowmap || !shadowbuffer) CreateShadowmap();
  // Every cull range is the light's far range.
  cullrange.fill(farRange);
  for (int i = 0; i < kClipPlaneSlots; ++i) SetClipPlane(i, nullptr);
  if (cullposition) {
    cullposition->Set(camera->WorldPosition());
  } else {
    cullposition = Vec3From(camera->WorldPosition());
  }
  Update(camera);
  if (!shadowmap || !shadowbuffer) return 0;
  // A camera whose settings give no stage extent (written by a script) gets no shadows.
  for (int s = 0; s <= 2; ++s)
    if (!(Area(s) > 0) || !std::isfinite(Area(s)) || !std::isfinite(Center(s))) return 0;

  world->ShadowsDrawn += 1;
  clsmode = 3;
  ClearColour().Set(Vec4f{0, 0, 0, 1});
  projMode = 2;

  // The saved matrix is put back by Restore when the render ends.
  const Mat4f saved = Matrix();
  posing_ = true;
  // Restore runs on every exit, a throw included. It restores the matrix, ends posing, zeroes
  // projMode, clears clip planes 6 to 8 and advances cycle.
  struct Restore {
    TDirectionalLight* light;
    Mat4f matrix;
    ~Restore() {
      light->gathered_ = false;
      light->mat->Set(matrix);
      light->posing_ = false;
      light->projMode = 0;
      for (int i = 6; i <= 8; ++i) light->SetClipPlane(i, nullptr);
      light->cycle += 1;
    }
  } restore{this, saved};

  // The stages are posed in the light's own frame without its scale.
  const Mat4f frame = saved.Normalized();
  const Vec3f i = frame.I(), j = frame.J(), k = frame.K();
  const Mat4f camera_matrix = camera->Matrix();
  bool bound = false, clearedNow = false, drawn = false;
  // Stages 2, 1 and 0 in that order, so the clearing stage comes first.
  for (int s : {2, 1, 0}) {
    const float a = Area(s);
    // The light stands half its range back from the stage's centre point.
    Vec3f t = camera_matrix.TimesPoint(Vec3f{0, 0, Center(s)}) - k * (farRange / 2);
    // Snapped so that the world origin lies on the stage's grid of two texels.
    const Vec3f origin{-t.Dot(i), -t.Dot(j), -t.Dot(k)};
    // Example: area 10 and r = 1024 give a step of 20/512 = 0.0390625. An origin x of 1.0 is 25.6
    // steps, which rounds to 26, so the move is 1.0 - 1.015625 = -0.015625.
    const Vec3f move = CascadeSnapMove(origin, CascadeSnapStep(a, r));
    // Moving by the snap move sets the origin's light-space X and Y to whole steps.
    t = t + i * move.x + j * move.y;
    Mat4f pose = frame;
    pose.tx = t.x, pose.ty = t.y, pose.tz = t.z;
    Mat4f projection = pose;
    projection.ix *= 2 * a, projection.iy *= 2 * a, projection.iz *= 2 * a;
    projection.jx *= 2 * a, projection.jy *= 2 * a, projection.jz *= 2 * a;
    ProjectionMatrixAt(s)->Set(projection);
    // The stage's depth offset: the view starts a little behind.
    t = t - k * Offset(s);
    pose.tx = t.x, pose.ty = t.y, pose.tz = t.z;
    mat->Set(pose);
    int quadrant[4];
    // Example: stage 2 gets (0, r, r, r), the bottom-left quadrant.
    CascadeQuadrant(s, r, quadrant);
    SetViewport(quadrant[0], quadrant[1], quadrant[2], quadrant[3]);
    currentCascadeLevel = s;
    SetZoom(2 * a);
    // The stage's casters first: with nothing to draw into a map that is clear, the
    // pass would leave the map as it is.
    GatherStage();
    const bool work = StageHasWork();
    // An empty stage is skipped only when the map is already clear, from an earlier render or from
    // stage 2 in this one; otherwise it renders so that stale depth is cleared.
    if (!work && (mapClear_ || clearedNow)) {
      ClearDrawQueues();
      continue;
    }
    // The shadow buffer is bound once, by the first stage that renders.
    if (!bound) {
      SetBuffer(shadowbuffer.get());
      bound = true;
    }
    // Tells DrawBegin that this stage has already been gathered.
    gathered_ = true;
    Render();
    // After the first rendered stage the clear mode is 0, so later stages keep what is drawn.
    clsmode = 0;
    if (s == 2) clearedNow = true;
    drawn = drawn || work;
  }
  // The map counts as clear only when no stage drew casters and it was clear before or was cleared
  // in this pass.
  mapClear_ = !drawn && (mapClear_ || clearedNow);
  return 0;
}

}  // namespace gh
