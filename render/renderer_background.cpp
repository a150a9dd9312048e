// TRenderer's background and reflection passes: the sky box of the background layer,
// and the water reflection rendered by cameras mirrored in the water plane.
#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "assets/material.h"
#include "assets/mesh.h"
#include "assets/mesh_commands.h"
#include "assets/primitives.h"
#include "assets/shader.h"
#include "assets/shader_commands.h"
#include "foundation/engine_globals.h"
#include "math/tplane.h"
#include "math/tvec.h"
#include "render/buffer.h"
#include "render/buffer_commands.h"
#include "render/camera.h"
#include "render/camera_commands.h"
#include "render/draw2d.h"
#include "render/effect_uniforms.h"
#include "render/framework.h"
#include "render/glow_sprite.h"
#include "render/light_commands.h"
#include "render/renderer.h"
#include "scene/terrain_boundary.h"
#include "scene/world.h"
#include "scene/world_commands.h"

namespace gh {

namespace {

constexpr int kRenderAll = 0xB313;

// The main camera's zoom and ranges on another camera.
void CopyLens(TCamera* to, const TCamera* from) {
  // The mirror cameras take the main camera's zoom and near and far ranges, so their images
  // project like the main view.
  to->SetZoom(from->zoom);
  to->SetViewRange(from->nearRange, from->farRange);
}

// A reflection camera that clears nothing, made in the layer's world when it is
// missing, freed or in another world.
void EnsureCamera(Ref<TCamera>& camera, TLayer* layer) {
  if (!layer) return;
  // A live camera already in the layer's world is kept; otherwise the Ref is reassigned to a new
  // camera.
  if (camera && !camera->IsFreed() && camera->world == layer->world) return;
  // CreateCamera makes the camera in the current world, so the layer's world is made current for
  // the call and the remembered world is restored after it.
  Ref<TWorld> remembered = currentworld;
  layer->SetWorld();
  camera = CreateCamera(nullptr);
  CameraClearMode(camera.get(), 0);
  SetWorld(remembered.get());
}

void ShowCamera(TCamera* camera, bool show) {
  // Null and freed cameras are skipped, so the loops in DrawReflection can pass layers that are
  // missing.
  if (!camera || camera->IsFreed()) return;
  if (show)
    camera->Show();
  else
    camera->Hide();
}

TCamera* LayerCamera(TLayer* layer) { return layer ? layer->camera.get() : nullptr; }

// What clearcolor.frag writes into each target (the colour as the vertex colour clamps
// it, a normal facing the camera, nothing else), cleared target by target instead of
// drawn: the same images without a full-screen pass. Needs per-target clears.
bool ClearTargetsToBackground(TBuffer& buffer, const TVec4& colour) {
  // Returns false when glClearBufferfv (OpenGL 3.0) is unavailable, the target is the back buffer,
  // or it has no framebuffer; the caller then draws the clearcolor shader pass instead.
  if (!GLEW_VERSION_3_0 || &buffer == backbuffer.get() || !buffer.framebuffer) return false;
  auto unit = [](float v) { return std::fmax(0.0f, std::fmin(1.0f, v)); };
  // Each channel is clamped to [0, 1]; for example, colour (1.5, -0.2, 0.3, 1) clears target 0 to
  // (1, 0, 0.3, 1).
  const float first[4] = {unit(colour.x), unit(colour.y), unit(colour.z), unit(colour.w)};
  static const float normal[4] = {0.5f, 0.5f, 0, 1}, nothing[4] = {0, 0, 0, 0};
  // With 3 attachments, target 0 gets the colour, target 1 the normal, and target 2 zeros; a count
  // outside the range is clamped first.
  const int targets = std::clamp(buffer.colorattachments, 0, TBuffer::MAX_COLOR_BUFFERS);
  for (int i = 0; i < targets; ++i) glClearBufferfv(GL_COLOR, i, i == 0 ? first : i == 1 ? normal : nothing);
  return true;
}

}  // namespace

void TRenderer::DrawBackgroundColour(int width, int height) {
  // Mode 0 only clears; any other mode also fills the targets with backgroundcolor.
  if (backgroundmode != 0) {
    ClearBuffer(1);
    // Set before either path, because the shader path reads it as the vertex colour.
    SetColor(backgroundcolor.get());
    if (!currentbuffer || !ClearTargetsToBackground(*currentbuffer, *backgroundcolor)) {
      // Loaded on first use and cached in filter_clearcolor.
      if (!filter_clearcolor)
        filter_clearcolor = LoadShader("abstract::postfilter.vert", "abstract::clearcolor.frag", "", 120);
      SetShader(filter_clearcolor.get());
      DrawRect(0, 0, width, height);
      SetShader(nullptr);
    }
  } else {
    ClearBuffer(1);
  }
  // Resets the draw colour so later draws are not tinted by the background colour.
  SetColorf(1, 1, 1, 1);
}

int TRenderer::DrawBackground(TLayer* main, TLayer* background, int mirrored, TCamera* camera) {
  // Every path returns 0; unusable layers draw nothing.
  if (!main || !background || !main->Usable() || !background->Usable()) return 0;
  ClearBuffer(1);
  background->SetWorld();
  if (!camera) camera = background->camera.get();
  // A freed sky box is dropped here and rebuilt below: made, flipped and painted once, then reused
  // every frame.
  if (skybox && skybox->IsFreed()) skybox = nullptr;
  if (!skybox) {
    skybox = CreateCube(nullptr);
    FlipMesh(skybox.get());
    skybox->Paint(skymaterial.get(), 1);
  }
  skybox->SetColor_(backgroundcolor.get(), 1);
  const TCamera* lens = main->camera.get();
  // For example, a far range of 1000 scales the cube by 500 on each axis.
  const float s = lens->farRange / 2;
  const float scale[3] = {s, s, s};
  skybox->SetScale(scale);
  CopyLens(camera, lens);
  if (skymaterial) {
    if (TShader* shader = skymaterial->GetShader(0)) {
      UniformWriter u(shader);
      // With fog off, the sky shader gets an all-zero fog colour.
      if (distanceFogEnabled) {
        u.Vec2("fogangle", fogangle->x, fogangle->y);
        u.Vec4("fogcolor", fogcolor->x, fogcolor->y, fogcolor->z, fogcolor->w);
      } else {
        u.Vec4("fogcolor", 0, 0, 0, 0);
      }
    }
  }
  // Mirrored, the Y scale is -1 and the pitch is negated, matching the water cameras. Otherwise
  // only the main camera's rotation is copied, with no position, so the sky stays around the
  // background camera.
  if (mirrored) {
    const float flip[3] = {1, -1, 1};
    camera->SetScale(flip);
    const TVec3& r = *lens->rotation;
    const float angles[3] = {-r.x, r.y, r.z};
    camera->SetRotation(angles, 1);
  } else {
    const float unit[3] = {1, 1, 1};
    camera->SetScale(unit);
    camera->SetQuat(lens->Matrix().Rotation(), 1);
  }
  {
    // Everything drawn here counts as background once the depth is cleared below.
    SpritesAsDrawn unlit;
    RenderWorld(kRenderAll);
  }
  ClearBuffer(1);
  // Makes the main world current again for the caller.
  main->SetWorld();
  return 0;
}

int TRenderer::DrawReflection(TLayer* main, TLayer* background, TLayer* transparency) {
  // Both reflection targets must already exist (from MakeReflectionBuffers); without them nothing
  // is drawn.
  if (!main || !main->Usable() || !reflectionbuffer || !reflectionlightbuffer) return 0;
  // Held as a Ref so the caller's buffer can be restored at the end; its size feeds the colour
  // fallback.
  Ref<TBuffer> current = currentbuffer;
  const int width = current ? current->Width() : 0, height = current ? current->Height() : 0;
  EnsureCamera(waterreflectioncamera, main);
  EnsureCamera(waterbackgroundreflectioncamera, background);
  EnsureCamera(watertransparencyreflectioncamera, transparency);
  main->SetWorld();

  const TCamera* lens = main->camera.get();
  TCamera* mirrors[3] = {waterreflectioncamera.get(), background ? waterbackgroundreflectioncamera.get() : nullptr,
                         transparency ? watertransparencyreflectioncamera.get() : nullptr};
  for (TCamera* c : mirrors)
    if (c) CopyLens(c, lens);
  // Layer cameras are hidden and mirror cameras shown, so RenderWorld draws only through the
  // mirrors; the lines after the passes undo this in the same way.
  for (TCamera* c : {LayerCamera(main), LayerCamera(background), LayerCamera(transparency)}) ShowCamera(c, false);
  for (TCamera* c : mirrors) ShowCamera(c, true);

  // The scene's mirror image in the water plane, clipped to what lies above it.
  const TVec3& r = *lens->rotation;
  const TMat4& m = *lens->mat;
  // The height is reflected in the plane: with water at 10 and the camera at 25, the mirror sits
  // at -5.
  const float position[3] = {m.tx, 2 * waterheight - m.ty, m.tz};
  const float flip[3] = {1, -1, 1};
  const float angles[3] = {-r.x, r.y, -r.z};
  // The plane y = waterheight clips away geometry below the water.
  clipplane_->Set(Planef{0, 1, 0, -waterheight});
  // The background mirror is skipped here; DrawBackground sets its scale and rotation itself.
  for (TCamera* c : {mirrors[0], mirrors[2]}) {
    if (!c) continue;
    c->SetPosition(position, 1);
    c->SetScale(flip);
    c->SetRotation(angles, 1);
    c->SetClipPlane(0, clipplane_.get());
  }

  // With no components, only the background is drawn, straight into the light buffer.
  SetBuffer(reflectionrendercomponents != 0 ? reflectionbuffer.get() : reflectionlightbuffer.get());
  if (skymaterial && background)
    DrawBackground(main, background, 1, waterbackgroundreflectioncamera.get());
  else
    DrawBackgroundColour(width, height);

  // Terrain and model detail and shadow quality are lowered for the reflection, then restored in
  // reverse order.
  if (reflectionrendercomponents != 0) {
    TerrainBoundary& terrains = TerrainBoundary::Get();
    terrains.TerrainDetail(1);
    const int previousModelDetail = GetModelDetail();
    ModelDetail(1);
    const int previousShadowQuality = GetShadowQuality();
    SetShadowQuality(reflectionshadowquality);
    RenderWorld(reflectionrendercomponents);
    SetBuffer(reflectionlightbuffer.get());
    // Lights the reflection G-buffer into reflectionlightbuffer.
    FrameLightPass(reflectionbuffer.get());
    // When bit 2 is set, the transparency layer draws into the lit reflection in its own world,
    // then the main world is made current again.
    if ((reflectionrendercomponents & 2) && transparency) {
      transparency->SetWorld();
      RenderWorld(kRenderAll);
      main->SetWorld();
    }
    SetShadowQuality(previousShadowQuality);
    ModelDetail(previousModelDetail);
    terrains.TerrainDetail(0);
  }

  SetBuffer(current.get());
  for (TCamera* c : mirrors) ShowCamera(c, false);
  for (TCamera* c : {LayerCamera(transparency), LayerCamera(main), LayerCamera(background)}) ShowCamera(c, true);
  return 0;
}

}  // namespace gh
