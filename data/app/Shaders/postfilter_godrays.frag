// God rays: light scattered from the open sky (depth 1) towards the sun's point on the
// screen, sampled along the line from each pixel to that point. The renderer adds the
// result to the image.
uniform sampler2D texture0;
uniform sampler2D texture1;
uniform vec3 lightvector;
uniform vec3 screenlightpos;
uniform vec3 screenlightposn;
uniform vec4 raycolor;
varying vec2 texcoord0;

void main() {
  // The sun behind the camera gives no rays.
  if (screenlightpos.z <= 0.0 || lightvector.z >= 0.0) {
    gl_FragColor = vec4(0.0, 0.0, 0.0, 1.0);
    return;
  }
  vec2 toLight = screenlightpos.xy - texcoord0;
  vec2 stepSize = toLight / 24.0;
  vec2 uv = texcoord0;
  float weight = 1.0, sum = 0.0;
  for (int i = 0; i < 24; ++i) {
    uv += stepSize;
    float open = texture2D(texture1, clamp(uv, 0.0, 1.0)).r >= 1.0 ? 1.0 : 0.0;
    sum += open * weight;
    weight *= 0.94;
  }
  float strength = sum / 12.0 * clamp(-lightvector.z, 0.0, 1.0);
  gl_FragColor = vec4(raycolor.rgb * strength, 1.0);
}
