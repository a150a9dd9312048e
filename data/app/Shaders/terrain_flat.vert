// The terrain's colour map: one quad over the whole buffer (texture coordinates (0, 0)
// at its bottom-left corner), colour-map texel (x, y) at sample (x, y) of the terrain.
uniform sampler2D texture15;
uniform vec3 terrainscale;
uniform float terrainsize;

varying vec2 terrainsample;
varying vec3 worldposition;

void main() {
  float R = floor(terrainsize / terrainscale.x + 0.5);
  terrainsample = gl_MultiTexCoord0.xy * R - 0.5;
  float h = texture2DLod(texture15, gl_MultiTexCoord0.xy, 0.0).r;
  worldposition = vec3(terrainsample.x * terrainscale.x - 0.5 * terrainsize, h * terrainscale.y,
                       terrainsample.y * terrainscale.z - 0.5 * R * terrainscale.z);
  gl_Position = ftransform();
}
