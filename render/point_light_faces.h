#pragma once
// The six faces of a point light: the 90-degree views its shadow passes render (one 2D
// depth buffer each, no cube map), the pyramid culling volumes that say which faces a
// changed mesh touches, and the matrices the light pass draws and samples each face
// with. Pure data and functions, shared by the light, the light pass and the tests.
#include "math/convex_solid.h"
#include "math/matrix.h"
#include "math/vector.h"

namespace gh {

// Face update flags of drawShadowNeeded: a dynamic flag per face, and its static flag
// (the dynamic one times 64).
enum PointLightFaceFlags {
  UPDATE_POSITIVEX = 1,
  UPDATE_NEGATIVEX = 2,
  UPDATE_POSITIVEY = 4,
  UPDATE_NEGATIVEY = 8,
  UPDATE_POSITIVEZ = 16,
  UPDATE_NEGATIVEZ = 32,
  UPDATE_POSITIVEX_STATIC = 64,
  UPDATE_NEGATIVEX_STATIC = 128,
  UPDATE_POSITIVEY_STATIC = 256,
  UPDATE_NEGATIVEY_STATIC = 512,
  UPDATE_POSITIVEZ_STATIC = 1024,
  UPDATE_NEGATIVEZ_STATIC = 2048,
};
inline constexpr int kPointLightDynamicFlags = 63;
inline constexpr int kPointLightAllFlags = 4095;

// One shadow pass: its culling volume, the flags it answers to and its view.
struct PointLightPass {
  int volume;
  int dynamicFlag, staticFlag;
  Vec3f direction, up;
};
extern const PointLightPass kPointLightPasses[6];

// Culling volume k raises dynamic flag 2^(5 - k) and static flag 64 x 2^(5 - k).
inline int PointLightVolumeDynamicFlag(int k) { return 1 << (5 - k); }
inline int PointLightVolumeStaticFlag(int k) { return 64 << (5 - k); }
// The dynamic flags whose static flag is raised in flags, raised too.
int PromoteStaticFlags(int flags);

// The light's matrix during shadow pass p (0 to 5): the pass's view with one element
// negated, placed at the light moved back along the view by offset.
Mat4f PointLightPassMatrix(int pass, const Vec3f& position, float offset);

// Culling volume k (0 to 5): the 90-degree pyramid with its apex at the light, opening
// along the view of the pass that uses it, its square base of side 2 x range at the
// distance range.
ConvexSolid PointLightVolume(int k, float range, const Vec3f& position);
// The turn (pitch, yaw, roll) that opens volume k's pyramid along its pass's view.
Vec3f PointLightVolumeTurn(int k);

// The light pass's face table: the face's direction (the `lightdirection` uniform), M1
// (the face's lookup frame: `lightmatrix0` is M1 x the camera matrix) and M2 (whose
// inverse, moved to the light, places the pyramid volume over the face's sector).
Vec3f PointLightFaceDirection(int face);
Mat4f PointLightFaceM1(int face);
Mat4f PointLightFaceM2(int face);
// The volume's model matrix: Inverse(M2) with the light's position as its translation,
// scaled by (2 x range, 2 x range, range).
Mat4f PointLightFaceVolumeMatrix(int face, const Vec3f& position, float range);

}  // namespace gh
