// A nine-tap Gaussian along one axis, in texels of the buffer drawn into (buffersize,
// the engine's uniform).
uniform vec2 buffersize;

const float kBlurWeights[5] = float[5](0.227027, 0.1945946, 0.1216216, 0.054054, 0.016216);

vec4 Blur(sampler2D image, vec2 uv, vec2 axis) {
  vec2 stepSize = axis / max(buffersize, vec2(1.0));
  vec4 sum = texture2D(image, uv) * kBlurWeights[0];
  for (int i = 1; i < 5; ++i) {
    sum += texture2D(image, uv + stepSize * float(i)) * kBlurWeights[i];
    sum += texture2D(image, uv - stepSize * float(i)) * kBlurWeights[i];
  }
  return sum;
}
