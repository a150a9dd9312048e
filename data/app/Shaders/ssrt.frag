// Screen-space ray tracing: rays leave each pixel along its normal bent by the noise
// texture (unit 10) and march through the depth (unit 1); a ray that passes behind
// geometry counts as blocked. Writes the unblocked fraction in rgb, as ssao.frag does.
include "postfilter_depth.glsl"

uniform sampler2D texture1;
uniform sampler2D texture2;
uniform sampler2D texture10;
uniform float aosizereduce;
uniform vec2 buffersize;
varying vec2 texcoord0;

void main() {
  float depth = texture2D(texture1, texcoord0).r;
  if (depth >= 1.0) {
    gl_FragColor = vec4(1.0);
    return;
  }
  vec3 position = CameraSpacePosition(texcoord0, depth);
  vec3 normal = CameraSpaceNormal(texture2D(texture2, texcoord0));
  vec3 noise = texture2D(texture10, texcoord0 * buffersize / 64.0).xyz * 2.0 - 1.0;
  float theta = 1.0 / max(camerazoom, 1e-6);
  float blocked = 0.0;
  for (int r = 0; r < 4; ++r) {
    vec3 bend = normalize(noise.zxy * (float(r) - 1.5) + vec3(0.3, 0.1, -0.2) * float(r));
    vec3 direction = normalize(normal + bend * 0.8);
    for (int s = 1; s <= 6; ++s) {
      vec3 point = position + direction * float(s) * 0.15 * aosizereduce;
      if (point.z <= camerarange.x) break;
      vec2 uv = vec2(point.x / (point.z * theta), point.y * max(bufferaspect, 1e-6) / (point.z * theta)) * 0.5 + 0.5;
      float sceneDistance = LinearDepth(texture2D(texture1, uv).r);
      if (sceneDistance < point.z - 0.02 && point.z - sceneDistance < 1.0) {
        blocked += 1.0;
        break;
      }
    }
  }
  gl_FragColor = vec4(vec3(1.0 - blocked / 4.0 * 0.8), 1.0);
}
