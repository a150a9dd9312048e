/*
 * Forwards the framework commands to CurrentFramework or to its renderer, and each does nothing
 * when there is none. The commands that update, render, reset, zoom or free copy a reference to
 * the framework first, so it outlives the call even if the global is cleared during it. The
 * renderer setters all go through OnRenderer, which holds the renderer the same way and returns
 * the setter's own result, or 0 when there is no renderer.
 */
#include "render/framework_commands.h"

#include "render/framework.h"
#include "render/renderer.h"

namespace gh {

namespace {

// Null when there is no current framework or when it has no renderer.
TRenderer* CurrentRenderer() { return CurrentFramework ? CurrentFramework->renderer.get() : nullptr; }

// Runs a renderer setter on the current framework's renderer, if there is one.
template <class... Params, class... Args>
int OnRenderer(int (TRenderer::*setter)(Params...), Args... args) {
  Ref<TRenderer> r = CurrentRenderer();
  // The setter is called through the member pointer, and the arguments, pointers included, are
  // passed on unchecked.
  return r ? (r.get()->*setter)(args...) : 0;
}

}  // namespace

Ref<TFramework> CreateFramework() { return TFramework::Create(); }

int FreeFramework(TFramework* framework) {
  if (framework) {
    // Free clears CurrentFramework, which may hold the last reference; this copy keeps the
    // framework alive until Free returns.
    Ref<TFramework> keep(framework);
    framework->Free();
  }
  return 0;
}

int RenderFramework() {
  if (Ref<TFramework> f = CurrentFramework) f->Render();
  return 0;
}

int UpdateFramework() {
  if (Ref<TFramework> f = CurrentFramework) f->Update();
  return 0;
}

// Always resets the current framework, whatever is passed.
int ResetFramework(TFramework*) {
  if (Ref<TFramework> f = CurrentFramework) f->Reset();
  return 0;
}

int SetStats(int mode) {
  // Only an int is stored, so no reference is held.
  if (CurrentFramework) CurrentFramework->SetStats(mode);
  return 0;
}

int SetZoom(float zoom) {
  if (Ref<TFramework> f = CurrentFramework) f->SetZoom(zoom);
  return 0;
}

// Each line names the renderer's setter of the same name. Params are deduced from the setter's
// signature and Args from the wrapper's parameters, and the arguments are converted at the call.
int SetBackgroundColor(TVec4* colour) { return OnRenderer(&TRenderer::SetBackgroundColor, colour); }
int SetBackgroundMode(int mode) { return OnRenderer(&TRenderer::SetBackgroundMode, mode); }
int SetSkybox(TMaterial* material) { return OnRenderer(&TRenderer::SetSkybox, material); }
int SetDistanceFog(int mode) { return OnRenderer(&TRenderer::SetDistanceFog, mode); }
int SetDistanceFogColor(TVec4* colour) { return OnRenderer(&TRenderer::SetDistanceFogColor, colour); }
int SetDistanceFogAngle(float a, float b) { return OnRenderer(&TRenderer::SetDistanceFogAngle, a, b); }
int SetDistanceFogRange(float n, float f) { return OnRenderer(&TRenderer::SetDistanceFogRange, n, f); }
int SetNearDOF(int mode) { return OnRenderer(&TRenderer::SetNearDOF, mode); }
int SetFarDOF(int mode) { return OnRenderer(&TRenderer::SetFarDOF, mode); }
int SetNearDOFStrength(float s) { return OnRenderer(&TRenderer::SetNearDOFStrength, s); }
int SetFarDOFStrength(float s) { return OnRenderer(&TRenderer::SetFarDOFStrength, s); }
int SetNearDOFRange(float a, float b) { return OnRenderer(&TRenderer::SetNearDOFRange, a, b); }
int SetFarDOFRange(float a, float b) { return OnRenderer(&TRenderer::SetFarDOFRange, a, b); }
int SetBloom(int mode) { return OnRenderer(&TRenderer::SetBloom, mode); }
int SetContrast(float value) { return OnRenderer(&TRenderer::SetContrast, value); }
int SetSaturation(float value) { return OnRenderer(&TRenderer::SetSaturation, value); }
int SetBrightness(float value) { return OnRenderer(&TRenderer::SetBrightness, value); }
int SetHDR(int mode) { return OnRenderer(&TRenderer::SetHDR, mode); }
int SetGodRays(int mode) { return OnRenderer(&TRenderer::SetGodRays, mode); }
int SetSSAO(int mode) { return OnRenderer(&TRenderer::SetSSAO, mode); }
int SetAntialias(int mode) { return OnRenderer(&TRenderer::SetAntialias, mode); }
int SetWater(int mode) { return OnRenderer(&TRenderer::SetWater, mode); }
int SetWaterWaveSpeed(float speed) { return OnRenderer(&TRenderer::SetWaterWaveSpeed, speed); }
int SetWaterHeight(float height) { return OnRenderer(&TRenderer::SetWaterHeight, height); }
int SetWaterColor(TVec4* surface, TVec4* fog) { return OnRenderer(&TRenderer::SetWaterColor, surface, fog); }
int SetWaterSoftness(float softness) { return OnRenderer(&TRenderer::SetWaterSoftness, softness); }
int SetWaterVisibility(float n, float f) { return OnRenderer(&TRenderer::SetWaterVisibility, n, f); }
int SetWaterAmplitude(float amplitude) { return OnRenderer(&TRenderer::SetWaterAmplitude, amplitude); }

int SetReflectionElements(int elements) {
  // Written straight into the renderer's field rather than through a setter.
  if (TRenderer* r = CurrentRenderer()) r->reflectionrendercomponents = elements;
  return 0;
}

}  // namespace gh
