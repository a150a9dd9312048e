/*
 * Forwards each question of the scene layer to the renderer's functions and globals, downcasting
 * the scene's entity and object pointers to cameras and buffers. Camera calls check the downcast
 * and answer false or do nothing when the entity is not a TCamera, while RenderLights raises a
 * script input error for anything that is not a buffer. The buffer-size and camera-value answers
 * read the current buffer and current camera, so what they return depends on what the frame has
 * made current.
 */
#include "render/render_answers.h"

#include "assets/shader_commands.h"
#include "foundation/engine_globals.h"
#include "platform/engine_error.h"
#include "render/buffer.h"
#include "render/camera.h"
#include "render/draw2d.h"
#include "render/emitter.h"
#include "render/guide_shader.h"
#include "render/light.h"
#include "render/light_commands.h"
#include "render/query.h"
#include "render/renderer_startup.h"

namespace gh {

int RenderAnswers::StartRenderer() { return InitRender(); }
void RenderAnswers::InitQuerySurfaces() { TLight::InitQuerySurfaces(); }
void RenderAnswers::UpdateEmitters() { gh::UpdateEmitters(); }

// Only a camera that is not a light's, has a non-zero projMode and is not hidden renders.
bool RenderAnswers::CameraRenders(TEntity* camera) {
  auto* c = DownCast<TCamera>(camera);
  return c && c->islight == 0 && c->projMode != 0 && c->Hidden() == 0;
}

void RenderAnswers::RenderCamera(TEntity* camera) {
  if (auto* c = DownCast<TCamera>(camera)) c->Render();
}

// Writes nothing and answers false when no buffer is current or either side is zero or negative,
// so the caller's values stay as they were.
bool RenderAnswers::CurrentBufferSize(int* width, int* height) {
  TBuffer* b = currentbuffer.get();
  if (!b || b->Width() <= 0 || b->Height() <= 0) return false;
  *width = b->Width();
  *height = b->Height();
  return true;
}

// Copies the camera matrix element by element: elements 12 to 14 give the position, and mat3 takes
// the first three of each group of four at offsets 0, 4 and 8, so mat3[5] is e[6]. The inverse
// uses the cached glInverseMatrix when there is one, else computes it; the model-view-projection
// falls back to a default Mat4f.
bool RenderAnswers::CurrentCameraValues(ShaderCameraValues* v) {
  TCamera* c = CurrentCamera.get();
  if (!c) return false;
  v->range[0] = c->nearRange;
  v->range[1] = c->farRange;
  v->zoom = c->zoom;
  const Mat4f m = c->Matrix();
  const float* e = m.data();
  v->position[0] = e[12], v->position[1] = e[13], v->position[2] = e[14];
  const int rows[3] = {0, 4, 8};
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k) v->mat3[r * 3 + k] = e[rows[r] + k];
  for (int i = 0; i < 16; ++i) v->mat4[i] = e[i];
  const Mat4f inverse = c->glInverseMatrix ? c->glInverseMatrix->Value() : m.Inverse();
  const Mat4f mvp = c->modelviewprojectionmatrix ? c->modelviewprojectionmatrix->Value() : Mat4f{};
  for (int i = 0; i < 16; ++i) {
    v->inverseMat4[i] = inverse.data()[i];
    v->modelViewProjection[i] = mvp.data()[i];
  }
  return true;
}

int RenderAnswers::ShadowQuality() { return GetShadowQuality(); }

// A nil or non-buffer argument raises here; the world goes through as given.
int RenderAnswers::RenderLights(TWorld* world, Object* buffer) {
  auto* gbuffer = DownCast<TBuffer>(buffer);
  if (!gbuffer) ScriptInputError("RenderLights: argument 1 is nil or not a TBuffer.");
  return RenderWorldLights(world, gbuffer);
}

// The TQuery constructor raises "Query is still active." if one is counting when this is called.
Ref<OcclusionQuery> RenderAnswers::NewQuery() { return New<TQuery>(); }
// Off clears the shader to none rather than restoring the one set before.
void RenderAnswers::UseQueryShader(bool on) { SetShader(on ? QueryShader.get() : nullptr); }
void RenderAnswers::DrawBoxSurface(const AABBf& box, bool forQuery) { DrawQueryBox(box, forQuery); }
void RenderAnswers::UseGuideShader(bool on) { SetShader(on ? GuideShader() : nullptr); }

int RenderAnswers::DrawImage(TTexture* texture, int x, int y, int width, int height) {
  return gh::DrawImage(texture, x, y, width, height);
}

bool RenderAnswers::CameraToWorld(TEntity* camera, const Vec3f& point, Vec3f& world) {
  auto* c = DownCast<TCamera>(camera);
  if (!c) return false;
  world = c->ToWorld(point);
  return true;
}

}  // namespace gh
