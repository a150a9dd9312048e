/*
 * The light script commands: each Create function checks the parent, makes the light, sets its
 * range and attaches it to the parent. The setters hand their values to the light's own
 * operations. Range and softness changes then call Refresh(nullptr) so every shadow map is drawn
 * again. Shadow quality is a global setting.
 */
#include "render/light_commands.h"

#include <cmath>

#include "foundation/engine_globals.h"
#include "foundation/log.h"
#include "platform/engine_error.h"
#include "render/buffer.h"
#include "render/directional_light.h"
#include "render/point_light.h"
#include "render/spot_light.h"
#include "scene/world.h"

namespace gh {

namespace {

template <class Light>
Ref<Light> MakeLight(TEntity* parent, const char* command) {
  // The parent is checked before the light is made.
  RequireLiveParent(parent, command);
  Ref<Light> light = New<Light>();
  return light;
}

void Attach(TEntity* light, TEntity* parent) {
  if (parent) light->SetParent(parent, 0);
}

}  // namespace

Ref<TPointLight> CreatePointLight(float range, TEntity* parent) {
  Ref<TPointLight> light = MakeLight<TPointLight>(parent, "CreatePointLight");
  light->SetRange(range);
  Attach(light.get(), parent);
  return light;
}

Ref<TSpotLight> CreateSpotLight(float range, TEntity* parent) {
  Ref<TSpotLight> light = MakeLight<TSpotLight>(parent, "CreateSpotLight");
  light->SetRange(range);
  Attach(light.get(), parent);
  return light;
}

Ref<TDirectionalLight> CreateDirectionalLight(TEntity* parent) {
  Ref<TDirectionalLight> light = MakeLight<TDirectionalLight>(parent, "CreateDirectionalLight");
  Attach(light.get(), parent);
  return light;
}

int SetLightRange(TLight* light, float range) {
  light->SetRange(range);
  // Null refreshes everything. It runs even when SetRange refused the range and left the light
  // unchanged.
  light->Refresh(nullptr);
  return 0;
}

int LightRange(TLight* light, float range) { return SetLightRange(light, range); }

float GetLightRange(TLight* light) { return light->range; }

int SetShadowmapSize(TLight* light, int size) { return light->SetShadowmapSize(size); }

int SetShadowOffset(TLight* light, float offset, float muloffset, int index) {
  return light->SetShadowOffset(offset, muloffset, index);
}

int LightConeAngles(TLight* light, float inner, float outer) { return light->SetConeAngles(inner, outer); }

int SetShadowSoftness(TLight* light, float softness) {
  // NaN and infinity fail isfinite. A refused value still returns 0, like a stored one.
  if (!std::isfinite(softness) || softness < 0) {
    AppLog("SetShadowSoftness: a shadow softness must be a finite number of 0 or more.", kLogWarning);
    return 0;
  }
  light->shadowsoftness = softness;
  light->Refresh(nullptr);
  return 0;
}

int SetShadowDistance(TDirectionalLight* light, float distance, int stage) {
  return light->SetShadowDistance(distance, stage);
}

int SetShadowQuality(int quality) {
  // Out-of-range values turn shadows off rather than being clamped: 5 or -1 give 0, while 2 stays
  // 2.
  ShadowQuality = quality >= 1 && quality <= 3 ? quality : 0;
  return 0;
}

int GetShadowQuality() { return ShadowQuality; }

int LightFalloff(TLight* light, int mode) {
  // The mode is stored unchecked. The light pass gives it to GetLightShader to pick the shader
  // variant.
  light->inversesquarefalloff = mode;
  return 0;
}

}  // namespace gh
