// One face of a point light: the light pass draws six pyramid volumes per light, each
// with its face's frame (lightmatrix0) and shadow map. The volumes of neighbouring
// faces overlap on the screen, so each face lights only its own sector; across a seam
// the two faces' shares blend over a narrow band and add up to one, so that a pixel on
// the seam is lit once whatever the rounding of either face's frame.
include "lighting.glsl"

uniform vec3 lightposition0;  // camera space
uniform mat3 lightmatrix0;    // the face's frame x the camera's matrix

// The far distance of a face's shadow view: 96 % of the range, the light's default.
const float kFaceFar = 0.96;
// The width of the band across a seam, in the tangent of the angle off the face's axis
// (the volumes are drawn a little wider than their sector to cover it).
const float kSeam = 0.02;

float Share(float edge) {
  return clamp((1.0 - edge) / kSeam + 0.5, 0.0, 1.0);
}

void main() {
  Pixel p = ReadPixel();
  if (IsBackground(p)) discard;
  vec3 fromLight = p.position - lightposition0;
  vec3 q = lightmatrix0 * fromLight;
  if (q.z <= 0.0) discard;
  float share = Share(abs(q.x) / q.z) * Share(abs(q.y) / q.z);
  if (share <= 0.0) discard;
  float d = length(fromLight);
  vec3 toLight = -fromLight / d;
  float diffuse = max(dot(p.normal, toLight), 0.0);
  vec2 uv = clamp(0.5 - 0.5 * q.xy / q.z, 0.0, 1.0);
  vec3 light = LightColour() * share * Falloff(d) * PerspectiveShadow(uv, q.z, LightRange() * kFaceFar);
#ifdef VX_LIGHTTEXTURE
  light *= texture2D(texture6, uv).rgb;
#endif
  gl_FragColor = vec4(p.albedo.rgb * light * diffuse + light * Specular(p, toLight, diffuse), 0.0);
}
