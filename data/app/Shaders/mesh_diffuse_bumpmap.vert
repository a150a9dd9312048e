// Textured meshes with a normal map: the mesh shader's outputs and the camera-space
// tangent (gl_MultiTexCoord2) and binormal (gl_MultiTexCoord3).
include "mesh_vertex.glsl"

varying vec3 normal;
varying vec3 tangent;
varying vec3 binormal;
varying vec4 colour;
varying vec2 texcoord0;
varying vec2 texcoord1;

void main() {
  vec4 instanceColour;
  mat4 world = InstanceMatrix(instanceColour) * SkinMatrix();
  vec4 position = world * gl_Vertex;
  gl_Position = gl_ModelViewProjectionMatrix * position;
  gl_ClipVertex = gl_ModelViewMatrix * position;
  mat3 toCamera = gl_NormalMatrix * mat3(world);
  normal = toCamera * gl_Normal;
  tangent = toCamera * gl_MultiTexCoord2.xyz;
  binormal = toCamera * gl_MultiTexCoord3.xyz;
  colour = VertexColour() * instanceColour;
  texcoord0 = gl_MultiTexCoord0.xy;
  texcoord1 = gl_MultiTexCoord1.xy;
}
