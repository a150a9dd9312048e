/*
 * Works out a spot light's cone from its range and outer half-angle alone. It covers two
 * sphere-in-cone tests (a strict one and a looser one), the local box, the projection frame, the
 * culling pyramid placed by the light's matrix, and the shader's falloff between the inner and
 * outer angles.
 */
#include "render/spot_cone.h"

#include <algorithm>
#include <cmath>

#include "math/degrees.h"

namespace gh {

float SpotVolumeContainsPoint(const Vec3f& p, float radius, float range, float outerAngle) {
  if (p.z > range + radius || p.z < -radius) return 0.0f;
  // The allowed radius grows with depth, measured from an apex pushed back by radius: at 45
  // degrees, radius 1 and z 3 it is 4, so (3, 2, 3) is inside because 13 < 16.
  const float k = (radius + p.z) * float(Tan(outerAngle));
  return p.x * p.x + p.y * p.y < k * k ? 1.0f : 0.0f;
}

int SpotQueryVolumeContainsPoint(const Vec3f& p, float radius, float range, float outerAngle) {
  if (p.z > range + radius || p.z < -radius) return 0;
  // Widening along the cone's slant lets spheres that touch the side through: at 45 degrees,
  // radius 1 and z 3 the limit is (1 + 3·0.707) / 0.707 ≈ 4.41.
  const float k = (radius + p.z * float(Sin(outerAngle))) / float(Cos(outerAngle));
  return p.x * p.x + p.y * p.y < k * k ? 1 : 0;
}

AABBf SpotLocalBox(float range, float outerAngle) {
  const float w = range * float(Tan(outerAngle));
  AABBf box;
  box.SetCorners({-w, -w, 0});
  box.Extend({w, w, range});
  box.Update();
  return box;
}

Mat4f SpotProjectionMatrix(const Mat4f& light, float outerAngle) {
  const float t = -float(Tan(outerAngle));
  Mat4f m = light;
  m.ix *= t, m.iy *= t, m.iz *= t;
  m.jx *= t, m.jy *= t, m.jz *= t;
  return m;
}

ConvexSolid SpotVolume(float range, float outerAngle, const Mat4f& light) {
  const float w = range * float(Tan(outerAngle));
  ConvexSolid s = MakeSolidPyramid(1, 1, 1);
  s.Translate(0, -0.5f, 0);
  s.Rotate(-90, 0, 0);
  s.Scale(2 * w, 2 * w, range);
  // The light's turn without its scale, then its position.
  Mat4f place = light.Normalized();
  place.tx = light.tx, place.ty = light.ty, place.tz = light.tz;
  for (Vec3f& v : s.vertex) v = place.TimesPoint(v);
  s.Update();
  return s;
}

float SpotConeFactor(float cosAngle, float innerAngle, float outerAngle) {
  const float ci = float(Cos(innerAngle)), co = float(Cos(outerAngle));
  // When the inner cosine does not exceed the outer one, the falloff becomes a hard edge at the
  // outer angle, avoiding a zero or negative span. Otherwise, inner 30, outer 45 and cosAngle 0.8
  // give (0.8 - 0.707) / 0.159 ≈ 0.58.
  if (ci <= co) return cosAngle >= co ? 1.0f : 0.0f;
  return std::clamp((cosAngle - co) / (ci - co), 0.0f, 1.0f);
}

bool ConeAnglesUsable(float innerAngle, float outerAngle) {
  return std::isfinite(innerAngle) && std::isfinite(outerAngle) && outerAngle > 0 && outerAngle < 90;
}

}  // namespace gh
