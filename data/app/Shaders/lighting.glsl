// What the deferred light shaders share: the G-buffer on its units, the pixel's
// position rebuilt from its depth, the terms of the lighting model and the shadow-map
// lookups.
//
// The lighting model: a pixel's colour is its albedo x (the ambient light, once per
// camera, + for each light: colour x intensity x max(0, N.L) x falloff x cone x shadow
// x light texture), plus specular light from G-buffer colour 2 and the glow of colour 3
// once. A pixel where nothing was drawn (depth 1) keeps its G-buffer colour. Point and
// spot falloff is 1 - d / range (squared with inverse-square falloff), 0 from the range
// on; a spot cone is full inside the inner angle and 0 outside the outer, linear in the
// cosine between them.
//
// Spaces: the uniforms' camera space looks along +Z (the engine's); the G-buffer's
// normals are in GL eye space, which is camera space with Z turned over. The light's
// colour (times its intensity) and range come as GL light 0's diffuse colour and linear
// attenuation, the ambient light as its ambient colour.
#define GBUFFER_READER
include "gbuffer.glsl"

uniform sampler2D texture0;  // colour 0: albedo
uniform sampler2D texture1;  // depth
uniform sampler2D texture2;  // colour 1: normal
uniform sampler2D texture3;  // colour 2: specular and gloss
uniform sampler2DShadow texture4;  // the light's shadow map (comparing)
uniform sampler2D texture5;  // noise
uniform sampler2D texture6;  // the light texture
uniform sampler2D texture7;  // colour 3: glow
uniform vec2 buffersize;
uniform float shadowjitter;  // shadow softness in texture coordinates
uniform vec2 shadowmapsize;

// The near range of every light's shadow views.
const float kLightNearRange = 0.1;

struct Pixel {
  vec2 uv;
  float depth;
  vec4 albedo;
  vec3 position;  // camera space
  vec3 normal;    // camera space
};

Pixel ReadPixel() {
  Pixel p;
  p.uv = gl_FragCoord.xy / buffersize;
  p.depth = texture2D(texture1, p.uv).r;
  p.albedo = texture2D(texture0, p.uv);
  vec4 eye = gl_ProjectionMatrixInverse * vec4(p.uv * 2.0 - 1.0, p.depth * 2.0 - 1.0, 1.0);
  p.position = eye.xyz / eye.w * vec3(1.0, 1.0, -1.0);
  p.normal = GBufferNormal(texture2D(texture2, p.uv)) * vec3(1.0, 1.0, -1.0);
  return p;
}

bool IsBackground(Pixel p) {
  return p.depth >= 1.0;
}

vec3 LightColour() {
  return gl_LightSource[0].diffuse.rgb;
}

float LightRange() {
  return gl_LightSource[0].linearAttenuation;
}

// Specular light of a pixel lit from the direction toLight (unit, camera space).
vec3 Specular(Pixel p, vec3 toLight, float diffuse) {
#ifdef VX_SPECULAR
  vec4 s = texture2D(texture3, p.uv);
  vec3 halfway = normalize(toLight + normalize(-p.position));
  float power = 1.0 + GBufferGloss(s) * 127.0;
  return vec3(GBufferSpecular(s) * pow(max(dot(p.normal, halfway), 0.0), power) * step(0.0001, diffuse));
#else
  return vec3(0.0);
#endif
}

vec3 Glow(Pixel p) {
#ifdef VX_GLOW
  return texture2D(texture7, p.uv).rgb;
#else
  return vec3(0.0);
#endif
}

// Point and spot falloff over the distance d.
float Falloff(float d) {
  float f = clamp(1.0 - d / LightRange(), 0.0, 1.0);
#ifdef VX_INVERSESQUAREFALLOFF
  f *= f;
#endif
  return f;
}

// The comparing lookup of a depth at uv, kept within [lo, hi] (a quadrant of an atlas),
// filtered by the shadow quality: 1 one lookup, 2 four, 3 eight spread by the softness
// and turned by the noise texture.
float ShadowLookup(vec2 uv, float depth, vec2 lo, vec2 hi) {
#if VX_SHADOWQUALITY == 1
  return shadow2D(texture4, vec3(clamp(uv, lo, hi), depth)).r;
#elif VX_SHADOWQUALITY == 2
  vec2 texel = 0.5 / max(shadowmapsize, vec2(1.0));
  float s = 0.0;
  s += shadow2D(texture4, vec3(clamp(uv + vec2(-texel.x, -texel.y), lo, hi), depth)).r;
  s += shadow2D(texture4, vec3(clamp(uv + vec2(texel.x, -texel.y), lo, hi), depth)).r;
  s += shadow2D(texture4, vec3(clamp(uv + vec2(-texel.x, texel.y), lo, hi), depth)).r;
  s += shadow2D(texture4, vec3(clamp(uv + vec2(texel.x, texel.y), lo, hi), depth)).r;
  return s * 0.25;
#elif VX_SHADOWQUALITY == 3
  vec2 turn = texture2D(texture5, gl_FragCoord.xy / 64.0).xy * 2.0 - 1.0;
  turn = length(turn) > 0.001 ? normalize(turn) : vec2(1.0, 0.0);
  mat2 rotation = mat2(turn.x, turn.y, -turn.y, turn.x);
  float radius = max(shadowjitter, 0.5 / max(shadowmapsize.x, 1.0));
  float s = 0.0;
  for (int i = 0; i < 8; ++i) {
    float a = float(i) * 0.785398;
    vec2 offset = rotation * vec2(cos(a), sin(a)) * radius * (0.5 + 0.5 * float(i - (i / 2) * 2));
    s += shadow2D(texture4, vec3(clamp(uv + offset, lo, hi), depth)).r;
  }
  return s * 0.125;
#else
  return 1.0;
#endif
}

// The shadow of a perspective shadow view (point faces, spot lights): the pixel lies
// at distance z along the view whose far distance is far; uv is its place in the map.
float PerspectiveShadow(vec2 uv, float z, float far) {
#if VX_SHADOWQUALITY > 0
  // A little nearer than the pixel, so that lit surfaces do not shadow themselves.
  float biased = max(z * 0.99 - 0.02, kLightNearRange);
  float depth = far * (biased - kLightNearRange) / (biased * (far - kLightNearRange));
  return ShadowLookup(uv, depth, vec2(0.0), vec2(1.0));
#else
  return 1.0;
#endif
}
