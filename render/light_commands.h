#pragma once
// The light script commands and the hooks the lights answer: the world's shadow quality,
// light volumes and light pass, the camera pass's shadow maps and light guides.
// Omitted arguments arrive as zero values; a Null light is refused by the binding.
#include "platform/object.h"

namespace gh {

class TBuffer;
class TDirectionalLight;
class TEntity;
class TLight;
class TPointLight;
class TSpotLight;
class TWorld;

// New lights in the current world, attached to parent (keeping their local values) when
// it is not Null. A directional light keeps its range of 500.
Ref<TPointLight> CreatePointLight(float range, TEntity* parent);
Ref<TSpotLight> CreateSpotLight(float range, TEntity* parent);
Ref<TDirectionalLight> CreateDirectionalLight(TEntity* parent);

// SetRange, then the shadows are drawn again. LightRange is the same command.
int SetLightRange(TLight* light, float range);
int LightRange(TLight* light, float range);
float GetLightRange(TLight* light);
int SetShadowmapSize(TLight* light, int size);
int SetShadowOffset(TLight* light, float offset, float muloffset, int index);
// The first angle is the inner one.
int LightConeAngles(TLight* light, float inner, float outer);
// A softness that is not finite or below 0 is refused with a warning.
int SetShadowSoftness(TLight* light, float softness);
int SetShadowDistance(TDirectionalLight* light, float distance, int stage);
// 1, 2 or 3; any other value sets 0 (no shadows).
int SetShadowQuality(int quality);
int GetShadowQuality();
int LightFalloff(TLight* light, int mode);

// The deferred light pass of a world: reads the G-buffer into the current buffer.
int RenderWorldLights(TWorld* world, TBuffer* gbuffer);

}  // namespace gh
