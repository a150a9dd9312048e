// Textured meshes: the diffuse texture (texture0) times the colour into the G-buffer.
include "gbuffer.glsl"

uniform sampler2D texture0;
uniform float specular;
uniform float gloss;

varying vec3 normal;
varying vec4 colour;
varying vec2 texcoord0;

void main() {
  WriteGBuffer(texture2D(texture0, texcoord0) * colour, normal, specular, gloss, vec3(0.0));
}
