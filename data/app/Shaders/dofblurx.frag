// Depth of field, first pass: the image blurred across, with how blurred each pixel
// should be in alpha; the renderer blends the result over the image by that alpha.
#ifndef DOFMODE
#define DOFMODE 0
#endif
include "dof.glsl"
include "blur.glsl"

uniform sampler2D texture0;
uniform sampler2D texture1;
varying vec2 texcoord0;

void main() {
  vec3 colour = Blur(texture0, texcoord0, vec2(1.0, 0.0)).rgb;
  gl_FragColor = vec4(colour, BlurAmount(texture2D(texture1, texcoord0).r));
}
