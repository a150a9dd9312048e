/*
 * Computes the per-stage geometry of cascaded shadows, with no state of its own. CascadeCenters,
 * CascadeCornerInCamera and CascadeArea give each stage's centre depth and half-extent.
 * CascadeSnapStep and CascadeSnapMove keep a stage's view on a two-texel grid. CascadeQuadrant
 * places a stage in the shared depth buffer.
 */
#include "render/cascade.h"

#include <cmath>

namespace gh {

void CascadeCenters(const float viewrange[kCascadeStages], float center[kCascadeStages]) {
  center[0] = viewrange[0] / 2;
  // Example: far distances 10 and 30 give centres 5 and 20.
  for (int i = 1; i < kCascadeStages; ++i) center[i] = viewrange[i - 1] + (viewrange[i] - viewrange[i - 1]) / 2;
}

Vec3f CascadeCornerInCamera(int projMode, float theta, float aspect, float zoom, const int viewport[4], float z) {
  const float x0 = float(viewport[0]), y0 = float(viewport[1]), vw = float(viewport[2]), vh = float(viewport[3]);
  Vec3f v{-x0, -y0, z};
  v.x = (v.x - vw / 2) / vw * 2;
  v.y = (v.y - vh / 2) / vh * 2 / aspect;
  if (projMode == 1) {
    v.x = v.x * z * theta;
    v.y = v.y * z * theta;
  } else if (projMode == 2) {
    v.x = v.x * (vw / 2) / zoom;
    v.y = v.y * (vh / 2) * aspect / zoom;
  }
  v.y = -v.y;
  return v;
}

float CascadeArea(const Vec3f& corner, float center) { return corner.DistanceTo(Vec3f{0, 0, center}); }

float CascadeSnapStep(float area, int resolution) {
  const int half = resolution / 2;
  return half > 0 ? 2 * area / float(half) : 0.0f;
}

namespace {

float Snapped(float o, float step) {
  const float a = o / step;
  const float n = std::floor(a);
  // Rounds half up, also for negatives: a = -2.5 has floor -3 and remainder 0.5, giving -2.
  return n + (a - n >= 0.5f ? 1.0f : 0.0f);
}

}  // namespace

Vec3f CascadeSnapMove(const Vec3f& o, float step) {
  // A zero, negative, NaN or infinite step gives no move, which covers the 0 step returned for
  // resolutions below 2.
  if (!(step > 0) || !std::isfinite(step)) return {0, 0, 0};
  return {o.x - Snapped(o.x, step) * step, o.y - Snapped(o.y, step) * step, 0};
}

void CascadeQuadrant(int stage, int r, int viewport[4]) {
  viewport[0] = (stage & 1) ? r : 0;
  viewport[1] = (stage & 2) ? r : 0;
  viewport[2] = r;
  viewport[3] = r;
}

}  // namespace gh
