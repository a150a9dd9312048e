/*
 * Holds the fixed orientation data of a point light's six shadow faces. The pass table links each
 * render pass to a culling volume, its dynamic and static flags, and a view direction and up
 * vector. PointLightPassMatrix turns a pass into the matrix the light is posed at, and
 * PointLightVolume builds the face's culling pyramid. The same turn table is used by
 * PointLightVolumeTurn, so the value solids and the script solids get the same rotations.
 */
#include "render/point_light_faces.h"

namespace gh {

namespace {

enum Negated { kNegateIX, kNegateIZ, kNegateKX, kNegateKZ };

// Flips the sign of one basis component, mirroring the frame that FromDirection built.
Mat4f Negate(Mat4f m, Negated which) {
  switch (which) {
    case kNegateIX: m.ix = -m.ix; break;
    case kNegateIZ: m.iz = -m.iz; break;
    case kNegateKX: m.kx = -m.kx; break;
    case kNegateKZ: m.kz = -m.kz; break;
  }
  return m;
}

Mat4f FromRows(const Vec3f& i, const Vec3f& j, const Vec3f& k) {
  Mat4f m = Mat4f::Identity();
  m.ix = i.x, m.iy = i.y, m.iz = i.z;
  m.jx = j.x, m.jy = j.y, m.jz = j.z;
  m.kx = k.x, m.ky = k.y, m.kz = k.z;
  return m;
}

Mat4f Facing(const Vec3f& direction, const Vec3f& up, Negated which) {
  return Negate(Mat4f::FromDirection(direction, &up), which);
}

// Indexed by pass, in the same order as kPointLightPasses.
constexpr Negated kPassNegated[6] = {kNegateIZ, kNegateIX, kNegateIZ, kNegateIX, kNegateIX, kNegateIX};

// The turn of each volume: pitch, yaw, roll in degrees.
constexpr float kVolumeTurn[6][3] = {{90, 0, 0}, {-90, 0, 0}, {0, 0, 0}, {-180, 0, 0}, {0, 0, 90}, {0, 0, -90}};

}  // namespace

// Each row holds the volume index, the dynamic flag, the static flag, the view direction and the
// up vector. For example, pass 0 looks along +X and is culled with volume 4.
const PointLightPass kPointLightPasses[6] = {
    {4, UPDATE_NEGATIVEX, UPDATE_NEGATIVEX_STATIC, {1, 0, 0}, {0, -1, 0}},
    {1, UPDATE_POSITIVEZ, UPDATE_POSITIVEZ_STATIC, {0, 0, 1}, {0, -1, 0}},
    {5, UPDATE_POSITIVEX, UPDATE_POSITIVEX_STATIC, {-1, 0, 0}, {0, -1, 0}},
    {0, UPDATE_NEGATIVEZ, UPDATE_NEGATIVEZ_STATIC, {0, 0, -1}, {0, -1, 0}},
    {2, UPDATE_NEGATIVEY, UPDATE_NEGATIVEY_STATIC, {0, -1, 0}, {0, 0, -1}},
    {3, UPDATE_POSITIVEY, UPDATE_POSITIVEY_STATIC, {0, 1, 0}, {0, 0, 1}},
};

// Each face's static flag sits six bits above its dynamic one, as this shift requires. Example:
// static bit 6 raises dynamic bit 0.
int PromoteStaticFlags(int flags) { return flags | ((flags >> 6) & kPointLightDynamicFlags); }

Mat4f PointLightPassMatrix(int pass, const Vec3f& position, float offset) {
  const PointLightPass& p = kPointLightPasses[pass];
  Mat4f m = Facing(p.direction, p.up, kPassNegated[pass]);
  // Moves the eye back from the light against the view direction. For example, a light at the
  // origin in pass 0 with offset 0.5 is posed at (-0.5, 0, 0).
  const Vec3f t = position - p.direction * offset;
  m.tx = t.x, m.ty = t.y, m.tz = t.z;
  return m;
}

Vec3f PointLightVolumeTurn(int k) { return {kVolumeTurn[k][0], kVolumeTurn[k][1], kVolumeTurn[k][2]}; }

ConvexSolid PointLightVolume(int k, float range, const Vec3f& position) {
  // A unit pyramid is shifted down half a unit and scaled to a base 2 * range wide and a height of
  // range. It is then turned for face k and moved to the light; face 2 has no turn.
  ConvexSolid s = MakeSolidPyramid(1, 1, 1);
  s.Translate(0, -0.5f, 0);
  s.Scale(2 * range, range, 2 * range);
  const float* turn = kVolumeTurn[k];
  if (turn[0] != 0 || turn[1] != 0 || turn[2] != 0) s.Rotate(turn[0], turn[1], turn[2]);
  s.Translate(position.x, position.y, position.z);
  return s;
}

Vec3f PointLightFaceDirection(int face) {
  constexpr float kDirections[6][3] = {{1, 0, 0}, {0, 0, -1}, {-1, 0, 0}, {0, 0, 1}, {0, -1, 0}, {0, 1, 0}};
  return {kDirections[face][0], kDirections[face][1], kDirections[face][2]};
}

Mat4f PointLightFaceM1(int face) {
  switch (face) {
    case 0: return Facing({-1, 0, 0}, {0, 1, 0}, kNegateKX);
    case 1: return Facing({0, 0, -1}, {0, 1, 0}, kNegateKZ);
    case 2: return Facing({1, 0, 0}, {0, 1, 0}, kNegateKX);
    case 3: return Facing({0, 0, 1}, {0, 1, 0}, kNegateKZ);
    case 4: return FromRows({-1, 0, 0}, {0, 0, -1}, {0, 1, 0});
    default: return FromRows({-1, 0, 0}, {0, 0, 1}, {0, -1, 0});
  }
}

Mat4f PointLightFaceM2(int face) {
  switch (face) {
    case 0: return Facing({1, 0, 0}, {0, -1, 0}, kNegateIZ);
    case 1: return Facing({0, 0, -1}, {0, -1, 0}, kNegateIX);
    case 2: return Facing({-1, 0, 0}, {0, -1, 0}, kNegateIZ);
    case 3: return Facing({0, 0, 1}, {0, -1, 0}, kNegateIX);
    case 4: return FromRows({-1, 0, 0}, {0, 0, 1}, {0, 1, 0});
    default: return FromRows({-1, 0, 0}, {0, 0, -1}, {0, -1, 0});
  }
}

Mat4f PointLightFaceVolumeMatrix(int face, const Vec3f& position, float range) {
  // The rotation is the inverse of M2, and its translation is replaced by the light position
  // before the scale is applied.
  Mat4f m = PointLightFaceM2(face).Inverse();
  m.tx = position.x, m.ty = position.y, m.tz = position.z;
  return m.Times(Mat4f::FromScale({2 * range, 2 * range, range}));
}

}  // namespace gh
