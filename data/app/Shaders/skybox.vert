// A sky box: the inside of a cube around the background camera; the fragment shader
// colours it by the direction of view.
include "mesh_vertex.glsl"

varying vec3 direction;
varying vec4 colour;

void main() {
  vec4 instanceColour;
  mat4 world = InstanceMatrix(instanceColour);
  vec4 position = world * gl_Vertex;
  gl_Position = gl_ModelViewProjectionMatrix * position;
  direction = gl_Vertex.xyz;
  colour = instanceColour;
}
