// The terrain's surface into the G-buffer (output 0 unlit): layer 0, then layers 1 to 4
// mixed in by their weights in the alpha map where the slope and height meet their
// constraints; hidden tiles left out; the base texture darkens only when there is one.
//
// Maps: normal map on unit 14 (sample (x, y) at texel (x, R - 1 - y), n * 0.5 + 0.5);
// alpha map on unit 13 (sample (x, y) at texel column y, row x; red weighs layer 1,
// green 2, blue 3, alpha 4); tile visibility on unit 11 (texel (x, y) = sample (x, y),
// 0 hidden; a fragment belongs to its nearest sample); base texture on unit 12 over the
// whole terrain; layer n's diffuse texture on unit 2n, its bump map on unit 2n + 1.
include "gbuffer.glsl"

uniform vec3 terrainscale;
uniform float terrainsize;
uniform float layerscale[5];
uniform vec2 layerrotation[5];     // cos, sin
uniform vec4 layerconstraints[5];  // layers 1 to 4: slope from, to (degrees); height from, to
uniform vec4 layercolor[5];
uniform float layerblend[5];
uniform float specular;
uniform float gloss;

uniform sampler2D texture0;
uniform sampler2D texture1;
uniform sampler2D texture2;
uniform sampler2D texture3;
uniform sampler2D texture4;
uniform sampler2D texture5;
uniform sampler2D texture6;
uniform sampler2D texture7;
uniform sampler2D texture8;
uniform sampler2D texture9;
uniform sampler2D texture11;
uniform sampler2D texture12;
uniform sampler2D texture13;
uniform sampler2D texture14;

varying vec2 terrainsample;
varying vec3 worldposition;

#ifdef VX_LAYER0_VERTICAL
#define VERTICAL0 true
#else
#define VERTICAL0 false
#endif
#ifdef VX_BLEND0
#define BLEND0 layerblend[0]
#else
#define BLEND0 1.0
#endif
#ifdef VX_LAYER1_VERTICAL
#define VERTICAL1 true
#else
#define VERTICAL1 false
#endif
#ifdef VX_BLEND1
#define BLEND1 layerblend[1]
#else
#define BLEND1 1.0
#endif
#ifdef VX_LAYER2_VERTICAL
#define VERTICAL2 true
#else
#define VERTICAL2 false
#endif
#ifdef VX_BLEND2
#define BLEND2 layerblend[2]
#else
#define BLEND2 1.0
#endif
#ifdef VX_LAYER3_VERTICAL
#define VERTICAL3 true
#else
#define VERTICAL3 false
#endif
#ifdef VX_BLEND3
#define BLEND3 layerblend[3]
#else
#define BLEND3 1.0
#endif
#ifdef VX_LAYER4_VERTICAL
#define VERTICAL4 true
#else
#define VERTICAL4 false
#endif
#ifdef VX_BLEND4
#define BLEND4 layerblend[4]
#else
#define BLEND4 1.0
#endif

// Texture coordinates of a layer: the ground seen from above, or from the side with
// vertical mapping; one repeat per `scale` metres, turned by the layer's rotation.
vec2 LayerCoordinates(vec2 rotation, float scale, vec3 normal, bool vertical) {
  vec2 p = worldposition.xz;
  if (vertical) p = abs(normal.x) > abs(normal.z) ? worldposition.zy : worldposition.xy;
  p = vec2(p.x * rotation.x - p.y * rotation.y, p.x * rotation.y + p.y * rotation.x);
  return p / max(scale, 0.0001);
}

float Allowed(vec4 c, float slope, float height) {
  return (slope >= c.x && slope <= c.y && height >= c.z && height <= c.w) ? 1.0 : 0.0;
}

// A bump map's normal (tangent space, n * 0.5 + 0.5) on the ground normal.
vec3 Bumped(vec3 normal, vec4 texel) {
  vec3 t = normalize(vec3(1.0, 0.0, 0.0) - normal * normal.x);
  vec3 b = cross(normal, t);
  vec3 n = texel.xyz * 2.0 - 1.0;
  return normalize(t * n.x + b * n.y + normal * n.z);
}

void main() {
  float R = floor(terrainsize / terrainscale.x + 0.5);
#ifdef VX_VISIBILITYMAP
  if (texture2D(texture11, (floor(terrainsample + 0.5) + 0.5) / R).r < 0.5) discard;
#endif
  vec3 ground = normalize(texture2D(texture14, vec2(terrainsample.x + 0.5, R - 0.5 - terrainsample.y) / R).xyz * 2.0 - 1.0);
  vec3 normal = ground;
  float slope = degrees(acos(clamp(ground.y, -1.0, 1.0)));
  float height = worldposition.y;
  vec4 weights = texture2D(texture13, (terrainsample.yx + 0.5) / R);
  vec2 uv;
  float w;

  vec4 colour = layercolor[0];
  uv = LayerCoordinates(layerrotation[0], layerscale[0], ground, VERTICAL0);
#ifdef VX_LAYER0
  colour *= texture2D(VX_LAYER0, uv);
#endif
#ifdef VX_BUMPMAP0
  normal = Bumped(ground, texture2D(VX_BUMPMAP0, uv));
#endif

  uv = LayerCoordinates(layerrotation[1], layerscale[1], ground, VERTICAL1);
  w = clamp(weights.r * Allowed(layerconstraints[0], slope, height) * BLEND1, 0.0, 1.0);
#ifdef VX_LAYER1
  colour = mix(colour, layercolor[1] * texture2D(VX_LAYER1, uv), w);
#else
  colour = mix(colour, layercolor[1], w);
#endif
#ifdef VX_BUMPMAP1
  normal = normalize(mix(normal, Bumped(ground, texture2D(VX_BUMPMAP1, uv)), w));
#endif

  uv = LayerCoordinates(layerrotation[2], layerscale[2], ground, VERTICAL2);
  w = clamp(weights.g * Allowed(layerconstraints[1], slope, height) * BLEND2, 0.0, 1.0);
#ifdef VX_LAYER2
  colour = mix(colour, layercolor[2] * texture2D(VX_LAYER2, uv), w);
#else
  colour = mix(colour, layercolor[2], w);
#endif
#ifdef VX_BUMPMAP2
  normal = normalize(mix(normal, Bumped(ground, texture2D(VX_BUMPMAP2, uv)), w));
#endif

  uv = LayerCoordinates(layerrotation[3], layerscale[3], ground, VERTICAL3);
  w = clamp(weights.b * Allowed(layerconstraints[2], slope, height) * BLEND3, 0.0, 1.0);
#ifdef VX_LAYER3
  colour = mix(colour, layercolor[3] * texture2D(VX_LAYER3, uv), w);
#else
  colour = mix(colour, layercolor[3], w);
#endif
#ifdef VX_BUMPMAP3
  normal = normalize(mix(normal, Bumped(ground, texture2D(VX_BUMPMAP3, uv)), w));
#endif

  uv = LayerCoordinates(layerrotation[4], layerscale[4], ground, VERTICAL4);
  w = clamp(weights.a * Allowed(layerconstraints[3], slope, height) * BLEND4, 0.0, 1.0);
#ifdef VX_LAYER4
  colour = mix(colour, layercolor[4] * texture2D(VX_LAYER4, uv), w);
#else
  colour = mix(colour, layercolor[4], w);
#endif
#ifdef VX_BUMPMAP4
  normal = normalize(mix(normal, Bumped(ground, texture2D(VX_BUMPMAP4, uv)), w));
#endif

#ifdef VX_BASETEXTURE
  colour.rgb *= texture2D(VX_BASETEXTURE, (terrainsample + 0.5) / R).rgb;
#endif
  WriteGBuffer(vec4(colour.rgb, 1.0), gl_NormalMatrix * normal, specular, gloss, vec3(0.0));
}
