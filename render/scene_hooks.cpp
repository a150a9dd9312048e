/*
 * Connects the scene graph's render hooks to the renderer. New occlusion queries are TQuery
 * objects, a flag binds or unbinds the query shader or the guide shader, and a box is drawn by
 * placing and scaling the shared query box surface. BeginQueryBox sets up the surface once and
 * marks it as begun; until EndQueryBox clears that mark, query box draws only call DrawMid instead
 * of a full Draw.
 */
#include "render/scene_hooks.h"

#include <GL/glew.h>

#include "assets/shader_commands.h"
#include "assets/surface.h"
#include "foundation/engine_globals.h"
#include "render/camera.h"
#include "render/guide_shader.h"
#include "render/query.h"
#include "scene/render_hooks.h"

namespace gh {

namespace {

bool queryBoxBegun = false;

void DrawBoxSurface(const AABBf& box, bool forQuery) {
  TSurface* surface = QueryBoxSurface.get();
  if (!surface) return;  // the start-up stopped before making it
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glTranslatef(box.cx, box.cy, box.cz);
  glScalef(box.x1 - box.x0, box.y1 - box.y0, box.z1 - box.z0);
  // A query outside the camera's query pass has no arrays enabled to draw with.
  if (forQuery && queryBoxBegun) {
    surface->DrawMid();
  } else {
    surface->Draw();
  }
  glPopMatrix();
}

}  // namespace

bool BeginQueryBox() {
  if (!QueryBoxSurface) return false;
  QueryBoxSurface->DrawBegin();
  queryBoxBegun = true;
  return true;
}

void EndQueryBox() {
  // An end without a matching begin does nothing.
  if (!queryBoxBegun) return;
  queryBoxBegun = false;
  if (QueryBoxSurface) QueryBoxSurface->DrawEnd();
}

void InstallRenderSceneHooks() {
  RenderHooks& hooks = SceneRenderHooks();
  hooks.newQuery = []() -> Ref<OcclusionQuery> { return New<TQuery>(); };
  hooks.useQueryShader = [](bool on) { SetShader(on ? QueryShader.get() : nullptr); };
  hooks.drawBoxSurface = DrawBoxSurface;
  hooks.useGuideShader = [](bool on) { SetShader(on ? GuideShader() : nullptr); };
}

}  // namespace gh
