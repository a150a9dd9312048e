// The water seen from above: the scene below (rendercolor) bent by the waves and
// tinted by the water colour, mixed with the reflection (unit 2) by the angle of view,
// the sun's glint, softened where the water is shallow (depth of the scene against
// the surface, scaled by softness) and fogged as the scene is.
include "water.glsl"

uniform sampler2D texture2;  // the reflection
uniform sampler2D texture5;  // the reflection's depth
uniform float softness;
uniform float saturation;
uniform float contrast;
uniform float brightness;

void main() {
  vec3 normal = WaveNormal();
  vec3 toEye = normalize(cameraposition - worldposition);
  vec2 screen = ScreenPosition();
  vec2 bend = normal.xz * wavescale * 0.004;
  vec3 below = texture2D(texture3, clamp(screen + bend, 0.0, 1.0)).rgb * colour.rgb;
  vec3 reflection = texture2D(texture2, clamp(vec2(screen.x, screen.y) + bend, 0.0, 1.0)).rgb;
  float fresnel = clamp(0.1 + 0.9 * pow(1.0 - max(dot(toEye, normal), 0.0), 4.0), 0.0, 1.0);
  vec3 surface = mix(below, reflection, fresnel) + SunGlint(normal, toEye);

  float grey = dot(surface, vec3(0.299, 0.587, 0.114));
  surface = (mix(vec3(grey), surface, saturation) * brightness - 0.5) * contrast + 0.5;

  float surfaceDistance = LinearDepth(gl_FragCoord.z);
  float sceneDistance = LinearDepth(texture2D(texture4, screen).r);
  float shore = clamp((sceneDistance - surfaceDistance) * softness, 0.0, 1.0);
  surface = mix(texture2D(texture3, screen).rgb, surface, shore);
  surface = mix(surface, fogcolor.rgb, FogAmount(surfaceDistance));
  gl_FragColor = vec4(surface, 1.0);
}
