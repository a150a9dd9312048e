// Value matrices: builders, products, inverses and quaternion conversions.
#include "math/matrix.h"

#include <gtest/gtest.h>

#include <random>

#include "math_test_util.h"

namespace gh {
namespace {

using test::Near;

TEST(Mat4f, NewIsZeroAndIdentityIsExplicit) {
  EXPECT_EQ(Mat4f{}, Mat4f{});
  // A default Mat4f is all zeros, including tw, so code that needs an identity must ask for
  // Mat4f::Identity().
  Mat4f zero;
  for (int i = 0; i < 16; ++i) EXPECT_EQ(zero.data()[i], 0);
  Mat4f id = Mat4f::Identity();
  EXPECT_EQ(id.ix + id.jy + id.kz + id.tw, 4);
  EXPECT_EQ(id.iy + id.iw + id.tx, 0);
}

TEST(Mat4f, AxisRotations) {
  // FromYaw turns about y, taking +x to +z and +z to -x. FromPitch takes +y to +z. FromRoll takes
  // +x to +y and -y to +x.
  struct {
    Mat4f m;
    Vec3f in, want;
  } cases[] = {{Mat4f::FromYaw(90), {1, 0, 0}, {0, 0, 1}},     {Mat4f::FromYaw(90), {0, 0, 1}, {-1, 0, 0}},
               {Mat4f::FromPitch(90), {0, 1, 0}, {0, 0, 1}},   {Mat4f::FromRoll(90), {1, 0, 0}, {0, 1, 0}},
               {Mat4f::FromPitch(-90), {0, -1, 0}, {0, 0, 1}}, {Mat4f::FromRoll(90), {0, -1, 0}, {1, 0, 0}}};
  for (auto& c : cases) EXPECT_TRUE(Near(c.m.TimesVector(c.in), c.want));
}

TEST(Mat4f, ProductAppliesTheRightFactorFirst) {
  // A.Times(B) applies B first. The yaw takes (1,0,0) to (0,0,1), and the translation then adds
  // (1,2,3), giving (1,2,4).
  Mat4f m = Mat4f::FromTranslation({1, 2, 3}).Times(Mat4f::FromYaw(90));
  EXPECT_TRUE(Near(m.TimesPoint({1, 0, 0}), {1, 2, 4}));
  EXPECT_EQ(Mat4f::FromYawPitchRoll(0, 0, 0), Mat4f::Identity());
  // Yaw·Pitch·Roll: roll acts first.
  Mat4f ypr = Mat4f::FromYaw(30).Times(Mat4f::FromPitch(20)).Times(Mat4f::FromRoll(10));
  EXPECT_EQ(Mat4f::FromYawPitchRoll(30, 20, 10), ypr);
  // FromEuler takes its angles as x, y, z (pitch, yaw, roll), so {20, 30, 10} matches yaw 30,
  // pitch 20, roll 10.
  EXPECT_TRUE(Near(Mat4f::FromYawPitchRoll(30, 20, 10), Mat4f::FromRotation(Quatf::FromEuler({20, 30, 10}))));
}

TEST(Mat4f, FromTransRotScaleAndItsInverse) {
  // The fixed seed keeps the 50 cases the same on every run. Scales under 0.2 in size are skipped
  // because near-singular matrices would fail the 1e-4 inverse check.
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> u(-3, 3);
  for (int n = 0; n < 50; ++n) {
    Vec3f p{u(rng), u(rng), u(rng)}, s{u(rng), u(rng), u(rng)};
    if (std::fabs(s.x) < 0.2f || std::fabs(s.y) < 0.2f || std::fabs(s.z) < 0.2f) continue;
    Quatf q = Quatf::FromAngleAxis(u(rng) * 50, Vec3f{u(rng), u(rng), u(rng)}.Normalized());
    Mat4f m = Mat4f::FromTransRotScale(p, q, s);
    EXPECT_TRUE(Near(m.Inverse().Times(m), Mat4f::Identity(), 1e-4f));
    Mat4f made;
    made.MakeTransRotScale(p, q, s);
    EXPECT_TRUE(Near(made, m, 1e-6f));
    // FromTransRotScale scales, then rotates, then translates: the point (1,0,0) ends at p +
    // R·(s.x, 0, 0).
    EXPECT_TRUE(Near(m.TimesPoint({1, 0, 0}), p + Mat4f::FromRotation(q).TimesVector({s.x, 0, 0}), 1e-5f));
  }
}

TEST(Mat4f, InverseForms) {
  Mat4f m = Mat4f::FromTranslation({4, -5, 6}).Times(Mat4f::FromYawPitchRoll(10, 20, 30));
  EXPECT_TRUE(Near(m.MyInverse(), m.Inverse()));
  Mat4f w = m;
  w.iw = w.jw = w.kw = 3;  // the affine inverse ignores and clears the w column
  Mat4f inv = w.Inverse();
  EXPECT_EQ(inv.iw + inv.jw + inv.kw, 0);
  EXPECT_EQ(inv.tw, 1);
  EXPECT_FALSE(std::isfinite(Mat4f::FromScale({1, 0, 1}).Inverse().ix));  // singular: no report
  Mat4f t = m.Transpose();
  EXPECT_EQ(t.iy, m.jx);
  // Transposing moves the translation row into the w column.
  EXPECT_EQ(t.iw, m.tx);
  EXPECT_EQ(t.Transpose(), m);
  // Cofactor = determinant · inverse-transpose for the 3x3 part.
  Mat4f c = Mat4f::FromScale({2, 3, 4}).Cofactor();
  // For diag(2, 3, 4) the determinant is 24, so the cofactor diagonal is 24/2, 24/3 and 24/4. Only
  // the 3x3 part is filled, which leaves tw at 0.
  EXPECT_EQ(c.ix, 12);
  EXPECT_EQ(c.jy, 8);
  EXPECT_EQ(c.kz, 6);
  EXPECT_EQ(c.tw, 0);
}

TEST(Mat4f, RotationFromMatrixCoversAllBranches) {
  // Quaternions dominated by w, x, y and z select branches 0 to 3.
  Quatf qs[] = {Quatf::FromAngleAxis(20, Vec3f{1, 2, 3}.Normalized()),
                Quatf::FromAngleAxis(170, Vec3f{1, 0.1f, 0.2f}.Normalized()),
                Quatf::FromAngleAxis(170, Vec3f{0.1f, 1, 0.2f}.Normalized()),
                Quatf::FromAngleAxis(170, Vec3f{0.2f, 0.1f, 1}.Normalized())};
  for (const Quatf& q : qs) {
    Mat4f m = Mat4f::FromRotation(q);
    // Rotation2 reads a quaternion only from an unscaled matrix. With a uniform scale of 2,
    // Rotation still recovers q but Rotation2 does not.
    EXPECT_TRUE(test::SameRotation(m.Rotation2(), q));
    Mat4f scaled = Mat4f::FromTransRotScale({1, 2, 3}, q, {2, 2, 2});
    EXPECT_TRUE(test::SameRotation(scaled.Rotation(), q));
    EXPECT_FALSE(test::SameRotation(scaled.Rotation2(), q));
  }
  // Branch 3 answers with the negated form.
  Quatf z = Quatf::FromAngleAxis(170, Vec3f{0.2f, 0.1f, 1}.Normalized());
  EXPECT_TRUE(Near(Mat4f::FromRotation(z).Rotation2(), {-z.x, -z.y, -z.z, -z.w}));
}

TEST(Mat4f, ProjectionBuilders) {
  Mat4f f = Mat4f::FromFrustum(-1, 1, -1, 1, 1, 100);
  // With n = 1 and f = 100: ix is 2n/(r-l) = 1, kz is (f+n)/(f-n), tz is -2fn/(f-n), and kw = 1
  // makes the output w equal z.
  EXPECT_EQ(f.ix, 1);
  EXPECT_EQ(f.jy, 1);
  EXPECT_FLOAT_EQ(f.kz, 101.0f / 99);
  EXPECT_EQ(f.kw, 1);
  EXPECT_FLOAT_EQ(f.tz, -200.0f / 99);
  EXPECT_EQ(f.tw, 0);
  // The lambda applies the k and t columns to (0, 0, z). At z = 1 it gives (101 - 200)/99 = -1,
  // and at z = 100 it gives (10100 - 200)/(99·100) = 1.
  auto depth = [&f](float z) {
    Vec4f r = {z * f.kx + f.tx, z * f.ky + f.ty, z * f.kz + f.tz, z * f.kw + f.tw};
    return r.z / r.w;
  };
  EXPECT_NEAR(depth(1), -1, 1e-6);
  EXPECT_NEAR(depth(100), 1, 1e-6);

  Mat4f o = Mat4f::FromOrtho(0, 800, 600, 0, -1, 1);
  // 0.0025 is 2/800. jy is 2/(0 - 600), negative because top = 0 and bottom = 600, and ty = 1 maps
  // y = 0 to +1. kz is 2/(1 - (-1)) = 1.
  EXPECT_TRUE(Near({o.ix, o.tx, o.jy, o.ty, o.kz, o.tz, o.tw}, {0.0025f, -1, -1.0f / 300, 1, 1, 0, 1}, 1e-7f));

  Mat4f inf = Mat4f::FromInfiniteFrustum(-1, 1, -1, 1, 2);
  // The 0.001 keeps depth just inside the far limit. With n = 2 it gives kz = 0.999 and tz =
  // -1.998.
  EXPECT_EQ(inf.kz, 1 - 0.001f);
  EXPECT_EQ(inf.tz, 2 * (0.001f - 1));
  EXPECT_EQ(inf.tw, 0);
  EXPECT_NEAR((2 * inf.kz + inf.tz) / 2, 0, 1e-6);  // depth 0 at the near plane
}

TEST(Mat4f, DirectionBuilders) {
  // The last argument picks which axis (1 = I, 2 = J, 3 = K) is turned onto the normalised
  // direction. A zero direction gives the identity, and a determinant of 1 shows the result is a
  // pure rotation.
  EXPECT_TRUE(Near(Mat4f::FromDir({0, 0, 5}, 3), Mat4f::Identity()));
  EXPECT_EQ(Mat4f::FromDir({0, 0, 0}, 3), Mat4f::Identity());
  EXPECT_TRUE(Near(Mat4f::FromDir({1, 0, 0}, 3).K(), {1, 0, 0}));
  EXPECT_TRUE(Near(Mat4f::FromDir({1, 0, 0}, 1).I(), {1, 0, 0}));
  EXPECT_TRUE(Near(Mat4f::FromDir({0, 2, 0}, 2).J(), {0, 1, 0}));
  Mat4f d = Mat4f::FromDir(Vec3f{1, 2, 3}, 3);
  EXPECT_TRUE(Near(d.K(), Vec3f{1, 2, 3}.Normalized()));
  EXPECT_NEAR(d.Determinant(), 1, 1e-5);

  Mat4f base;
  base.tx = 7;
  // The result keeps base's translation and has tw 1 even though base's tw was 0.
  Mat4f m = Mat4f::FromDirection({0, 0, 2}, nullptr, base);
  EXPECT_TRUE(Near(m.K(), {0, 0, 1}));
  EXPECT_TRUE(Near(m.I(), {1, 0, 0}));
  EXPECT_TRUE(Near(m.J(), {0, 1, 0}));
  EXPECT_EQ(m.tx, 7);
  EXPECT_EQ(m.tw, 1);
}

TEST(Mat4f, TransformsOfNormalsPlanesAndLines) {
  Mat4f s = Mat4f::FromScale({2, 1, 1});
  // A normal of the plane x = y keeps standing on the stretched plane.
  EXPECT_TRUE(Near(s.TimesNormal({1, -1, 0}), {0.5f, -1, 0}));
  Mat4f t = Mat4f::FromTranslation({0, 5, 0});
  Planef moved = t.TimesPlane(Planef::Ground());
  // Moving the ground plane up by 5 gives y - 5 = 0, so d becomes -5. TimesLine moves the origin
  // as a point and leaves the delta untouched by the translation.
  EXPECT_TRUE(Near({moved.nx, moved.ny, moved.nz, moved.d}, {0, 1, 0, -5}));
  Linef l = t.TimesLine({{1, 0, 0}, {0, 0, 2}});
  EXPECT_EQ(l.origin, (Vec3f{1, 5, 0}));
  EXPECT_EQ(l.delta, (Vec3f{0, 0, 2}));
}

TEST(Mat4f, NormalisingAndAccessors) {
  Mat4f m = Mat4f::FromTransRotScale({1, 2, 3}, Quatf::FromAngleAxis(30, {0, 1, 0}), {2, 3, 0});
  // Scale returns the axis lengths. A zero z scale stays 0 through Normalized instead of being
  // divided into NaN.
  EXPECT_TRUE(Near(m.Scale(), {2, 3, 0}));
  Mat4f n = m.Normalized();
  EXPECT_TRUE(Near(n.Scale(), {1, 1, 0}));
  EXPECT_EQ(n.Translation(), (Vec3f{1, 2, 3}));
  Mat4f self = m;
  self.SelfNormalize();
  EXPECT_TRUE(Near(self, n));
  EXPECT_EQ(m.Row(3), (Vec4f{1, 2, 3, 1}));
  // ToMat3().ToMat4() drops the translation and sets tw to 1.
  EXPECT_EQ(m.ToMat3().ToMat4().tx, 0);
  EXPECT_EQ(m.ToMat3().ToMat4().tw, 1);
}

}  // namespace
}  // namespace gh
