#pragma once
// The 36 framework commands (Lua globals). Each acts on CurrentFramework and its
// renderer (render/framework.h); every one but CreateFramework returns 0. With no
// current framework, or one without a renderer or layers, a command does nothing;
// FreeFramework of Null does nothing.
#include "platform/object.h"

namespace gh {

class TFramework;
class TMaterial;
class TVec4;

// TFramework::Create: the new framework, or Null.
Ref<TFramework> CreateFramework();
int FreeFramework(TFramework* framework);
int RenderFramework();
int UpdateFramework();
// Resets the current framework; the argument is not read.
int ResetFramework(TFramework* framework = nullptr);
int SetStats(int mode);
int SetZoom(float zoom);
// The renderer's setters of the same names.
int SetBackgroundColor(TVec4* colour);
int SetBackgroundMode(int mode);
int SetSkybox(TMaterial* material);
int SetDistanceFog(int mode);
int SetDistanceFogColor(TVec4* colour);
int SetDistanceFogAngle(float a, float b);
int SetDistanceFogRange(float nearRange, float farRange);
int SetNearDOF(int mode);
int SetFarDOF(int mode);
int SetNearDOFStrength(float strength);
int SetFarDOFStrength(float strength);
int SetNearDOFRange(float a, float b);
int SetFarDOFRange(float a, float b);
int SetBloom(int mode);
int SetContrast(float value);
int SetSaturation(float value);
int SetBrightness(float value);
int SetHDR(int mode);
int SetGodRays(int mode);
int SetSSAO(int mode);
int SetAntialias(int mode);
int SetWater(int mode);
int SetWaterWaveSpeed(float speed);
int SetWaterHeight(float height);
int SetWaterColor(TVec4* surface, TVec4* fog);
int SetWaterSoftness(float softness);
int SetWaterVisibility(float nearRange, float farRange);
// The element mask of the water reflection's render (0: no reflection render).
int SetReflectionElements(int elements);
int SetWaterAmplitude(float amplitude);

}  // namespace gh
