// The terrain in shadow maps: the sectors' patches raised by the heightmap, depth only.
include "terrain_vertex.glsl"

void main() {
  vec4 position = TerrainVertex();
  gl_Position = gl_ModelViewProjectionMatrix * position;
  gl_ClipVertex = gl_ModelViewMatrix * position;
}
