// Full-screen passes: 2D quads in the pixel space of the current buffer, with their
// texture coordinates and colour. The position is taken from the buffer's size rather
// than the loaded projection, so that the deferred light pass can draw its full-screen
// passes while the camera's projection stays loaded for its fragment shaders; it is the
// same placement the 2D projection gives.
uniform vec2 buffersize;

varying vec2 texcoord0;

void main() {
  if (buffersize.x > 0.0 && buffersize.y > 0.0) {
    gl_Position = vec4(gl_Vertex.x / buffersize.x * 2.0 - 1.0, 1.0 - gl_Vertex.y / buffersize.y * 2.0, 0.0, 1.0);
  } else {
    gl_Position = ftransform();
  }
  texcoord0 = gl_MultiTexCoord0.xy;
  gl_FrontColor = gl_Color;
}
