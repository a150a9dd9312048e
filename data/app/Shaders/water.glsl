// What both sides of the water surface share: the animated wave normal from the two
// water frames (units 0 and 6) and the scene's distance behind a pixel.
include "postfilter_depth.glsl"

uniform sampler2D texture0;  // the previous water frame
uniform sampler2D texture6;  // the current water frame
uniform sampler2D texture3;  // the lit scene (rendercolor)
uniform sampler2D texture4;  // the scene's depth (renderdepth)
uniform float frameinterpolation;
uniform float wavescale;
uniform vec2 fogrange;
uniform vec4 fogcolor;
uniform vec4 suncolor;
uniform vec3 sunposition;
uniform vec3 cameraposition;
uniform vec2 buffersize;

varying vec3 worldposition;
varying vec4 colour;

vec3 WaveNormal() {
  vec2 uv = worldposition.xz * 0.05;
  vec3 a = texture2D(texture0, uv).xyz, b = texture2D(texture6, uv).xyz;
  vec3 n = mix(a, b, frameinterpolation) * 2.0 - 1.0;
  return normalize(vec3(n.x, n.z, n.y));
}

vec2 ScreenPosition() {
  return gl_FragCoord.xy / max(buffersize, vec2(1.0));
}

float FogAmount(float distance) {
  float span = fogrange.y - fogrange.x;
  return fogcolor.a * (span > 0.0 ? clamp((distance - fogrange.x) / span, 0.0, 1.0) : step(fogrange.x, distance));
}

vec3 SunGlint(vec3 normal, vec3 toEye) {
  vec3 toSun = normalize(sunposition - worldposition);
  vec3 halfway = normalize(toSun + toEye);
  return suncolor.rgb * pow(max(dot(normal, halfway), 0.0), 80.0);
}
