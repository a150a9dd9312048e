// Under water: the image (unit 0) wavers by the wobble map (unit 7) and fades into the
// water's fog colour with distance (depth on unit 1, fogrange and fogcolor).
include "postfilter_depth.glsl"

uniform sampler2D texture0;
uniform sampler2D texture1;
uniform sampler2D texture7;
uniform vec4 fogcolor;
uniform vec2 fogrange;
uniform float apptime;
varying vec2 texcoord0;

void main() {
  float t = apptime * 0.0004;
  vec2 wobble = texture2D(texture7, texcoord0 * 2.0 + vec2(t, t * 0.7)).rg * 2.0 - 1.0;
  vec2 uv = clamp(texcoord0 + wobble * 0.004, 0.0, 1.0);
  vec4 colour = texture2D(texture0, uv);
  float distance = LinearDepth(texture2D(texture1, uv).r);
  float span = fogrange.y - fogrange.x;
  float amount = span > 0.0 ? clamp((distance - fogrange.x) / span, 0.0, 1.0) : step(fogrange.x, distance);
  gl_FragColor = vec4(mix(colour.rgb, fogcolor.rgb, fogcolor.a * amount), colour.a);
}
