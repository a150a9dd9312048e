// The G-buffer: what the mesh fragment shaders write and the deferred light pass reads
// (light pass units in brackets).
//   colour 0 (unit 0): rgb diffuse colour, a its alpha
//   colour 1 (unit 2): rgb the camera-space normal as n * 0.5 + 0.5, a 1
//   colour 2 (unit 3): r specular intensity, g gloss; its presence turns specular on
//   colour 3 (unit 7): rgb glow; its presence turns glow on. Sprites in an additive
//                      material (coronas, particles) add their light here alone.
//   depth    (unit 1): the scene depth
// Outputs beyond the buffer's colour attachments are dropped by GL. The shaders that
// read the G-buffer define GBUFFER_READER first: a program that writes gl_FragColor may
// not hold a function that writes gl_FragData.

#ifndef GBUFFER_READER
void WriteGBuffer(vec4 diffuse, vec3 normal, float specularValue, float glossValue, vec3 glow) {
  gl_FragData[0] = diffuse;
  gl_FragData[1] = vec4(normalize(normal) * 0.5 + 0.5, 1.0);
  gl_FragData[2] = vec4(specularValue, glossValue, 0.0, 1.0);
  gl_FragData[3] = vec4(glow, 1.0);
}
#endif

vec3 GBufferNormal(vec4 texel) {
  return normalize(texel.xyz * 2.0 - 1.0);
}

float GBufferSpecular(vec4 texel) {
  return texel.r;
}

float GBufferGloss(vec4 texel) {
  return texel.g;
}
