// TRenderer's single full-screen effects: ambient occlusion, the transparency layer,
// depth of field, god rays, edge antialiasing and the underwater wobble. Each draws
// into the buffer current when it is called unless it says otherwise.
#include <GL/glew.h>

#include "assets/shader.h"
#include "assets/shader_commands.h"
#include "assets/texture.h"
#include "assets/texture_loading.h"
#include "foundation/engine_globals.h"
#include "math/tvec.h"
#include "render/buffer.h"
#include "render/buffer_commands.h"
#include "render/camera.h"
#include "render/draw2d.h"
#include "render/effect_uniforms.h"
#include "render/framework.h"
#include "render/renderer.h"
#include "scene/space_transforms.h"
#include "scene/world.h"
#include "scene/world_commands.h"

namespace gh {

namespace {

constexpr int kRenderAll = 0xB313;
// Filter modes for SetFilter: linear for the antialias inputs, nearest for the depth buffer and
// the underwater colour.
constexpr int kLinear = 2, kNearest = 3;
constexpr const char* kPostVertex = "abstract::postfilter.vert";

// Binds only a texture that exists and reports itself valid; otherwise the unit keeps whatever it
// had bound.
void BindIf(TTexture* texture, int unit) {
  if (texture && texture->IsValid()) texture->Bind(unit);
}

// Takes the member slot by reference and loads only while it is empty, so each effect compiles
// once; a failed load leaves the slot empty and the next call tries again.
void LoadOnce(Ref<TShader>& slot, const char* vert, const char* frag, const char* defines = "") {
  if (!slot) slot = LoadShader(vert, frag, defines, 120);
}

}  // namespace

// Mode 0 uses slot 0 with the ssao shader, any other mode slot 1 with ssrt. The G-buffer's depth
// goes to unit 1 first, clamped and nearest-filtered, but a valid depth argument then replaces it
// on the same unit; normals use unit 2, noise unit 10, and the colour is drawn over the whole
// current buffer.
int TRenderer::DrawEffectSSAO(TTexture* color, TTexture* depth, TTexture* normal, int mode) {
  Ref<TShader>& shader = filter_ssao[mode == 0 ? 0 : 1];
  LoadOnce(shader, kPostVertex, mode == 0 ? "abstract::ssao.frag" : "abstract::ssrt.frag");
  if (!texture_noise) texture_noise = LoadTexture("abstract::noise.dds");
  // Looked up at screen positions: never filtered anisotropically.
  if (texture_noise && texture_noise->reference) texture_noise->reference->passtexture = true;
  SetShader(shader.get());
  {
    UniformWriter u(shader.get());
    u.Float("aosizereduce", 2.0f);
  }
  if (gbuffer) {
    if (Ref<TTexture> d = gbuffer->GetDepthBuffer()) {
      d->Clamp(1, 1, 1);
      d->SetFilter(kNearest);
      d->Bind(1);
    }
  }
  BindIf(texture_noise.get(), 10);
  BindIf(depth, 1);
  BindIf(normal, 2);
  DrawFlippedImage(color);
  return 0;
}

// Renders the transparency layer's world through the main layer's camera matrix, zoom and view
// range, so its objects line up with the opaque frame; if either layer is missing or not usable,
// nothing is drawn.
int TRenderer::DrawTransparency(TLayer* transparency, TLayer* main) {
  if (!transparency || !main || !transparency->Usable() || !main->Usable()) return 0;
  // SetWorld on the layer changes the renderer's current world, so the previous one is put back
  // afterwards.
  Ref<TWorld> remembered = currentworld;
  transparency->SetWorld();
  TCamera* camera = transparency->camera.get();
  const TCamera* lens = main->camera.get();
  camera->SetMatrix(lens->mat.get());
  camera->SetZoom(lens->zoom);
  camera->SetViewRange(lens->nearRange, lens->farRange);
  RenderWorld(kRenderAll);
  SetWorld(remembered.get());
  return 0;
}

// Separable blur: colour through blurx into blurbuffer[0], that through blury into blurbuffer[1],
// then blended over the caller's buffer with alpha strength. Nothing happens unless both blur
// buffers exist. The near and far variants have separate shader slots, since the far one compiles
// with DOFMODE 1 and gets a zero near range.
void TRenderer::DrawBlurredLayer(TTexture* color, TTexture* depth, Ref<TShader>& blurx, Ref<TShader>& blury, bool far,
                                 float strength) {
  if (!blurbuffer[0] || !blurbuffer[1]) return;
  // The caller's buffer is restored before the last draw, so the blurred result lands there.
  Ref<TBuffer> remembered = currentbuffer;
  const char* defines = far ? "#define DOFMODE 1\n" : "";
  LoadOnce(blurx, kPostVertex, "abstract::dofblurx.frag", defines);
  LoadOnce(blury, kPostVertex, "abstract::dofblury.frag", defines);
  // Both passes weigh the blur by the pixel's distance.
  for (TShader* pass : {blurx.get(), blury.get()}) {
    UniformWriter u(pass);
    if (far)
      u.Vec2("dofnearrange", 0, 0);
    else
      u.Vec2("dofnearrange", dofnearrange->x, dofnearrange->y);
    u.Vec2("doffarrange", doffarrange->x, doffarrange->y);
  }
  SetBuffer(blurbuffer[0].get());
  SetShader(blurx.get());
  BindIf(depth, 1);
  DrawFlippedImage(color);
  SetBuffer(blurbuffer[1].get());
  SetShader(blury.get());
  // The second pass reads the first pass's output, not the original colour.
  DrawFlippedImage(blurbuffer[0]->GetColorBuffer(0).get());
  SetBuffer(remembered.get());
  SetShader(nullptr);
  SetBlend(1);
  // The colour stays set afterwards: text drawn next without a colour of its own takes it.
  SetColorf(1, 1, 1, strength);
  DrawFlippedImage(blurbuffer[1]->GetColorBuffer(0).get());
  SetBlend(0);
}

// Strength comes from neardofstrength (SetNearDOFStrength), the range from dofnearrange.
int TRenderer::DrawEffectNearDOF(TTexture* color, TTexture* depth, TCamera*) {
  DrawBlurredLayer(color, depth, filter_neardofblurx, filter_neardofblury, false, neardofstrength);
  return 0;
}

// Strength comes from fardofstrength; the far pass ignores the near range.
int TRenderer::DrawEffectFarDOF(TTexture* color, TTexture* depth, TCamera*) {
  DrawBlurredLayer(color, depth, filter_fardofblurx, filter_fardofblury, true, fardofstrength);
  return 0;
}

// Draws the rays into blurbuffer[0], then blends them over the caller's buffer with blend mode 2.
// Returns 0 without drawing if there is no blur buffer, no usable layer, or no light that is still
// alive.
int TRenderer::DrawEffectGodRays(TTexture* color, TTexture* depth, TTexture*, TLayer* layer, TEntity* light) {
  if (!blurbuffer[0] || !layer || !layer->Usable() || !light || light->IsFreed()) return 0;
  Ref<TBuffer> remembered = currentbuffer;
  SetBuffer(blurbuffer[0].get());
  LoadOnce(filter_godrays, kPostVertex, "abstract::postfilter_godrays.frag");
  SetShader(filter_godrays.get());
  TCamera* camera = layer->camera.get();
  // The light's +Z axis expressed in the camera's space and normalized.
  const Vec3f toward = TFormVector(Vec3f{0, 0, 1}, light, camera).Normalized();
  const Vec3f forward = TFormVector(Vec3f{0, 0, 1}, light, nullptr);
  // A point one unit from the camera opposite the light's forward direction, which is the
  // direction the light comes from.
  const Vec3f p = camera->WorldPosition() - forward;
  const Vec3f s = camera->FromWorld(p);
  const float bw = float(blurbuffer[0]->Width()), bh = float(blurbuffer[0]->Height());
  // Divided by the blur buffer's size, with y flipped: a projection of (320, 60) in a 640 x 480
  // buffer gives (0.5, 0.875).
  const Vec3f screen{s.x / bw, 1 - s.y / bh, s.z};
  const Vec3f screenn = screen.Normalized();
  const Vec4f c = light->ColorValue();
  {
    UniformWriter u(filter_godrays.get());
    u.Vec3("lightvector", toward.x, toward.y, toward.z);
    u.Vec3("screenlightpos", screen.x, screen.y, screen.z);
    u.Vec3("screenlightposn", screenn.x, screenn.y, screenn.z);
    // The light's rgb is scaled by 0.3 and its alpha kept: (1, 0.5, 0, 1) gives (0.3, 0.15, 0, 1).
    u.Vec4("raycolor", 0.3f * c.x, 0.3f * c.y, 0.3f * c.z, c.w);
  }
  BindIf(depth, 1);
  DrawFlippedImage(color);
  SetShader(nullptr);
  SetBuffer(remembered.get());
  SetBlend(2);
  DrawFlippedImage(blurbuffer[0]->GetColorBuffer(0).get());
  SetBlend(0);
  return 0;
}

// Covers the current buffer with the edge shader. Colour and normal are switched to linear
// filtering, and that stays on the textures, before binding to units 1 and 2; depth goes to unit
// 3. Nothing is drawn without a current buffer.
int TRenderer::DrawEffectAntialias(TTexture* color, TTexture* depth, TTexture* normal, TCamera*) {
  LoadOnce(filter_antialias, "abstract::edge_antialiasing.vert", "abstract::edge_antialiasing.frag");
  SetShader(filter_antialias.get());
  if (color) {
    color->SetFilter(kLinear);
    BindIf(color, 1);
  }
  if (normal) {
    normal->SetFilter(kLinear);
    BindIf(normal, 2);
  }
  BindIf(depth, 3);
  if (TBuffer* b = currentbuffer.get()) DrawRect(0, 0, b->Width(), b->Height());
  return 0;
}

// The fog colour and range come from SetWaterColor's fog and SetWaterVisibility; the wobble map is
// loaded once and bound to unit 7, depth to unit 1.
int TRenderer::DrawEffectUnderwater(TTexture* color, TTexture* depth) {
  LoadOnce(filter_underwater, kPostVertex, "abstract::postfilter_distancefog_wobble.frag");
  if (!texture_wobble) texture_wobble = LoadTexture("abstract::wobbledot3.dds");
  SetShader(filter_underwater.get());
  BindIf(depth, 1);
  BindIf(texture_wobble.get(), 7);
  {
    UniformWriter u(filter_underwater.get());
    u.Vec4("fogcolor", submersionfogcolor->x, submersionfogcolor->y, submersionfogcolor->z, submersionfogcolor->w);
    u.Vec2("fogrange", submersionfogrange->x, submersionfogrange->y);
  }
  if (color) color->SetFilter(kNearest);
  DrawFlippedImage(color);
  if (color) color->SetFilter(kNearest);
  return 0;
}

}  // namespace gh
