// Guides: lines in world space under the camera's projection and view, in the colour
// given with them.
void main() {
  gl_Position = ftransform();
  gl_ClipVertex = gl_ModelViewMatrix * gl_Vertex;
  gl_FrontColor = gl_Color;
}
