// Full-screen filters: a quad in the pixels of the current buffer, passed through with
// its texture coordinates and colour.
varying vec2 texcoord0;

void main() {
  gl_Position = ftransform();
  texcoord0 = gl_MultiTexCoord0.xy;
  gl_FrontColor = gl_Color;
}
