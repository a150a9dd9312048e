// Particles: a round spot, soft at its rim, in the vertex colour; the colour is
// multiplied by the alpha (the fade) so that the fade shows with or without blending. In
// an additive material the draw sends this first output alone to the G-buffer's glow
// (and, where nothing was drawn, to its colour 0).
include "gbuffer.glsl"

varying vec4 colour;
varying vec2 corner;

void main() {
  float d = dot(corner, corner);
  if (d >= 1.0) discard;
  float a = colour.a * (1.0 - d * d);
  if (a <= 0.0) discard;
  WriteGBuffer(vec4(colour.rgb * a, a), vec3(0.0, 0.0, 1.0), 0.0, 0.0, vec3(0.0));
}
