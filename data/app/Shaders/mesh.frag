// The default mesh shader: the interpolated colour (instance colour x material colour,
// or the vertex colours) times the diffuse texture on unit 0 into the G-buffer. Batches
// put a white texture on unit 0 for materials without one.
include "gbuffer.glsl"

uniform sampler2D texture0;
uniform float specular;
uniform float gloss;

varying vec3 normal;
varying vec4 colour;
varying vec2 texcoord0;

void main() {
  WriteGBuffer(colour * texture2D(texture0, texcoord0), normal, specular, gloss, vec3(0.0));
}
