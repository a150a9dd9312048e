// Depth of field: how blurred a pixel is, from its distance. Near blur (the default):
// full in front of dofnearrange.x, none from dofnearrange.y on. Far blur (DOFMODE 1):
// none before doffarrange.x, full from doffarrange.y on. A range whose end is not
// beyond its start changes at once, at the start.
include "postfilter_depth.glsl"

uniform vec2 dofnearrange;
uniform vec2 doffarrange;

float Ramp(float distance, vec2 range) {
  float span = range.y - range.x;
  return span > 0.0 ? clamp((distance - range.x) / span, 0.0, 1.0) : step(range.x, distance);
}

float BlurAmount(float depth) {
  float distance = LinearDepth(depth);
#if DOFMODE == 1
  return Ramp(distance, doffarrange);
#else
  return 1.0 - Ramp(distance, dofnearrange);
#endif
}
