// Edge antialiasing: a rectangle over the whole buffer; the fragment shader finds its
// pixels by their window position.
void main() {
  gl_Position = ftransform();
  gl_FrontColor = gl_Color;
}
