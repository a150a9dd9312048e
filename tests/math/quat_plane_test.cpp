// Value quaternions and planes.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "math/matrix.h"
#include "math/plane.h"
#include "math/quat.h"
#include "math_test_util.h"

namespace gh {
namespace {

TEST(Quatf, AngleAxisConventions) {
  Quatf yaw = Quatf::FromAngleAxis(90, {0, 1, 0});
  EXPECT_TRUE(test::Near(yaw, {0, 0.7071068f, 0, 0.7071068f}));
  EXPECT_NEAR(yaw.Yaw(), 90, 1e-4);
  EXPECT_NEAR(yaw.Pitch(), 0, 1e-4);
  EXPECT_NEAR(yaw.Roll(), 0, 1e-4);
  // Pitch is measured with the opposite sign about +x.
  EXPECT_NEAR(Quatf::FromAngleAxis(90, {1, 0, 0}).Pitch(), -90, 0.03);  // asin near ±1
  // Matrix links: +y is FromYaw(θ), +x is FromPitch(−θ), +z is FromRoll(−θ).
  EXPECT_TRUE(test::Near(Mat4f::FromRotation(Quatf::FromAngleAxis(30, {0, 1, 0})), Mat4f::FromYaw(30)));
  EXPECT_TRUE(test::Near(Mat4f::FromRotation(Quatf::FromAngleAxis(30, {1, 0, 0})), Mat4f::FromPitch(-30)));
  EXPECT_TRUE(test::Near(Mat4f::FromRotation(Quatf::FromAngleAxis(30, {0, 0, 1})), Mat4f::FromRoll(-30)));
}

TEST(Quatf, TimesMeansFirstThenSecond) {
  Quatf a = Quatf::FromAngleAxis(40, Vec3f{1, 2, 3}.Normalized());
  Quatf b = Quatf::FromAngleAxis(-75, Vec3f{0, 1, -1}.Normalized());
  EXPECT_TRUE(test::Near(Mat4f::FromRotation(a.Times(b)), Mat4f::FromRotation(b).Times(Mat4f::FromRotation(a))));
  EXPECT_TRUE(test::Near(a.Times(a.Conjugate()), Quatf{}));
}

TEST(Quatf, EulerRoundTripsThroughQuaternionAndMatrix) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> pitch(-89, 89), angle(-180, 180);
  for (int n = 0; n < 200; ++n) {
    Vec3f e{pitch(rng), angle(rng), angle(rng)};
    Quatf q = Quatf::FromEuler(e);
    EXPECT_TRUE(test::Near(q.ToEuler(), e, 2e-3f)) << e.x << "," << e.y << "," << e.z;
    Mat4f m = Mat4f::FromYawPitchRoll(e.y, e.x, e.z);
    EXPECT_TRUE(test::Near(Mat4f::FromRotation(q), m, 1e-5f));
    EXPECT_TRUE(test::SameRotation(m.Rotation(), q, 1e-5f));
  }
}

TEST(Quatf, SlerpCases) {
  Quatf q = Quatf::FromAngleAxis(50, Vec3f{1, 1, 0}.Normalized());
  Quatf a = Quatf::FromAngleAxis(-20, Vec3f{0, 0, 1});
  Quatf negQ{-q.x, -q.y, -q.z, -q.w};
  for (float t : {0.0f, 0.25f, 0.5f, 1.0f}) {
    EXPECT_TRUE(test::Near(q.Slerp(q, t), q)) << t;
    EXPECT_TRUE(test::Near(q.Slerp(negQ, t), q)) << t;  // −q is q again
  }
  EXPECT_TRUE(test::Near(q.Slerp(a, 0), q));
  EXPECT_TRUE(test::Near(q.Slerp(a, 1), a));
  Quatf negA{-a.x, -a.y, -a.z, -a.w};
  EXPECT_LT(q.Dot(negA), 0);
  EXPECT_TRUE(test::Near(q.Slerp(negA, 1), a));  // the shorter arc ends at −(−a)
  // Halfway between identity and a 90° yaw is a 45° yaw.
  EXPECT_TRUE(test::Near(Quatf{}.Slerp(Quatf::FromAngleAxis(90, {0, 1, 0}), 0.5f),
                         Quatf::FromAngleAxis(45, {0, 1, 0})));
}

TEST(Quatf, AngleAxisAndAverageOmega) {
  float angle = -1;
  Vec3f axis{9, 9, 9};
  Quatf{}.ToAngleAxis(angle, axis);
  EXPECT_EQ(angle, 0);
  EXPECT_EQ(axis, Vec3f{});
  Quatf::FromAngleAxis(70, {0, 0.6f, 0.8f}).ToAngleAxis(angle, axis);
  EXPECT_NEAR(angle, 70, 1e-3);
  EXPECT_TRUE(test::Near(axis, {0, 0.6f, 0.8f}));

  EXPECT_EQ(Quatf{}.CalcAverageOmega(Quatf{}, 1), Vec3f{});
  Quatf q = Quatf::FromAngleAxis(33, Vec3f{1, 2, 2}.Normalized());
  EXPECT_TRUE(test::Near(q.CalcAverageOmega(q, 1), {}));
  // A quarter turn about +y in 2 time units: 45 degrees per unit about +y.
  EXPECT_TRUE(test::Near(Quatf{}.CalcAverageOmega(Quatf::FromAngleAxis(90, {0, 1, 0}), 2), {0, 45, 0}, 1e-3f));
  // From any start, along the shorter arc, whichever sign the target carries; the turn
  // is taken in world space (q, then the turn, gives the target).
  Quatf turn = Quatf::FromAngleAxis(-60, Vec3f{0, 0.6f, 0.8f});
  Quatf target = q.Times(turn);
  Quatf negTarget{-target.x, -target.y, -target.z, -target.w};
  Vec3f want{0, -0.6f * 120, -0.8f * 120};  // 60 degrees in 0.5: 120 per unit
  EXPECT_TRUE(test::Near(q.CalcAverageOmega(target, 0.5), want, 1e-2f));
  EXPECT_TRUE(test::Near(q.CalcAverageOmega(negTarget, 0.5), want, 1e-2f));
}

TEST(Quatf, IdentityTestIsExact) {
  EXPECT_TRUE(Quatf{}.IsIdentity());
  EXPECT_FALSE((Quatf{0, 0, 0, 1.0000001f}.IsIdentity()));
  EXPECT_TRUE(std::isnan(Quatf{0, 0, 0, 0}.Normalized().w));  // no zero test
}

TEST(Planef, DistancesAndConstruction) {
  EXPECT_EQ(Planef::Ground().Distance({3, 2, 1}), 2);
  EXPECT_EQ((Planef{0, 2, 0, 0}.Distance({0, 1, 0})), 2);  // the normal is not divided out
  Planef t = Planef::FromTriangle({0, 0, 0}, {1, 0, 0}, {0, 0, 1});
  EXPECT_EQ(t, (Planef{0, -1, 0, 0}));
  EXPECT_EQ(Planef::FromTriangle({0, 0, 0}, {1, 0, 0}, {2, 0, 0}).Normal(), Vec3f{});  // degenerate
  EXPECT_EQ(Planef::FromPointNormal({1, 2, 3}, {0, 0, 2}), (Planef{0, 0, 2, -6}));
  EXPECT_EQ((Planef{1, 2, 3, 4}.Inverse()), (Planef{-1, -2, -3, -4}));
  EXPECT_TRUE(test::Near({Planef{0, 3, 4, 10}.Normalized().ny, Planef{0, 3, 4, 10}.Normalized().d}, {0.6f, 2}));
}

TEST(Planef, MajorAxisGivesTiesToTheLaterAxis) {
  for (const auto& c : test::kMajorAxisCases) EXPECT_EQ(c.p.MajorAxis(), c.want) << &c - test::kMajorAxisCases;
}

TEST(Planef, SolveAndLineCrossings) {
  Planef p{1, 2, 4, -8};
  EXPECT_EQ(p.Distance(p.SolveX({0, 1, 1})), 0);
  EXPECT_EQ(p.Distance(p.SolveY({1, 0, 1})), 0);
  EXPECT_EQ(p.Distance(p.SolveZ({2, 1, 0})), 0);
  Linef line{{0, 4, 0}, {0, -2, 0}};
  EXPECT_EQ(Planef::Ground().IntersectLineParameter(line), 2);
  EXPECT_EQ(Planef::Ground().IntersectLine(line), (Vec3f{0, 0, 0}));
}

TEST(Planef, SegmentTest) {
  Planef g = Planef::Ground();
  Vec3f hit{9, 9, 9};
  EXPECT_TRUE(g.IntersectsSegment({0, 1, 0}, {0, -1, 0}, hit));
  EXPECT_EQ(hit, (Vec3f{0, 0, 0}));
  EXPECT_FALSE(g.IntersectsSegment({0, 2, 0}, {0, 1, 0}, hit));
  EXPECT_FALSE(g.IntersectsSegment({0, 0, 0}, {1, 0, 0}, hit));  // lying in the plane
  EXPECT_TRUE(g.IntersectsSegment({0, 1, 0}, {0, 0, 0}, hit));   // ending on it counts
  EXPECT_FALSE(g.IntersectsSegment({0, NAN, 0}, {0, -1, 0}, hit));
}

}  // namespace
}  // namespace gh
