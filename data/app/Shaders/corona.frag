// Coronas: a round glow, brightest at the centre and gone at the rim. The colour is
// multiplied by the alpha (the corona's fade) so that the fade shows with or without a
// blending material. In an additive material the draw sends this first output alone to
// the G-buffer's glow (and, where nothing was drawn, to its colour 0).
include "gbuffer.glsl"

varying vec2 uv;
varying vec4 colour;

void main() {
  float d = length(uv * 2.0 - 1.0);
  if (d >= 1.0) discard;
  float glow = (1.0 - d) * (1.0 - d);
  float a = colour.a * glow;
  if (a <= 0.0) discard;
  WriteGBuffer(vec4(colour.rgb * a, a), vec3(0.0, 0.0, 1.0), 0.0, 0.0, vec3(0.0));
}
