// TRenderer: its defaults, the setters and the small helpers of the frame.
#include "render/renderer.h"

#include "assets/material.h"
#include "assets/mesh.h"
#include "assets/shader.h"
#include "assets/texture.h"
#include "audio/sound.h"
#include "foundation/engine_globals.h"
#include "math/tplane.h"
#include "math/tvec.h"
#include "platform/engine_error.h"
#include "render/buffer.h"
#include "render/camera.h"
#include "render/draw2d.h"
#include "render/renderer_math.h"
#include "scene/world_commands.h"

namespace gh {

// Each parameter vector exists from construction, which the effects rely on when they read it
// through ->. Fog spans 0 to 1000, near DOF 0 to 10, far DOF 300 to 500, underwater fog 0 to 50.
TRenderer::TRenderer()
    : backgroundcolor(New<TVec4>(Vec4f{0, 0, 0, 0})),
      fogcolor(New<TVec4>(Vec4f{0.5f, 0.5f, 0.5f, 0.5f})),
      fogrange(New<TVec2>(Vec2f{0, 1000})),
      fogangle(New<TVec2>(Vec2f{0, 15})),
      dofnearrange(New<TVec2>(Vec2f{0, 10})),
      doffarrange(New<TVec2>(Vec2f{300, 500})),
      watercolor(New<TVec4>(Vec4f{1, 1, 1, 1})),
      submersionfogcolor(New<TVec4>(Vec4f{0.25f, 0.25f, 0.25f, 1})),
      submersionfogrange(New<TVec2>(Vec2f{0, 50})),
      clipplane_(New<TPlane>()) {}

// A call inside a destructor resolves to this class's Free; the qualification states it.
TRenderer::~TRenderer() { TRenderer::Free(); }

int TRenderer::Free() {
  FreeBuffers();
  // A sky box freed elsewhere is only forgotten, not freed twice.
  if (skybox) {
    if (!skybox->IsFreed()) skybox->Free();
    skybox = nullptr;
  }
  return 0;
}

// ---- Helpers --------------------------------------------------------------------------------

int TRenderer::DrawFlippedImage(TTexture* texture) {
  // Drawn from y = height with a negative height, so the image is mirrored vertically: a 640 x 480
  // buffer gives the rectangle (0, 480, 640, -480). Without a current buffer nothing is drawn.
  TBuffer* b = currentbuffer.get();
  if (!b) return 0;
  const int width = b->Width(), height = b->Height();
  return DrawImage(texture, 0, height, width, -height);
}

int TRenderer::DrawShadowText(const std::string& text, int x, int y) {
  SetColorf(0, 0, 0, 1);
  DrawText(text, x + 1, y + 1);
  // The colour stays white afterwards.
  SetColorf(1, 1, 1, 1);
  DrawText(text, x, y);
  return 0;
}

float TRenderer::Modulate(float a, float b) { return gh::Modulate(a, b); }

// Raises a script error on null; otherwise only the point's y counts.
int TRenderer::PointSubmerged(TVec3* point) {
  if (!point) ScriptInputError("PointSubmerged: the point is Null");
  return PointSubmerged(point->y);
}

// The comparison is strict: a y equal to waterheight is not submerged.
int TRenderer::PointSubmerged(float y) const { return y < waterheight ? 1 : 0; }

// ---- Setters --------------------------------------------------------------------------------

namespace {

// Copies the value, so later changes to the caller's vector do not reach the renderer; on null it
// raises an error naming the setter.
Ref<TVec4> CopyOf(TVec4* v, const char* setter) {
  if (!v) ScriptInputError(std::string(setter) + ": the colour is Null");
  return New<TVec4>(v->Value());
}

}  // namespace

int TRenderer::SetContrast(float value) {
  contrast = value;
  return 0;
}

int TRenderer::SetBrightness(float value) {
  brightness = value;
  return 0;
}

int TRenderer::SetSaturation(float value) {
  saturation = value;
  return 0;
}

int TRenderer::SetHDR(int mode) {
  // Float targets need shader model 4; without it the switch stays off, silently.
  if (!ShaderModel4Supported || mode == hdrenabled) return 0;
  hdrenabled = mode;
  // Format 6 is chosen only the first time; a format set before is kept.
  if (hdrformat == 0) hdrformat = 6;
  // Frees the buffers so the next frame rebuilds the targets for the new mode. The same mode
  // returns earlier without freeing.
  FreeBuffers();
  return 0;
}

int TRenderer::SetWireFrame(int mode) {
  wiremode = mode;
  return 0;
}

int TRenderer::SetCaustics(int mode) {
  causticsenabled = mode;
  return 0;
}

int TRenderer::SetBackgroundMode(int mode) {
  backgroundmode = mode;
  return 0;
}

int TRenderer::SetSkybox(TMaterial* material) {
  skymaterial = material;
  if (skybox && !skybox->IsFreed()) skybox->Paint(material, 1);
  return 0;
}

int TRenderer::SetDistanceFog(int mode) {
  distanceFogEnabled = mode;
  return 0;
}

int TRenderer::SetDistanceFogRange(float nearRange, float farRange) {
  fogrange = New<TVec2>(Vec2f{nearRange, farRange});
  return 0;
}

int TRenderer::SetDistanceFogColor(TVec4* colour) {
  fogcolor = CopyOf(colour, "SetDistanceFogColor");
  return 0;
}

int TRenderer::SetDistanceFogAngle(float a, float b) {
  fogangle = New<TVec2>(Vec2f{a, b});
  return 0;
}

int TRenderer::SetBloom(int mode) {
  // Buffers are freed only on a real change; the next frame builds them again.
  if (mode == bloomEnabled) return 0;
  bloomEnabled = mode;
  FreeBuffers();
  return 0;
}

int TRenderer::SetBackgroundColor(TVec4* colour) {
  // The caller's own vector: changing it later changes the background.
  if (!colour) ScriptInputError("SetBackgroundColor: the colour is Null");
  backgroundcolor = colour;
  if (skybox && !skybox->IsFreed()) skybox->SetColor_(colour, 1);
  return 0;
}

int TRenderer::SetNearDOF(int mode) {
  neardofenabled = mode;
  return 0;
}

int TRenderer::SetFarDOF(int mode) {
  fardofenabled = mode;
  return 0;
}

int TRenderer::SetNearDOFStrength(float strength) {
  neardofstrength = strength;
  return 0;
}

int TRenderer::SetFarDOFStrength(float strength) {
  fardofstrength = strength;
  return 0;
}

int TRenderer::SetNearDOFRange(float a, float b) {
  dofnearrange = New<TVec2>(Vec2f{a, b});
  return 0;
}

int TRenderer::SetFarDOFRange(float a, float b) {
  doffarrange = New<TVec2>(Vec2f{a, b});
  return 0;
}

int TRenderer::SetGodRays(int mode) {
  // Same as bloom: only a change frees and rebuilds the buffers.
  if (mode == godraysenabled) return 0;
  godraysenabled = mode;
  FreeBuffers();
  return 0;
}

int TRenderer::SetSSAO(int mode) {
  ssaoenabled = mode;
  return 0;
}

int TRenderer::SetAntialias(int mode) {
  antialiasenabled = mode;
  return 0;
}

int TRenderer::SetWater(int mode) {
  // Unchanged modes return at once, so the plane and material are not reset.
  if (mode == waterenabled) return 0;
  waterenabled = mode;
  const bool patch = waterpatch && !waterpatch->IsFreed();
  if (mode) {
    if (patch) waterpatch->Show();
    // The plane (0, 1, 0, -h) holds the points with y = h: for h = 5, (x, 5, z) gives 0.
    const float plane[4] = {0, 1, 0, -waterheight};
    SetWorldWaterPlane(plane, 0);
  } else {
    if (patch) waterpatch->Hide();
    // Loaded again when the water returns.
    watermaterial = {};
    SetWorldWaterPlane(nullptr, 0);
  }
  return 0;
}

int TRenderer::SetWaterWaveSpeed(float speed) {
  wavespeed = speed;
  return 0;
}

int TRenderer::SetWaterHeight(float height) {
  waterheight = height;
  // While water is off, only the height is stored; SetWater uses it when the water is switched on.
  if (waterenabled) {
    const float plane[4] = {0, 1, 0, -height};
    SetWorldWaterPlane(plane, 0.04f);
  }
  return 0;
}

int TRenderer::SetWaterColor(TVec4* surface, TVec4* fog) {
  watercolor = CopyOf(surface, "SetWaterColor");
  // A null fog keeps the previous underwater fog colour; the surface colour is required.
  if (fog) submersionfogcolor = New<TVec4>(fog->Value());
  return 0;
}

int TRenderer::SetWaterSoftness(float softness) {
  watersoftness = softness;
  return 0;
}

int TRenderer::SetWaterVisibility(float nearRange, float farRange) {
  submersionfogrange = New<TVec2>(Vec2f{nearRange, farRange});
  return 0;
}

int TRenderer::SetWaterAmplitude(float amplitude) {
  waveamplitude = amplitude;
  return 0;
}

}  // namespace gh
