// Full-screen passes: 2D quads in the pixel space of the current buffer, with their
// texture coordinates and colour.
varying vec2 texcoord0;

void main() {
  gl_Position = ftransform();
  texcoord0 = gl_MultiTexCoord0.xy;
  gl_FrontColor = gl_Color;
}
