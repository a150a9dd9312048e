// What the terrain vertex shaders share. A patch vertex lies at (x, 0, z) in sample
// units (0 to 64 across a sector); the instance matrix's translation is the sector's
// world corner. The heights come from the heightmap on unit 15 (texel (x, y) = sample
// (x, y), one normalised height each, nearest filtering); samples past the far edge read
// the last ones (clamped texture coordinates).
include "mesh_vertex.glsl"

uniform sampler2D texture15;
uniform vec3 terrainscale;  // metres per sample, altitude, spacing along z
uniform float terrainsize;  // metres per sample x samples per side

varying vec2 terrainsample;  // sample coordinates of the point
varying vec3 worldposition;

float TerrainResolution() {
  return floor(terrainsize / terrainscale.x + 0.5);
}

float TerrainHeight(vec2 s) {
  return texture2DLod(texture15, (floor(s + 0.5) + 0.5) / TerrainResolution(), 0.0).r;
}

// The world position of a patch vertex of the instance being drawn.
vec4 TerrainVertex() {
  vec4 colour;
  mat4 instance = InstanceMatrix(colour);
  vec3 corner = instance[3].xyz;
  float R = TerrainResolution();
  terrainsample = vec2(corner.x / terrainscale.x, corner.z / terrainscale.z) + 0.5 * R + gl_Vertex.xz;
  vec3 p = vec3(corner.x + gl_Vertex.x * terrainscale.x, TerrainHeight(terrainsample) * terrainscale.y,
                corner.z + gl_Vertex.z * terrainscale.z);
  worldposition = p;
  return vec4(p, 1.0);
}
