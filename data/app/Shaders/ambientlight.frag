// The ambient pass of a camera without directional lights: albedo x the ambient light
// (and the glow once); pixels where nothing was drawn keep their G-buffer colour.
include "lighting.glsl"

void main() {
  vec2 uv = gl_FragCoord.xy / buffersize;
  vec4 albedo = texture2D(texture0, uv);
  if (texture2D(texture1, uv).r >= 1.0) {
    gl_FragColor = albedo;
    return;
  }
  vec3 colour = albedo.rgb * gl_LightSource[0].ambient.rgb;
#ifdef VX_GLOW
  colour += texture2D(texture7, uv).rgb;
#endif
  gl_FragColor = vec4(colour, albedo.a);
}
