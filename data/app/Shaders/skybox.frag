// A sky box: from the horizon's colour up to the zenith's, tinted by the renderer's
// background colour; with distance fog, the fog colour covers the sky from the
// horizon up to fogangle.x degrees and fades out by fogangle.y.
include "gbuffer.glsl"

uniform sampler2D texture0;
uniform vec2 fogangle;
uniform vec4 fogcolor;

varying vec3 direction;
varying vec4 colour;

void main() {
  vec3 d = normalize(direction);
  float elevation = degrees(asin(clamp(d.y, -1.0, 1.0)));
  vec3 sky = mix(vec3(0.75, 0.85, 1.0), vec3(0.25, 0.45, 0.85), clamp(elevation / 60.0, 0.0, 1.0));
  sky *= colour.rgb;
  float span = fogangle.y - fogangle.x;
  float fog = span > 0.0 ? 1.0 - clamp((elevation - fogangle.x) / span, 0.0, 1.0) : 1.0 - step(fogangle.x, elevation);
  sky = mix(sky, fogcolor.rgb, fogcolor.a * fog);
  WriteGBuffer(vec4(sky, 1.0), vec3(0.0, 0.0, -1.0), 0.0, 0.0, vec3(0.0));
}
