// Textured surfaces with a normal map and specular shading, as the vegetation
// billboards draw them: the diffuse texture (texture0, its alpha the coverage) times the
// colour, and the normal from the normal map (texture1), whose x, y and z run along
// tangent, binormal and normal. Fragments under half coverage are dropped, so the
// billboards' empty corners neither hide what lies behind them nor write depth.
include "gbuffer.glsl"

uniform sampler2D texture0;
uniform sampler2D texture1;
uniform float specular;
uniform float gloss;

varying vec3 normal;
varying vec3 tangent;
varying vec3 binormal;
varying vec4 colour;
varying vec2 texcoord0;

void main() {
  vec4 diffuse = texture2D(texture0, texcoord0) * colour;
  if (diffuse.a < 0.5) discard;
  vec3 bump = texture2D(texture1, texcoord0).xyz * 2.0 - 1.0;
  vec3 n = normalize(tangent) * bump.x + normalize(binormal) * bump.y + normalize(normal) * bump.z;
  WriteGBuffer(vec4(diffuse.rgb, 1.0), n, specular, gloss, vec3(0.0));
}
