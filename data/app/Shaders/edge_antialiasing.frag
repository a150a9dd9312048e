// Edge antialiasing: where the depth (unit 3) or the normal (unit 2) jumps between
// neighbours, the colour (unit 1) is mixed with its neighbours; flat areas keep theirs.
include "postfilter_depth.glsl"

uniform sampler2D texture1;
uniform sampler2D texture2;
uniform sampler2D texture3;
uniform vec2 buffersize;

void main() {
  vec2 size = max(buffersize, vec2(1.0));
  vec2 uv = gl_FragCoord.xy / size;
  vec2 dx = vec2(1.0 / size.x, 0.0), dy = vec2(0.0, 1.0 / size.y);
  vec2 offsets[4];
  offsets[0] = dx;
  offsets[1] = -dx;
  offsets[2] = dy;
  offsets[3] = -dy;
  vec3 normal = texture2D(texture2, uv).xyz;
  float distance = LinearDepth(texture2D(texture3, uv).r);
  float edge = 0.0;
  vec3 around = vec3(0.0);
  for (int i = 0; i < 4; ++i) {
    vec2 p = uv + offsets[i];
    around += texture2D(texture1, p).rgb;
    float otherDistance = LinearDepth(texture2D(texture3, p).r);
    float depthJump = abs(otherDistance - distance) / max(distance, 1e-3);
    float normalJump = 1.0 - dot(texture2D(texture2, p).xyz * 2.0 - 1.0, normal * 2.0 - 1.0);
    edge = max(edge, max(step(0.05, depthJump), step(0.2, normalJump)));
  }
  vec4 colour = texture2D(texture1, uv);
  gl_FragColor = vec4(mix(colour.rgb, (colour.rgb + around) / 5.0, edge), colour.a);
}
