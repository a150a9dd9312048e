// The water surface: placed as a mesh, with its world position for the wave maps and
// the sun, and its colour (the renderer's water colour).
include "mesh_vertex.glsl"

varying vec3 worldposition;
varying vec4 colour;

void main() {
  vec4 instanceColour;
  mat4 world = InstanceMatrix(instanceColour);
  vec4 position = world * gl_Vertex;
  gl_Position = gl_ModelViewProjectionMatrix * position;
  gl_ClipVertex = gl_ModelViewMatrix * position;
  worldposition = position.xyz;
  colour = gl_Color * instanceColour;
}
