// Coronas: the sprite's square as the corona draws it, facing the camera, with its
// texture coordinates 0 to 1 across.
varying vec2 uv;
varying vec4 colour;

void main() {
  gl_Position = ftransform();
  gl_ClipVertex = gl_ModelViewMatrix * gl_Vertex;
  uv = gl_MultiTexCoord0.xy;
  colour = gl_Color;
}
