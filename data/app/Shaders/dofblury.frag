// Depth of field, second pass: the first pass blurred down, alpha included.
#ifndef DOFMODE
#define DOFMODE 0
#endif
include "blur.glsl"

uniform sampler2D texture0;
varying vec2 texcoord0;

void main() {
  gl_FragColor = Blur(texture0, texcoord0, vec2(0.0, 1.0));
}
