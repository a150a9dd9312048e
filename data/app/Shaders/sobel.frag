// A terrain's normal map: the normal of every sample from its eight neighbours, by the
// same formula as the engine's CPU normals, stored as n * 0.5 + 0.5. The normal buffer
// is drawn in 2D rows (top first), so GL row r of the map holds sample row R - 1 - r;
// the sample is found by the fragment's position, not by texture coordinates.
uniform sampler2D texture15;  // the heightmap, one normalised height per texel, nearest
uniform vec3 terrainscale;    // metres per sample, altitude, spacing along z
uniform float terrainsize;    // metres per sample x samples per side

float Height(vec2 s, float R) {
  // Clamped to the edge, so samples beyond the grid read the border.
  return texture2D(texture15, (s + 0.5) / R).r;
}

void main() {
  float R = floor(terrainsize / terrainscale.x + 0.5);
  vec2 s = vec2(floor(gl_FragCoord.x), R - 1.0 - floor(gl_FragCoord.y));
  float tl = Height(s + vec2(-1.0, -1.0), R), t = Height(s + vec2(0.0, -1.0), R), tr = Height(s + vec2(1.0, -1.0), R);
  float l = Height(s + vec2(-1.0, 0.0), R), r = Height(s + vec2(1.0, 0.0), R);
  float bl = Height(s + vec2(-1.0, 1.0), R), b = Height(s + vec2(0.0, 1.0), R), br = Height(s + vec2(1.0, 1.0), R);
  const float c = 0.70710677;
  const float d = 2.4142136;
  float A = (tl * c + l + bl * c) / d;
  float B = (tr * c + r + br * c) / d;
  float C = (tl * c + t + tr * c) / d;
  float D = (bl * c + b + br * c) / d;
  vec3 n = vec3(A - B, 0.0, C - D);
  n.y = sqrt(1.0 - clamp(n.x * n.x + n.z * n.z, 0.0, 1.0));
  float k = 100.0 * terrainscale.y / terrainscale.x / 255.0;
  if (k != 0.0) n.y = n.y / k;
  gl_FragColor = vec4(normalize(n) * 0.5 + 0.5, 1.0);
}
