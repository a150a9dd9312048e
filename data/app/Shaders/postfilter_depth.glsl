// Reading the scene depth of a full-screen pass: the distance along the camera's
// axis, the camera-space point of a pixel and the normal the G-buffer holds for it. camerarange, camerazoom and
// bufferaspect are the engine's uniforms of the camera and buffer; the renderer sets
// camerarange to the main camera's for its passes.
uniform vec2 camerarange;
uniform float camerazoom;
uniform float bufferaspect;

// The depth-buffer value (0 at the near plane, 1 at the far plane) as a distance.
float LinearDepth(float depth) {
  float n = camerarange.x, f = camerarange.y;
  float z = depth * 2.0 - 1.0;
  return 2.0 * n * f / max(f + n - z * (f - n), 1e-6);
}

// The camera-space point (x right, y up, z forward) seen at texture coordinate uv.
vec3 CameraSpacePosition(vec2 uv, float depth) {
  float z = LinearDepth(depth);
  float theta = 1.0 / max(camerazoom, 1e-6);
  return vec3((uv.x * 2.0 - 1.0) * z * theta, (uv.y * 2.0 - 1.0) * z * theta / max(bufferaspect, 1e-6), z);
}

// The G-buffer's normal (GL's eye space, z towards the viewer) in the camera space of
// CameraSpacePosition (z forward).
vec3 CameraSpaceNormal(vec4 texel) {
  vec3 n = normalize(texel.xyz * 2.0 - 1.0);
  return vec3(n.x, n.y, -n.z);
}
