// The water surface seen from below: the scene behind it bent by the waves, brighter
// towards the sun, in the underwater fog.
include "water.glsl"

void main() {
  vec3 normal = WaveNormal();
  vec3 toEye = normalize(cameraposition - worldposition);
  vec2 screen = ScreenPosition();
  vec3 behind = texture2D(texture3, clamp(screen + normal.xz * wavescale * 0.004, 0.0, 1.0)).rgb;
  vec3 surface = behind * colour.rgb + SunGlint(-normal, toEye) * 0.5;
  surface = mix(surface, fogcolor.rgb, FogAmount(LinearDepth(gl_FragCoord.z)));
  gl_FragColor = vec4(surface, 1.0);
}
