// A directional light over the whole buffer. The first one of a camera (VX_WRITEDEPTH)
// also carries the ambient light (GL light 0's ambient colour is 0 for the others) and
// the glow; the first of the whole pass (VX_WRITEBACKGROUND) gives the pixels where
// nothing was drawn their G-buffer colour. Shadows come from the stage of the pixel's
// depth along the camera's axis, each stage a quadrant of the shadow map.
include "lighting.glsl"

uniform vec3 lightdirection;  // towards the light, camera space with Z turned over
uniform mat3 lightmatrix0;
uniform mat3 lightmatrix1;
uniform mat3 lightmatrix2;
uniform vec3 lightposition0;
uniform vec3 lightposition1;
uniform vec3 lightposition2;
uniform vec4 shadowrange;  // the stages' far distances
uniform vec4 mappingaxis[2];

float StageShadow(mat3 frame, vec3 origin, vec2 corner, vec3 position) {
  // frame maps camera space onto the stage's view: x and y within -0.5 to 0.5, z the
  // distance from the view's origin.
  vec3 q = frame * (position - origin);
  vec2 halfTexel = 0.5 / max(shadowmapsize, vec2(1.0));
  vec2 uv = corner + (q.xy + 0.5) * 0.5;
  float depth = (q.z - kLightNearRange) / (LightRange() - kLightNearRange);
  return ShadowLookup(uv, depth, corner + halfTexel, corner + 0.5 - halfTexel);
}

float DirectionalShadow(vec3 position) {
#if VX_SHADOWQUALITY > 0
  if (position.z < shadowrange.x) return StageShadow(lightmatrix0, lightposition0, vec2(0.0, 0.5), position);
  if (position.z < shadowrange.y) return StageShadow(lightmatrix1, lightposition1, vec2(0.5, 0.5), position);
  if (position.z < shadowrange.z) return StageShadow(lightmatrix2, lightposition2, vec2(0.0, 0.0), position);
#endif
  return 1.0;
}

vec3 LightTexture(vec3 position) {
#ifdef VX_LIGHTTEXTURE
  vec4 p = vec4(position, 1.0);
  return texture2D(texture6, vec2(dot(p, mappingaxis[0]), dot(p, mappingaxis[1]))).rgb;
#else
  return vec3(1.0);
#endif
}

void main() {
  Pixel p = ReadPixel();
#ifdef VX_WRITEDEPTH
  gl_FragDepth = p.depth;
  float alpha = p.albedo.a;
#else
  float alpha = 0.0;
#endif
  if (IsBackground(p)) {
#ifdef VX_WRITEBACKGROUND
    gl_FragColor = p.albedo;
#else
    gl_FragColor = vec4(0.0);
#endif
    return;
  }
  vec3 toLight = normalize(lightdirection * vec3(1.0, 1.0, -1.0));
  float diffuse = max(dot(p.normal, toLight), 0.0);
  vec3 light = LightColour() * DirectionalShadow(p.position) * LightTexture(p.position);
  vec3 colour = p.albedo.rgb * (gl_LightSource[0].ambient.rgb + light * diffuse) + light * Specular(p, toLight, diffuse);
#ifdef VX_WRITEDEPTH
  colour += Glow(p);
#endif
  gl_FragColor = vec4(colour, alpha);
}
