// Bloom, first pass: the bright parts of the lit image, blurred across.
include "blur.glsl"

uniform sampler2D texture0;
varying vec2 texcoord0;

vec3 BrightPart(vec3 c) {
  float luminance = dot(c, vec3(0.299, 0.587, 0.114));
  return c * smoothstep(0.6, 1.0, luminance);
}

void main() {
  vec2 stepSize = vec2(1.0, 0.0) / max(buffersize, vec2(1.0));
  vec3 sum = BrightPart(texture2D(texture0, texcoord0).rgb) * kBlurWeights[0];
  for (int i = 1; i < 5; ++i) {
    sum += BrightPart(texture2D(texture0, texcoord0 + stepSize * float(i)).rgb) * kBlurWeights[i];
    sum += BrightPart(texture2D(texture0, texcoord0 - stepSize * float(i)).rgb) * kBlurWeights[i];
  }
  gl_FragColor = vec4(sum, 1.0);
}
