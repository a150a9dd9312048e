// The default mesh shader: world placement by instance, optional skinning, the
// camera-space normal, colour and both texture-coordinate sets.
include "mesh_vertex.glsl"

varying vec3 normal;
varying vec4 colour;
varying vec2 texcoord0;
varying vec2 texcoord1;

void main() {
  vec4 instanceColour;
  mat4 world = InstanceMatrix(instanceColour) * SkinMatrix();
  vec4 position = world * gl_Vertex;
  gl_Position = gl_ModelViewProjectionMatrix * position;
  gl_ClipVertex = gl_ModelViewMatrix * position;
  normal = gl_NormalMatrix * (mat3(world) * gl_Normal);
  colour = VertexColour() * instanceColour;
  texcoord0 = gl_MultiTexCoord0.xy;
  texcoord1 = gl_MultiTexCoord1.xy;
}
