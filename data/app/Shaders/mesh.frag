// The default mesh shader: the interpolated colour into the G-buffer.
include "gbuffer.glsl"

uniform float specular;
uniform float gloss;

varying vec3 normal;
varying vec4 colour;

void main() {
  WriteGBuffer(colour, normal, specular, gloss, vec3(0.0));
}
