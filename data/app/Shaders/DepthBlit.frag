// Copies depth: each fragment takes the depth stored in the source depth texture, so
// that a depth texture reaches a buffer (the window's) that no blit can write.
uniform sampler2D texture0;
varying vec2 texcoord0;

void main() {
  gl_FragDepth = texture2D(texture0, texcoord0).r;
}
