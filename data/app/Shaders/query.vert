// Occlusion queries: the query box drawn with the fixed-function transform and no
// fragment stage.
void main() {
  gl_Position = ftransform();
}
