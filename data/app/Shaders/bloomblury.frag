// Bloom, second pass: the bright parts blurred down.
include "blur.glsl"

uniform sampler2D texture0;
varying vec2 texcoord0;

void main() {
  gl_FragColor = vec4(Blur(texture0, texcoord0, vec2(0.0, 1.0)).rgb, 1.0);
}
