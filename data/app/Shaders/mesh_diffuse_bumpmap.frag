// Textured meshes with a normal map: the diffuse texture (texture0) times the colour,
// and the normal from the normal map (texture1, tangent space), its slope scaled by
// bumpscale.
include "gbuffer.glsl"

uniform sampler2D texture0;
uniform sampler2D texture1;
uniform float bumpscale;
uniform float specular;
uniform float gloss;

varying vec3 normal;
varying vec3 tangent;
varying vec3 binormal;
varying vec4 colour;
varying vec2 texcoord0;

void main() {
  vec3 bump = texture2D(texture1, texcoord0).xyz * 2.0 - 1.0;
  bump.xy *= bumpscale;
  vec3 n = normalize(tangent) * bump.x + normalize(binormal) * bump.y + normalize(normal) * bump.z;
  WriteGBuffer(texture2D(texture0, texcoord0) * colour, n, specular, gloss, vec3(0.0));
}
