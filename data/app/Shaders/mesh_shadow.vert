// The default shadow shader (no fragment stage): the mesh placed and skinned as the
// mesh shader places it, for the depth of the shadow map. Texture coordinates and the
// colour pass on for shadow fragment shaders that test alpha.
include "mesh_vertex.glsl"

void main() {
  vec4 instanceColour;
  mat4 world = InstanceMatrix(instanceColour) * SkinMatrix();
  vec4 position = world * gl_Vertex;
  gl_Position = gl_ModelViewProjectionMatrix * position;
  gl_ClipVertex = gl_ModelViewMatrix * position;
  gl_FrontColor = VertexColour() * instanceColour;
  gl_TexCoord[0] = gl_MultiTexCoord0;
}
