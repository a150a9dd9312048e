#pragma once
// The stages of a directional light's cascaded shadows: the viewing camera's view is cut
// along its axis at the stages' far distances; each stage gets an orthographic view of
// the sphere around its slice, snapped to its texel grid, drawn into one quadrant of a
// depth buffer of twice the resolution. Pure functions, shared by the light, the light
// pass and the tests.
#include "math/vector.h"

namespace gh {

inline constexpr int kCascadeStages = 4;

// Each stage's centre along the camera's axis: halfway between its near distance (the
// previous stage's far distance, 0 for stage 0) and its far distance.
void CascadeCenters(const float viewrange[kCascadeStages], float center[kCascadeStages]);
// The camera-space point under the top-left corner (0, 0) of a camera's viewport at
// the given depth, as the camera's ToWorld finds it, from the camera's settings as they
// stand (the viewport is not brought up to date from the current buffer).
Vec3f CascadeCornerInCamera(int projMode, float theta, float aspect, float zoom, const int viewport[4], float depth);
// A stage's half-extent: the distance from its centre point (0, 0, center) to the
// camera-space point under the viewport's top-left corner at the stage's far distance.
float CascadeArea(const Vec3f& cornerInCamera, float center);
// The snap step of a stage: two texels, 2 x area / (resolution / 2) with an integer
// division (resolutions below 2 have no grid: 0).
float CascadeSnapStep(float area, int resolution);
// The move in the light's own X and Y that puts the world origin (given in the light's
// space) on the step grid: (o.x - nx·step, o.y - ny·step), n rounded half up.
Vec3f CascadeSnapMove(const Vec3f& originInLight, float step);
// A stage's quadrant of the depth buffer as a viewport (x, y from the top, width,
// height): stage 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right.
void CascadeQuadrant(int stage, int resolution, int viewport[4]);

}  // namespace gh
