// Depth of field, second pass: the first pass blurred down. The alpha is the pixel's
// own blur amount (the depth is still on unit 1), so that sharp objects keep sharp
// edges over a blurred background.
#ifndef DOFMODE
#define DOFMODE 0
#endif
include "dof.glsl"
include "blur.glsl"

uniform sampler2D texture0;
uniform sampler2D texture1;
varying vec2 texcoord0;

void main() {
  gl_FragColor = vec4(Blur(texture0, texcoord0, vec2(0.0, 1.0)).rgb, BlurAmount(texture2D(texture1, texcoord0).r));
}
