// Copies colour and depth in one pass: the colour texel tinted by the drawing colour,
// as a plain textured quad draws it, and the depth texel as the pixel's depth.
uniform sampler2D texture0;
uniform sampler2D texture1;
varying vec2 texcoord0;

void main() {
  gl_FragColor = texture2D(texture0, texcoord0) * gl_Color;
  gl_FragDepth = texture2D(texture1, texcoord0).r;
}
