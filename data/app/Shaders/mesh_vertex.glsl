// What every mesh vertex shader reads from the engine. Include it first, before any
// code, so that its extension line comes before the first statement.
//
// Instances: instancematrix holds the world matrices of the instances drawn by one
// call; the fourth row of each (elements 3, 7, 11 and 15) carries the instance colour
// and reads as (0, 0, 0, 1) again once taken apart. With hardware instancing the
// instance is gl_InstanceIDARB, otherwise the one matrix at index 0.
//
// Skinning: bonecount above 0 (the height of the bone texture, a power of two) skins
// the vertex by up to four bones: the attribute boneindices holds their indices
// (0 to 255, not normalised) and gl_Color their weights. Bone b's matrix is row b of
// the float texture on unit 10 (texture10), four RGBA texels that are its columns.
// bonecount 0 draws the mesh unskinned, with gl_Color as its colour (the vertex colours,
// or the material colour when the mesh has none).
#ifdef VX_INSTANCED
#extension GL_ARB_draw_instanced : enable
#endif

uniform mat4 instancematrix[VX_MAX_PASS_SIZE];
uniform float bonecount;
uniform sampler2D texture10;
attribute vec4 boneindices;

mat4 InstanceMatrix(out vec4 colour) {
#ifdef VX_INSTANCED
  mat4 m = instancematrix[gl_InstanceIDARB];
#else
  mat4 m = instancematrix[0];
#endif
  colour = vec4(m[0][3], m[1][3], m[2][3], m[3][3]);
  m[0][3] = 0.0;
  m[1][3] = 0.0;
  m[2][3] = 0.0;
  m[3][3] = 1.0;
  return m;
}

mat4 BoneMatrix(float bone) {
  float row = (bone + 0.5) / bonecount;
  return mat4(texture2DLod(texture10, vec2(0.5 / 64.0, row), 0.0),
              texture2DLod(texture10, vec2(1.5 / 64.0, row), 0.0),
              texture2DLod(texture10, vec2(2.5 / 64.0, row), 0.0),
              texture2DLod(texture10, vec2(3.5 / 64.0, row), 0.0));
}

// The skinning matrix of the vertex (the identity when the mesh is not skinned).
mat4 SkinMatrix() {
  if (bonecount < 0.5) return mat4(1.0);
  return gl_Color.x * BoneMatrix(boneindices.x) + gl_Color.y * BoneMatrix(boneindices.y) +
         gl_Color.z * BoneMatrix(boneindices.z) + gl_Color.w * BoneMatrix(boneindices.w);
}

// The vertex colour: gl_Color, or white when gl_Color holds bone weights.
vec4 VertexColour() {
  return bonecount < 0.5 ? gl_Color : vec4(1.0);
}
