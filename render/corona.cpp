/*
 * Implements the corona glow sprite. Draw only queues the corona on the camera, and Render runs
 * later. Update measures the distance to the camera, derives the radius and the distance fade,
 * runs the occlusion query through UpdateVisibility and steps that camera's fade level. Render
 * multiplies these into the alpha of a camera-facing quad. Per-camera fade links live in
 * cameramap_: CameraLink makes them on demand, HideUpdateOne zeroes them, and ForgetCamera and
 * FreeOne drop them. The shader is loaded by the first render and kept in a function static.
 */
#include "render/corona.h"

#include <GL/glew.h>

#include <cmath>

#include "assets/material.h"
#include "assets/shader.h"
#include "assets/shader_commands.h"
#include "foundation/app_time.h"
#include "foundation/engine_globals.h"
#include "foundation/log.h"
#include "math/degrees.h"
#include "math/scalar.h"
#include "platform/message_box.h"
#include "platform/window.h"
#include "render/camera.h"
#include "render/glow_sprite.h"
#include "scene/cull_camera.h"
#include "scene/group.h"
#include "scene/world.h"

namespace gh {

// ---- Formulas ------------------------------------------------------------------------------

float CoronaDistanceFade(float d, float viewDistance1, float viewDistance2) {
  // A non-positive or NaN far distance turns the fade off. Example: distances 75 and 100 with d =
  // 90 give 1 - 15/25 = 0.4.
  if (!(viewDistance2 > 0)) return 1.0f;
  // Equal distances leave no range to fade over: a hard edge instead of 0 / 0.
  if (viewDistance2 == viewDistance1) return d <= viewDistance1 ? 1.0f : 0.0f;
  return Clamp(1.0f - (d - viewDistance1) / (viewDistance2 - viewDistance1), 0.0f, 1.0f);
}

float CoronaRadius(float d, float radius1, float radius2, float viewDistance2) {
  // t is not clamped, so the radius keeps growing in proportion past the far distance. Example:
  // radii 0.5 and 2, far distance 100 and d = 50 give 0.25 + 1 = 1.25.
  const float t = viewDistance2 > 0 ? d / viewDistance2 : 1.0f;
  return radius1 * (1.0f - t) + radius2 * t;
}

float NextCoronaFade(float level, bool visible, float speed) {
  // At speed 1 a level of 0 reaches 1 after 7 renders (0.15 x 7 = 1.05, clamped).
  const float step = kCoronaFadeStep * speed;
  return Clamp(visible ? level + step : level - step, 0.0f, 1.0f);
}

// ---- Construction and bookkeeping ------------------------------------------------------------

TCorona::TCorona() {
  color = New<TVec4>(Vec4f{1, 1, 1, 1});  // read by every draw
  viewDistance1 = 75;
  viewDistance2 = 100;
  isrenderable = 1;
  SetGroup(world->root.get(), 0);
  // Sizes the box from the default radii: 0.5 gives a cube of width 1.
  TCorona::UpdateAABB();
  // Listed once nothing can fail: a constructor that throws (memory running out) leaves
  // no entry behind.
  coronalink = world->coronas->AddFirst(this);
}

TCorona::~TCorona() = default;

int TCorona::GetClass() { return kClassCorona; }

Ref<TLink> TCorona::AddToGroup(TGroup* g) {
  if (!g) ScriptInputError("AddToGroup: the group is Null");
  return g->coronas->AddFirst(this);
}

TCoronaCameraLink* TCorona::CameraLink(CullCamera* camera) {
  auto it = cameramap_.find(camera);
  if (it == cameramap_.end()) {
    // The first use for a camera creates its entry, and later calls return that same link.
    CameraEntry entry{Ref<Object>(camera->CameraEntity()), New<TCoronaCameraLink>()};
    it = cameramap_.emplace(camera, std::move(entry)).first;
  }
  return it->second.link.get();
}

TCoronaCameraLink* TCorona::FindCameraLink(CullCamera* camera) const {
  auto it = cameramap_.find(camera);
  return it == cameramap_.end() ? nullptr : it->second.link.get();
}

void TCorona::ForgetCamera(CullCamera* camera) { cameramap_.erase(camera); }

void ForgetCoronaCamera(TWorld* world, CullCamera* camera) {
  if (!world || !world->coronas) return;
  // Entries of the list that are not coronas fail the DownCast and are skipped.
  for (Object* o : *world->coronas) {
    if (auto* c = DownCast<TCorona>(o)) c->ForgetCamera(camera);
  }
}

int TCorona::FreeOne() {
  // The reference keeps the corona alive while it is unlinked from the world list and while the
  // base FreeOne runs.
  Ref<TEntity> keep(this);
  if (coronalink) {
    coronalink->Remove();
    coronalink = nullptr;
  }
  // Dropping the entries releases the camera references they hold.
  cameramap_.clear();
  return TEntity::FreeOne();
}

int TCorona::HideUpdateOne() {
  // A hidden corona fades in again from 0 for every camera once it is shown.
  for (auto& [camera, entry] : cameramap_) entry.link->a = 0;
  return TEntity::HideUpdateOne();
}

int TCorona::SetRadius(float r1, float r2) {
  if (!std::isfinite(r1) || !std::isfinite(r2)) {
    AppLog("SetRadius: a radius is not a finite number; the corona keeps its radii.", kLogWarning);
    return 0;
  }
  radius1 = r1;
  // Only exactly -1 copies r1; other negative values are stored as given.
  radius2 = r2 == -1.0f ? r1 : r2;
  UpdateAABB();
  return 0;
}

int TCorona::UpdateAABB() {
  // The larger radius bounds the square wherever it can be drawn, because up to the far distance
  // the radius lies between the two.
  const float r = Max(radius1, radius2);
  const Vec3f p = WorldPosition();
  AABBf b;
  b.x0 = p.x - r, b.y0 = p.y - r, b.z0 = p.z - r;
  b.x1 = p.x + r, b.y1 = p.y + r, b.z1 = p.z + r;
  b.cx = p.x, b.cy = p.y, b.cz = p.z;
  b.w = b.h = b.d = 2 * r;
  b.radius = r;
  aabb->Set(b);
  UpdateOctreeNode();
  InvalidateRecursiveAABB();
  return 0;
}

int TCorona::QueryVolumeContainsPoint(TVec3*, float) { return 0; }
int TCorona::EnableQueries() { return 0; }
int TCorona::OcclusionCulled(CullCamera*) { return 0; }

int TCorona::DrawQueryGeometry() {
  // A single point, so visibility is judged at the centre and not over the sprite's area.
  const Vec3f p = WorldPosition();
  glBegin(GL_POINTS);
  glVertex3f(p.x, p.y, p.z);
  glEnd();
  return 0;
}

Ref<TEntity> TCorona::Copy(int recursive) {
  RequireWorld("Copy");
  Ref<TCorona> copy = New<TCorona>();
  CopyTo(copy.get(), recursive);
  return copy;
}

int TCorona::CopyTo(TEntity* target, int recursive) {
  RequireCopyTarget(target, recursive);
  if (auto* c = DownCast<TCorona>(target)) {
    c->radius = radius;
    c->visible = visible;
  }
  return TEntity::CopyTo(target, recursive);
}

// ---- Visibility and fading --------------------------------------------------------------------

int TCorona::UpdateVisibility(CullCamera* camera) {
  if (!camera) ScriptInputError("UpdateVisibility: the camera is Null");
  // The switch is restored on both paths of issue, so a throwing PerformQuery cannot leave culling
  // forced on.
  const int remembered = occlusioncullingenabled;
  visible = 0;
  OcclusionQuery* q = GetQuery(camera, 0);
  if (!q || !q->Available()) q = GetQuery(camera, 1);
  // Coronas are queried even while occlusion culling is off.
  auto issue = [&] {
    occlusioncullingenabled = 1;
    try {
      PerformQuery(camera);
    } catch (...) {
      occlusioncullingenabled = remembered;
      throw;
    }
    occlusioncullingenabled = remembered;
  };
  // With no query yet, a first one is issued and visible stays 0. With a query still unanswered
  // nothing new is issued, and visible stays 0 until an answer arrives.
  if (!q) {
    issue();
  } else if (q->Available()) {
    // One passing sample is enough (entities need more).
    visible = q->GetResult() > 0 ? 1 : 0;
    issue();
  }
  return visible;
}

float TCorona::Update(CullCamera* camera) {
  if (!camera) ScriptInputError("Update: the camera is Null");
  TCoronaCameraLink* link = CameraLink(camera);
  // This one distance drives both the size and the distance fade.
  const float d = WorldPosition().DistanceTo(camera->CameraEntity()->WorldPosition());
  radius = CoronaRadius(d, radius1, radius2, viewDistance2);
  const float f = CoronaDistanceFade(d, viewDistance1, viewDistance2);
  // At or beyond the far view distance no query is issued, so the fade only runs down.
  visible = f > 0 ? UpdateVisibility(camera) : 0;
  link->a = NextCoronaFade(link->a, visible == 1, AppSpeed());
  // Example: fade level 0.6 and distance fade 0.4 give alpha 0.24.
  return link->a * f;
}

TShader* CoronaShader() {
  static Ref<TShader> shader;
  if (!shader) {
    try {
      shader = LoadShader("abstract::corona.vert", "abstract::corona.frag", "", 120);
    } catch (const EngineError&) {
      shader = nullptr;  // the loader said which file; the box below says the rest
    }
    if (!shader) {
      Notify("Failed to load shader.", 1);
      RuntimeError("Failed to load shader.");
    }
  }
  return shader.get();
}

int TCorona::Render(CullCamera* camera) {
  if (!camera) ScriptInputError("Render: the camera is Null");
  if (!world || !GraphicsOpen()) return 0;  // freed while queued
  Ref<TCorona> keep(this);
  const float alpha = Update(camera);
  if (!(alpha > 0)) return 0;
  TShader* shader = CoronaShader();
  SetShader(shader);
  auto* mat = DownCast<TMaterial>(material.get());
  Vec4f mc{1, 1, 1, 1};
  if (mat) {
    mat->Enable();
    // The material's reference colour tints the entity colour; with no material the tint is white.
    if (mat->reference && mat->reference->color) mc = mat->reference->color->Value();
  }
  const Vec4f ec = color->Value();
  // Example: both alphas 1, fade alpha 0.24 and occlusionfade 1 draw at 0.24.
  glColor4f(ec.x * mc.x, ec.y * mc.y, ec.z * mc.z, ec.w * mc.w * alpha * occlusionfade);

  const Vec3f p = WorldPosition();
  const Vec3f delta = camera->CameraEntity()->WorldPosition() - p;
  // Yaw from the horizontal offset and pitch from the height over the horizontal distance turn the
  // quad's plane towards the camera; roll stays 0.
  Mat4f m = Mat4f::FromYawPitchRoll(float(ATan2(-delta.x, delta.z)),
                                    float(ATan2(-delta.y, std::sqrt(delta.x * delta.x + delta.z * delta.z))), 0);
  m.tx = p.x, m.ty = p.y, m.tz = p.z;
  const float r = radius;
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glMultMatrixf(m.data());
  {
    // The same quad is drawn once for each pass that GlowSpriteTargets reports, after selecting
    // that pass.
    GlowSpriteTargets targets(mat);
    for (int pass = 0; pass < targets.Passes(); ++pass) {
      targets.Select(pass);
      glBegin(GL_QUADS);
      glTexCoord2f(0, 0);
      // A square of side 2r, centred on the corona, in the rotated frame's XY plane.
      glVertex3f(-r, -r, 0);
      glTexCoord2f(1, 0);
      glVertex3f(r, -r, 0);
      glTexCoord2f(1, 1);
      glVertex3f(r, r, 0);
      glTexCoord2f(0, 1);
      glVertex3f(-r, r, 0);
      glEnd();
    }
  }
  glPopMatrix();
  // The material is disabled and the shader unset only after the matrix has been popped.
  if (mat) mat->Disable();
  SetShader(nullptr);
  return 0;
}

int TCorona::Draw(CullCamera* camera, int drawkids) {
  if (!camera) ScriptInputError("Draw: the camera is Null");
  // Rendered after the depth-sorted pass, over what the pass has drawn.
  if (auto* c = DownCast<TCamera>(camera->CameraEntity())) c->QueueCorona(this);
  return TEntity::Draw(camera, drawkids);
}

// ---- Commands -----------------------------------------------------------------------------------

Ref<TCorona> CreateCorona(TEntity* parent) {
  RequireLiveParent(parent, "CreateCorona");
  Ref<TCorona> corona = New<TCorona>();
  if (parent) corona->SetParent(parent, 0);
  return corona;
}

int SetCoronaRadius(TCorona* corona, float r1, float r2) {
  if (!corona) ScriptInputError("SetCoronaRadius: the corona is Null");
  return corona->SetRadius(r1, r2);
}

}  // namespace gh
