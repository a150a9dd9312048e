// A spot light, drawn as its cone volume: the cone factor from the angle to the light's
// axis, the shadow and the light texture through the cone's frame (lightmatrix0).
include "lighting.glsl"

uniform vec3 lightposition0;  // camera space
uniform vec3 lightdirection;  // the light's axis, camera space
uniform vec2 coneanglecos;    // cosines of the inner and outer angles
uniform mat3 lightmatrix0;    // the cone's frame x the camera's matrix

float Cone(float cosAngle) {
  if (coneanglecos.x <= coneanglecos.y) return step(coneanglecos.y, cosAngle);
  return clamp((cosAngle - coneanglecos.y) / (coneanglecos.x - coneanglecos.y), 0.0, 1.0);
}

void main() {
  Pixel p = ReadPixel();
  if (IsBackground(p)) discard;
  vec3 fromLight = p.position - lightposition0;
  float d = length(fromLight);
  if (d <= 0.0) discard;
  float cone = Cone(dot(fromLight / d, normalize(lightdirection)));
  if (cone <= 0.0) discard;
  vec3 toLight = -fromLight / d;
  float diffuse = max(dot(p.normal, toLight), 0.0);
  vec3 light = LightColour() * Falloff(d) * cone;
#if VX_SHADOWQUALITY > 0 || defined(VX_LIGHTTEXTURE)
  vec3 q = lightmatrix0 * fromLight;
  vec2 uv = 0.5 - 0.5 * q.xy / max(q.z, 0.0001);
  light *= PerspectiveShadow(uv, q.z, LightRange());
#ifdef VX_LIGHTTEXTURE
  light *= texture2D(texture6, uv).rgb;
#endif
#endif
  gl_FragColor = vec4(p.albedo.rgb * light * diffuse + light * Specular(p, toLight, diffuse), 0.0);
}
