// The terrain in shadow maps while tiles are hidden: hidden tiles cast no shadow.
uniform sampler2D texture11;  // tile visibility, texel (x, y) = sample (x, y), 0 hidden
uniform vec3 terrainscale;
uniform float terrainsize;

varying vec2 terrainsample;

void main() {
  float R = floor(terrainsize / terrainscale.x + 0.5);
  if (texture2D(texture11, (floor(terrainsample + 0.5) + 0.5) / R).r < 0.5) discard;
  gl_FragColor = vec4(1.0);
}
