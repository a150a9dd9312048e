// The terrain drawn by sectors: each instance is one sector's patch mesh, raised by the
// heightmap.
include "terrain_vertex.glsl"

void main() {
  vec4 position = TerrainVertex();
  gl_Position = gl_ModelViewProjectionMatrix * position;
  gl_ClipVertex = gl_ModelViewMatrix * position;
}
