#pragma once
// Helpers for the math tests: float-precision closeness of vectors, quaternions and
// matrices, with the failing components in the message; a box watcher that counts.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

#include "math/box.h"
#include "math/box_watcher.h"
#include "math/matrix.h"
#include "math/plane.h"
#include "math/quat.h"
#include "math/vector.h"

namespace gh::test {

inline constexpr float kTol = 1e-5f;

inline ::testing::AssertionResult Near(std::initializer_list<float> got, std::initializer_list<float> want,
                                       float tol = kTol) {
  auto g = got.begin();
  auto w = want.begin();
  for (int i = 0; g != got.end(); ++g, ++w, ++i)
    if (!(std::fabs(*g - *w) <= tol))
      return ::testing::AssertionFailure() << "component " << i << ": " << *g << " vs " << *w;
  return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult Near(const Vec3f& a, const Vec3f& b, float tol = kTol) {
  return Near({a.x, a.y, a.z}, {b.x, b.y, b.z}, tol);
}
inline ::testing::AssertionResult Near(const Quatf& a, const Quatf& b, float tol = kTol) {
  return Near({a.x, a.y, a.z, a.w}, {b.x, b.y, b.z, b.w}, tol);
}
// q and -q stand for the same rotation.
inline ::testing::AssertionResult SameRotation(const Quatf& a, const Quatf& b, float tol = kTol) {
  if (Near(a, b, tol)) return ::testing::AssertionSuccess();
  return Near(a, Quatf{-b.x, -b.y, -b.z, -b.w}, tol);
}
inline ::testing::AssertionResult Near(const Mat4f& a, const Mat4f& b, float tol = kTol) {
  return Near({a.ix, a.iy, a.iz, a.iw, a.jx, a.jy, a.jz, a.jw, a.kx, a.ky, a.kz, a.kw, a.tx, a.ty, a.tz, a.tw},
              {b.ix, b.iy, b.iz, b.iw, b.jx, b.jy, b.jz, b.jw, b.kx, b.ky, b.kz, b.kw, b.tx, b.ty, b.tz, b.tw}, tol);
}

// Cases shared by the value vector and the script vector: Compare answers -1 as soon as
// a component is smaller, else 1 as soon as one is larger (not a total order).
struct Vec3CompareCase {
  Vec3f a, b;
  int want;
};
inline const Vec3CompareCase kVec3CompareCases[] = {
    {{1, 2, 3}, {1, 2, 3}, 0}, {{1, 0, 0}, {0, 1, 0}, -1}, {{0, 1, 0}, {1, 0, 0}, -1},
    {{2, 2, 2}, {1, 2, 2}, 1}, {{1, 2, 3}, {1, 2, 4}, -1}, {{-0.0f, 0, 0}, {0, 0, 0}, 0},
};

// GetMainAxis (TVec3) and MainAxis (Vec3f): 1-based, y winning ties.
struct MainAxisCase {
  Vec3f v;
  int want;
};
inline const MainAxisCase kMainAxisCases[] = {{{1, 1, 0}, 2}, {{2, 1, 2}, 3},  {{3, 1, 2}, 1}, {{0, 0, 0}, 2},
                                              {{0, 1, 1}, 2}, {{-5, 1, 2}, 1}, {{0, 0, -1}, 3}};

// MajorAxis of a plane's normal (TPlane and Planef): 0-based, ties to the later axis.
struct MajorAxisCase {
  Planef p;
  int want;
};
inline const MajorAxisCase kMajorAxisCases[] = {
    {{1, 1, 1, 0}, 2}, {{1, 1, 0, 0}, 1}, {{2, 1, 1, 0}, 0}, {{-2, 1, -3, 0}, 2}};

inline AABBf Box(float x0, float y0, float z0, float x1, float y1, float z1) {
  AABBf b;
  b.x0 = x0, b.y0 = y0, b.z0 = z0, b.x1 = x1, b.y1 = y1, b.z1 = z1;
  b.Update();
  return b;
}

// Counts the changes a box tells it of.
class CountingWatcher final : public BoxWatcher {
public:
  void BoxChanged() override { ++told; }
  int told = 0;
};

}  // namespace gh::test
