// Edge antialiasing: where the depth (unit 3) or the normal (unit 2) jumps from a pixel
// to its right or upper neighbour, the colour (unit 1) is mixed with the four
// neighbours'; flat areas keep theirs, read once.
include "postfilter_depth.glsl"

uniform sampler2D texture1;
uniform sampler2D texture2;
uniform sampler2D texture3;
uniform vec2 buffersize;

bool Jumps(vec2 uv, vec2 other, float distance, vec3 normal) {
  float otherDistance = LinearDepth(texture2D(texture3, other).r);
  float depthJump = abs(otherDistance - distance) / max(distance, 1e-3);
  float normalJump = 1.0 - dot(texture2D(texture2, other).xyz * 2.0 - 1.0, normal * 2.0 - 1.0);
  return depthJump > 0.05 || normalJump > 0.2;
}

void main() {
  vec2 size = max(buffersize, vec2(1.0));
  vec2 uv = gl_FragCoord.xy / size;
  vec2 dx = vec2(1.0 / size.x, 0.0), dy = vec2(0.0, 1.0 / size.y);
  vec4 colour = texture2D(texture1, uv);
  float distance = LinearDepth(texture2D(texture3, uv).r);
  vec3 normal = texture2D(texture2, uv).xyz;
  if (Jumps(uv, uv + dx, distance, normal) || Jumps(uv, uv + dy, distance, normal)) {
    vec3 around = texture2D(texture1, uv + dx).rgb + texture2D(texture1, uv - dx).rgb +
                  texture2D(texture1, uv + dy).rgb + texture2D(texture1, uv - dy).rgb;
    colour.rgb = (colour.rgb + around) / 5.0;
  }
  gl_FragColor = colour;
}
