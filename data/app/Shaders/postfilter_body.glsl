// The post filter: the lit image of the frame (unit 0) with the effects its variant
// switches on, then the colour grading. Each variant file defines some of
// POSTFILTER_DISTANCEFOG, POSTFILTER_BLOOM, POSTFILTER_SSAO, POSTFILTER_CAUSTICS and
// POSTFILTER_HDR and includes this body; the renderer defines VX_CONTRAST,
// VX_SATURATION and VX_BRIGHTNESS. With every effect off and the three grading values
// at 1 the image passes through unchanged.
include "postfilter_depth.glsl"

uniform sampler2D texture0;   // the lit image
uniform sampler2D texture1;   // the scene depth
uniform sampler2D texture2;   // camera-space normals
uniform sampler2D texture3;   // the blurred bright parts (bloom)
uniform sampler2D texture4;   // the adapted exposure (HDR)
uniform sampler2D texture5;   // the previous caustics frame
uniform sampler2D texture7;   // the current caustics frame
uniform sampler2D texture11;  // the ambient-occlusion result

uniform float saturation;
uniform float brightness;
uniform float contrast;
uniform vec4 fogcolor;
uniform vec2 fogrange;
uniform float ssaostrength;
uniform vec4 causticsmappingaxes[4];
uniform float causticsframeinterpolation;
uniform vec4 causticscolor;

varying vec2 texcoord0;

void main() {
  vec4 colour = texture2D(texture0, texcoord0);
#if defined(POSTFILTER_CAUSTICS) || defined(POSTFILTER_DISTANCEFOG)
  float depth = texture2D(texture1, texcoord0).r;
#endif

#ifdef POSTFILTER_SSAO
  float occlusion = texture2D(texture11, texcoord0).r;
  colour.rgb *= pow(clamp(occlusion, 0.0, 1.0), ssaostrength * 0.125);
#endif

#ifdef POSTFILTER_CAUSTICS
  if (depth < 1.0) {
    vec3 position = CameraSpacePosition(texcoord0, depth);
    float below = dot(position, causticsmappingaxes[2].xyz) + causticsmappingaxes[2].w;
    if (below > 0.0) {
      vec2 mapping = vec2(dot(position, causticsmappingaxes[0].xyz) + causticsmappingaxes[0].w,
                          dot(position, causticsmappingaxes[1].xyz) + causticsmappingaxes[1].w);
      float light = mix(texture2D(texture5, mapping).r, texture2D(texture7, mapping).r, causticsframeinterpolation);
      vec3 normal = CameraSpaceNormal(texture2D(texture2, texcoord0));
      float facing = max(0.0, -dot(normal, normalize(causticsmappingaxes[3].xyz + vec3(0.0, 0.0, 1e-6))));
      float fade = clamp(below * 4.0, 0.0, 1.0) * clamp(1.0 - below * 0.05, 0.0, 1.0);
      colour.rgb += colour.rgb * causticscolor.rgb * light * facing * fade;
    }
  }
#endif

#ifdef POSTFILTER_BLOOM
  colour.rgb += texture2D(texture3, texcoord0).rgb;
#endif

#ifdef POSTFILTER_DISTANCEFOG
  // The background (nothing drawn, depth 1) takes the sky's own fog instead.
  if (depth < 1.0) {
    float distance = LinearDepth(depth);
    float span = fogrange.y - fogrange.x;
    float amount = span > 0.0 ? clamp((distance - fogrange.x) / span, 0.0, 1.0) : step(fogrange.x, distance);
    colour.rgb = mix(colour.rgb, fogcolor.rgb, fogcolor.a * amount);
  }
#endif

#ifdef POSTFILTER_HDR
  // The exposure the last frames adapted to brings the scene's mean towards middle grey.
  float exposure = max(dot(texture2D(texture4, vec2(0.5)).rgb, vec3(0.299, 0.587, 0.114)), 0.05);
  colour.rgb *= 0.5 / exposure;
  colour.rgb = colour.rgb / (1.0 + colour.rgb) * 2.0;
#endif

#ifdef VX_SATURATION
  float grey = dot(colour.rgb, vec3(0.299, 0.587, 0.114));
  colour.rgb = mix(vec3(grey), colour.rgb, saturation);
#endif
#ifdef VX_BRIGHTNESS
  colour.rgb *= brightness;
#endif
#ifdef VX_CONTRAST
  colour.rgb = (colour.rgb - 0.5) * contrast + 0.5;
#endif

  gl_FragColor = colour;
}
