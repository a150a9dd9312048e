// Screen-space ambient occlusion: how much of the hemisphere above each pixel nearby
// geometry hides, from the depth (unit 1), the camera-space normals (unit 2) and a
// noise texture (unit 10) that turns the sample pattern per pixel. Writes the
// unoccluded fraction (1: open) in rgb; the post filter darkens the image by it.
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
  vec2 turn = normalize(texture2D(texture10, texcoord0 * buffersize / 64.0).xy * 2.0 - 1.0 + vec2(1e-4));
  float radius = 24.0 / max(aosizereduce, 1.0);
  float occlusion = 0.0;
  for (int i = 0; i < 8; ++i) {
    float angle = float(i) * 0.7853982;
    vec2 direction = vec2(cos(angle), sin(angle));
    direction = vec2(direction.x * turn.x - direction.y * turn.y, direction.x * turn.y + direction.y * turn.x);
    vec2 uv = texcoord0 + direction * radius * (0.3 + 0.7 * fract(float(i) * 0.618)) / buffersize;
    float sampleDepth = texture2D(texture1, uv).r;
    vec3 other = CameraSpacePosition(uv, sampleDepth);
    vec3 toOther = other - position;
    float distance = length(toOther);
    float facing = max(0.0, dot(normal, toOther / max(distance, 1e-4)) - 0.1);
    occlusion += facing / (1.0 + distance * distance * 0.25);
  }
  gl_FragColor = vec4(vec3(clamp(1.0 - occlusion / 8.0 * 2.0, 0.0, 1.0)), 1.0);
}
