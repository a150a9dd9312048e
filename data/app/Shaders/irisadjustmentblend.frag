// HDR iris adaptation: the mean brightness of the level drawn (unit 0), written with
// the drawing colour's alpha, which blends it over the exposure of earlier frames.
uniform sampler2D texture0;

void main() {
  vec3 sum = vec3(0.0);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) sum += texture2D(texture0, (vec2(x, y) + 0.5) / 4.0).rgb;
  gl_FragColor = vec4(sum / 16.0, gl_Color.a);
}
