// TRenderer::Draw: one whole frame of the framework's three layers into the buffer
// current at the call, in the order of its steps below.
#include <GL/glew.h>

#include <exception>

#include "assets/mesh.h"
#include "assets/shader.h"
#include "assets/shader_commands.h"
#include "assets/texture.h"
#include "assets/texture_loading.h"
#include "foundation/app_time.h"
#include "foundation/engine_globals.h"
#include "foundation/global_variables.h"
#include "math/tvec.h"
#include "platform/clock.h"
#include "platform/engine_error.h"
#include "render/buffer.h"
#include "render/buffer_commands.h"
#include "render/camera.h"
#include "render/draw2d.h"
#include "render/effect_uniforms.h"
#include "render/framework.h"
#include "render/light_commands.h"
#include "render/renderer.h"
#include "render/renderer_math.h"
#include "scene/entity.h"
#include "scene/space_transforms.h"
#include "scene/world.h"
#include "scene/world_commands.h"

namespace gh {

namespace {

constexpr int kRenderAll = 0xB313;
constexpr int kLinear = 2, kNearest = 3;
// CopyBuffer masks.
constexpr int kCopyDepth = 1, kCopyColour0 = 2, kCopyEverything = 31;

Ref<TTexture> Colour(const Ref<TBuffer>& b, int index) { return b ? b->GetColorBuffer(index) : nullptr; }
Ref<TTexture> Depth(const Ref<TBuffer>& b) { return b ? b->GetDepthBuffer() : nullptr; }

// Binds the texture on the unit, or nothing there when it is missing.
void BindOrClear(TTexture* texture, int unit) {
  if (texture && texture->IsValid()) {
    texture->Bind(unit);
    return;
  }
  glActiveTexture(GL_TEXTURE0 + GLenum(unit));
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
}

// The sun: the first directional light of the world's lights that is not hidden.
TEntity* FindSun(TWorld* world) {
  if (!world || !world->lights) return nullptr;
  for (Object* o : *world->lights) {
    auto* light = DownCast<TEntity>(o);
    if (light && !light->IsFreed() && light->GetClass() == kClassDirectionalLight && light->Hidden() == 0)
      return light;
  }
  return nullptr;
}

// A plane of one entity's space in another's, as TFormPlane carries it (the normal as a
// direction, d = -(n . o + d) with o the image of the origin); Null stands for world
// space. Written into four floats.
void CarryPlane(const Vec3f& normal, float d, TEntity* from, TEntity* to, float* out) {
  const Vec3f o = TFormPoint(Vec3f{}, from, to);
  const Vec3f n = TFormVector(normal, from, to);
  out[0] = n.x, out[1] = n.y, out[2] = n.z;
  out[3] = -(n.Dot(o) + d);
}

// The switches a frame overrides, given back to the script's values when it ends,
// however it ends.
class SavedSwitches {
public:
  explicit SavedSwitches(TRenderer& r)
      : r_(r),
        fardof_(r.fardofenabled),
        farrange_(r.doffarrange->Value()),
        godrays_(r.godraysenabled),
        bloom_(r.bloomEnabled) {}
  ~SavedSwitches() {
    r_.fardofenabled = fardof_;
    r_.doffarrange->Set(farrange_);
    r_.godraysenabled = godrays_;
    r_.bloomEnabled = bloom_;
  }
  int GodRays() const { return godrays_; }

private:
  TRenderer& r_;
  int fardof_;
  Vec2f farrange_;
  int godrays_, bloom_;
};

// A frame that an error leaves (a shader the frame needs cannot be had, a hook's
// damage) is skipped: the output is the current buffer again with no program bound, as
// after a whole frame, and what it had drawn into the renderer's own buffers is
// overwritten by the next frame.
class FrameExit {
public:
  explicit FrameExit(TBuffer* output) : output_(output), errors_(std::uncaught_exceptions()) {}
  ~FrameExit() {
    if (std::uncaught_exceptions() == errors_) return;
    try {
      WireFrame(0);
      SetShader(nullptr);
      SetBuffer(output_.get());
    } catch (const EngineError&) {
    }
  }
  FrameExit(const FrameExit&) = delete;
  FrameExit& operator=(const FrameExit&) = delete;

private:
  Ref<TBuffer> output_;
  int errors_;
};

}  // namespace

void FrameLightPass(TBuffer* source) {
  if (currentworld) RenderWorldLights(currentworld.get(), source);
}

bool TRenderer::FarDOFVisible(TCamera* camera) const {
  return fardofenabled && doffarrange->x < camera->farRange && fardofstrength > 0;
}

bool TRenderer::NearDOFVisible() const { return neardofenabled && dofnearrange->y > 0 && neardofstrength > 0; }

bool TRenderer::PostFilterPassesThrough() const {
  return !distanceFogEnabled && !bloomEnabled && !ssaoenabled && !causticsenabled && !hdrenabled && contrast == 1 &&
         saturation == 1 && brightness == 1;
}

void TRenderer::DrawBloom() {
  if (!blurbuffer[0] || !blurbuffer[1]) return;
  if (!filter_bloomblurx)
    filter_bloomblurx = LoadShader("abstract::postfilter.vert", "abstract::bloomblurx.frag", "", 120);
  if (!filter_bloomblury)
    filter_bloomblury = LoadShader("abstract::postfilter.vert", "abstract::bloomblury.frag", "", 120);
  Ref<TTexture> lit = Colour(lightbuffer, 0);
  if (lit) {
    lit->Clamp(1, 1, 1);
    lit->SetFilter(kLinear);
  }
  SetBuffer(blurbuffer[0].get());
  SetShader(filter_bloomblurx.get());
  DrawFlippedImage(lit.get());
  SetBuffer(blurbuffer[1].get());
  SetShader(filter_bloomblury.get());
  DrawFlippedImage(Colour(blurbuffer[0], 0).get());
  SetShader(nullptr);
  BindOrClear(Colour(blurbuffer[1], 0).get(), 3);
}

void TRenderer::BindCaustics(TShader* post, TCamera* camera, TEntity* sun) {
  float axes[16];
  CarryPlane(Vec3f{0.5f, 0, 0}, 0, sun, camera, axes);
  CarryPlane(Vec3f{0, 0.5f, 0}, 0, sun, camera, axes + 4);
  CarryPlane(Vec3f{0, -0.25f, 0}, -waterheight / 4, nullptr, camera, axes + 8);
  const Vec3f facing = TFormVector(Vec3f{0, 0, 1}, sun, camera);
  axes[12] = facing.x, axes[13] = facing.y, axes[14] = facing.z, axes[15] = 0;

  // One new frame at most per frame, so the loop streams in over its first cycle.
  const AnimationStep step = CausticsStep(AppTime(), wavespeed);
  Ref<TTexture>& current = causticstexture[size_t(step.frame)];
  if (!current) current = LoadTexture(CausticsFrameFile(step.frame));
  const Vec4f c = sun->ColorValue();
  {
    UniformWriter u(post);
    u.Vec4Array("causticsmappingaxes", axes, 4);
    u.Float("causticsframeinterpolation", step.interpolation);
    u.Vec4("causticscolor", c.x, c.y, c.z, c.w);
  }
  BindOrClear(current.get(), 7);
  BindOrClear(causticstexture[size_t(step.previous)].get(), 5);
}

void TRenderer::DrawPostFilter(TShader* post, TCamera* camera) {
  SetBuffer(postbuffer[0].get());
  SetShader(post);
  {
    UniformWriter u(post);
    // The passes read depth with the main camera's lens.
    u.Vec2("camerarange", camera->nearRange, camera->farRange);
    u.Float("camerazoom", camera->zoom);
    if (ssaoenabled != 0 && ssaostrength > 0) u.Float("ssaostrength", ssaostrength);
    if (distanceFogEnabled) {
      u.Vec4("fogcolor", fogcolor->x, fogcolor->y, fogcolor->z, fogcolor->w);
      u.Vec2("fogrange", fogrange->x, fogrange->y);
    }
  }
  BindOrClear(Depth(gbuffer).get(), 1);
  BindOrClear(Colour(gbuffer, 1).get(), 2);
  DrawFlippedImage(Colour(lightbuffer, 0).get());
  SetShader(nullptr);
}

void TRenderer::ComposePostChain(TLayer* main, TCamera* camera, TEntity* sun, TBuffer* output, bool submerged) {
  int finals = (antialiasenabled ? 1 : 0) + (submerged ? 1 : 0);
  int target = 1;
  Ref<TTexture> depth = Depth(transparencybuffer);
  CopyBuffer(transparencybuffer.get(), postbuffer[0].get(), kCopyColour0);
  if (finals == 0) {
    CopyBuffer(transparencybuffer.get(), output, kCopyColour0);
    SetBuffer(output);
  } else {
    SetBuffer(postbuffer[0].get());
  }
  // Depth of field and god rays add onto the current buffer; antialiasing and the
  // underwater pass read one post buffer and write the other or the output, the last
  // of them always the output.
  if (FarDOFVisible(camera)) DrawEffectFarDOF(Colour(postbuffer[size_t(1 - target)], 0).get(), depth.get(), camera);
  if (NearDOFVisible()) DrawEffectNearDOF(Colour(postbuffer[size_t(1 - target)], 0).get(), depth.get(), camera);
  if (godraysenabled && sun)
    DrawEffectGodRays(Colour(postbuffer[size_t(1 - target)], 0).get(), depth.get(), Colour(gbuffer, 3).get(), main,
                      sun);
  if (antialiasenabled) {
    TBuffer* into = finals == 1 ? output : postbuffer[size_t(target)].get();
    SetBuffer(into);
    CopyBuffer(postbuffer[size_t(1 - target)].get(), into, kCopyEverything);
    DrawEffectAntialias(Colour(postbuffer[size_t(1 - target)], 0).get(), depth.get(), Colour(gbuffer, 1).get(),
                        camera);
    target = 1 - target;
    --finals;
  }
  if (submerged) {
    SetBuffer(finals == 1 ? output : postbuffer[size_t(target)].get());
    DrawEffectUnderwater(Colour(postbuffer[size_t(1 - target)], 0).get(), depth.get());
  }
}

void TRenderer::AdaptIris(bool rebuilt) {
  if (hdrbuffer.empty()) return;
  // Each copy scales down to the next level; the last level keeps the exposure.
  const size_t last = hdrbuffer.size() - 1;
  for (size_t i = 0; i < last; ++i)
    CopyBuffer(i == 0 ? lightbuffer.get() : hdrbuffer[i - 1].get(), hdrbuffer[i].get(), kCopyColour0);
  TBuffer* source = last == 0 ? lightbuffer.get() : hdrbuffer[last - 1].get();
  Ref<TBuffer> output = currentbuffer;
  SetBuffer(hdrbuffer[last].get());
  if (!filter_irisadjustmentblend)
    filter_irisadjustmentblend = LoadShader("abstract::postfilter.vert", "abstract::irisadjustmentblend.frag", "",
                                            120);
  SetShader(filter_irisadjustmentblend.get());
  if (rebuilt) {
    SetBlend(0);
    SetColorf(1, 1, 1, 1);
  } else {
    SetBlend(1);
    SetColorf(1, 1, 1, IRISADJUSTMENTSPEED * AppSpeed());
  }
  DrawFlippedImage(source ? source->GetColorBuffer(0).get() : nullptr);
  SetShader(nullptr);
  SetBlend(0);
  SetColorf(1, 1, 1, 1);
  SetBuffer(output.get());
}

int TRenderer::Draw(TLayer* main, TLayer* background, TLayer* transparency) {
  if (!main || !main->Usable() || !currentbuffer) return 0;
  // Scripts (model hooks) run inside the renders and may drop any of these.
  Ref<TRenderer> keepRenderer(this);
  Ref<TLayer> keepMain(main), keepBackground(background), keepTransparency(transparency);
  Ref<TCamera> camera = main->camera;

  // 1. The output, the sun, the switches the frame overrides.
  Ref<TBuffer> output = currentbuffer;
  FrameExit leaving(output.get());
  Ref<TEntity> sun = FindSun(main->world.get());
  causticsenabled = waterenabled && sun ? 1 : 0;
  const int w = output->Width(), h = output->Height();
  SavedSwitches saved(*this);
  if (!sun) godraysenabled = 0;
  SetBlend(0);

  // 2. Buffers of the output's size.
  bool rebuilt = false;
  if (gbuffer && (gbuffer->Width() != w || gbuffer->Height() != h)) FreeBuffers();
  if (!gbuffer) {
    InitBuffers();
    rebuilt = true;
  }
  if (!gbuffer) return 0;

  // 3, 4. Under water: the view into the depth, no bloom, no god rays.
  const bool submerged = waterenabled && PointSubmerged(camera->mat->ty);
  if (submerged) {
    fardofenabled = 1;
    doffarrange->Set(Vec2f{0, 10});
    godraysenabled = 0;
    bloomEnabled = 0;
    main->SetWorld();
    PlaceBackdrop(camera.get());
  } else if (waterbackdrop && !waterbackdrop->IsFreed()) {
    waterbackdrop->Hide();
  }

  // 5, 6.
  UpdateSound(camera.get());
  if (bloomEnabled || neardofenabled || fardofenabled || saved.GodRays() || ssaoenabled) MakeBlurBuffers(w, h);

  // 7, 8. The background into the G-buffer.
  SetBuffer(gbuffer.get());
  if (skymaterial && background)
    DrawBackground(main, background, 0, nullptr);
  else
    DrawBackgroundColour(w, h);

  // 9. The main world's geometry.
  main->SetWorld();
  WireFrame(wiremode);
  const int started = Millisecs();
  RenderWorld(kRenderAll);
  rendertime = Millisecs() - started;
  WireFrame(0);

  // 10. The deferred light pass.
  SetBuffer(lightbuffer.get());
  FrameLightPass(gbuffer.get());

  // The full-screen passes read depth through the main camera.
  CurrentCamera = camera;

  // 11 - 15. The post filter's inputs.
  Ref<TShader> post = ChoosePostFilter();
  {
    UniformWriter u(post.get());
    u.Float("saturation", saturation);
    u.Float("brightness", brightness);
    u.Float("contrast", contrast);
  }
  if (bloomEnabled) DrawBloom();
  if (hdrenabled && !hdrbuffer.empty()) BindOrClear(Colour(hdrbuffer.back(), 0).get(), 4);
  if (ssaoenabled != 0 && ssaostrength > 0 && postbuffer[1]) {
    SetBuffer(postbuffer[1].get());
    if (Ref<TTexture> c = Colour(gbuffer, 0)) c->SetFilter(kLinear);
    DrawEffectSSAO(Colour(lightbuffer, 0).get(), Depth(gbuffer).get(), Colour(gbuffer, 1).get(),
                   ssaoenabled == 1 ? 0 : 1);
    Ref<TTexture> occlusion = Colour(postbuffer[1], 0);
    if (occlusion) occlusion->SetFilter(kLinear);
    BindOrClear(occlusion.get(), 11);
  }
  if (causticsenabled && sun) BindCaustics(post.get(), camera.get(), sun.get());

  // 16, 17. The post filter, and the lit scene for material shaders.
  scene_ = lightbuffer;
  if (!PostFilterPassesThrough()) {
    DrawPostFilter(post.get(), camera.get());
    scene_ = postbuffer[0];
  }
  SetGlobalObject("rendercolor", scene_->GetColorBuffer(0).get());
  SetGlobalObject("renderdepth", Depth(lightbuffer).get());

  // 18. Water.
  if (waterenabled) PrepareWater(main, background, transparency, camera.get(), sun.get(), submerged);

  // 19 - 21. The transparency layer over the scene, against its depth.
  const bool needsPost = submerged || antialiasenabled || saved.GodRays() || FarDOFVisible(camera.get()) ||
                         NearDOFVisible();
  if (needsPost) {
    CopyBuffer(scene_.get(), transparencybuffer.get(), kCopyColour0);
    SetBuffer(transparencybuffer.get());
  } else {
    // Into the window both in one pass, else as two copies.
    if (output != backbuffer || !CopyIntoBackBuffer(scene_->GetColorBuffer(0).get(), Depth(gbuffer).get())) {
      CopyBuffer(scene_.get(), output.get(), kCopyColour0);
      CopyBuffer(gbuffer.get(), output.get(), kCopyDepth);
    }
    SetBuffer(output.get());
  }
  Ref<TTexture> scene = scene_->GetColorBuffer(0), normals = Colour(gbuffer, 1);
  if (scene) scene->SetFilter(kLinear);
  if (normals) normals->SetFilter(kLinear);
  if (transparency) DrawTransparency(transparency, main);
  if (scene) scene->SetFilter(kNearest);
  if (normals) normals->SetFilter(kNearest);

  // 22. The post chain.
  if (needsPost) {
    CurrentCamera = camera;
    ComposePostChain(main, camera.get(), sun.get(), output.get(), submerged);
  }

  // 23 - 25.
  SetBuffer(output.get());
  SetShader(nullptr);
  if (hdrenabled) AdaptIris(rebuilt);
  return 0;
}

}  // namespace gh
