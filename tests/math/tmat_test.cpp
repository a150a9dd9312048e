// Script-visible quaternions, planes and matrices: text forms, result arguments, the
// entries builders leave alone.
#include "math/tmat.h"

#include <gtest/gtest.h>

#include "math/tline.h"
#include "math/tplane.h"
#include "math/tquat.h"
#include "math/tvec.h"
#include "math_test_util.h"

namespace gh {
namespace {

// IsNull is an exact identity test: a w of 1.0000001 already gives 0.
TEST(TQuat, NewIsIdentityAndTextForm) {
  Ref<TQuat> q = New<TQuat>();
  EXPECT_EQ(q->IsNull(), 1);
  EXPECT_EQ(Quat(0, 0, 0, 1.0000001f)->IsNull(), 0);
  EXPECT_EQ(q->ToString(), "Quat(0.00000000,0.00000000,0.00000000,1.00000000)");
  // The components are stored unchecked, so a NaN x still leaves y readable as 2.
  EXPECT_EQ(Quat(NAN, 2, 3, 4)->Value().y, 2);  // no construction rule for quaternions
}

TEST(TQuat, ResultArgumentsAndReferences) {
  Ref<TQuat> a = TQuat::FromAngleAxis(90, Vec3(0, 1, 0).get());
  Ref<TQuat> into = New<TQuat>();
  // Slerp writes into a given result and returns it. At t = 1 the result equals the target.
  EXPECT_EQ(New<TQuat>()->Slerp(a.get(), 1, into.get()).get(), into.get());
  EXPECT_TRUE(test::Near(into->Value(), a->Value()));
  Ref<TVec3> euler = Vec3(9);
  // ToEuler places a pure yaw in the y component, giving (0, 90, 0).
  EXPECT_EQ(a->ToEuler(euler.get()).get(), euler.get());
  EXPECT_TRUE(test::Near(euler->Value(), {0, 90, 0}, 1e-4f));

  float angle = -1;
  Ref<TVec3> axis = Vec3(5);
  TVec3* old = axis.get();
  // ToAngleAxis returns 0, writes the angle through its float reference and replaces the axis
  // reference with a new vector instead of writing into the old one.
  EXPECT_EQ(TQuat::FromAngleAxis(70, Vec3(0, 0.6f, 0.8f).get())->ToAngleAxis(angle, axis), 0);
  EXPECT_NE(axis.get(), old);  // the reference now holds a new vector
  EXPECT_NEAR(angle, 70, 1e-3);
  EXPECT_TRUE(test::Near(axis->Value(), {0, 0.6f, 0.8f}));
  // The inverse of a 90° yaw negates the y part, and multiplying by it gives the identity.
  EXPECT_TRUE(test::Near(a->Inverse()->Value(), {0, -0.70710678f, 0, 0.70710678f}));
  EXPECT_TRUE(test::Near(a->Times(a->Inverse().get())->Value(), Quatf{}));
  EXPECT_NEAR(a->Yaw(), 90, 1e-4);
}

TEST(TPlane, InvertAndInverseDiffer) {
  Ref<TPlane> p = Plane(1, 2, 3, 4);
  Ref<TPlane> inv = p->Inverse();
  EXPECT_EQ(p->Value(), (Planef{1, 2, 3, 4}));  // Inverse leaves the plane alone
  EXPECT_EQ(inv->Value(), (Planef{-1, -2, -3, -4}));
  // Invert returns 0 and negates all four terms of the plane it is called on.
  EXPECT_EQ(p->Invert(), 0);  // Invert works in place
  EXPECT_EQ(p->Value(), (Planef{-1, -2, -3, -4}));
  EXPECT_EQ(Plane(0, 1, 0, -2)->ToString(), "Plane(0.00000000,1.00000000,0.00000000,-2.00000000)");
  // MajorAxis is 0-based with ties to the later axis (unlike GetMainAxis).
  for (const auto& c : test::kMajorAxisCases) {
    EXPECT_EQ(New<TPlane>(c.p)->MajorAxis(), c.want) << &c - test::kMajorAxisCases;
  }
  // For (1, 1, 0), where x and y tie, GetMainAxis returns 2.
  EXPECT_EQ(Vec3(1, 1, 0)->GetMainAxis(), 2);
}

TEST(TPlane, RaysLinesAndBuilders) {
  Ref<TPlane> g = TPlane::Ground();
  Ref<TVec3> out = Vec3(9);
  // The segment from y = 1 to y = -1 crosses the ground at the origin, and the hit is written to
  // out.
  EXPECT_EQ(g->IntersectsRay(Vec3(0, 1, 0).get(), Vec3(0, -1, 0).get(), out.get()), 1);
  EXPECT_EQ(out->Value(), Vec3f{});
  // A segment from y = 2 to y = 1 stays above the ground.
  EXPECT_EQ(g->IntersectsRay(Vec3(0, 2, 0).get(), Vec3(0, 1, 0).get(), out.get()), 0);
  EXPECT_EQ(g->IntersectsRay(Vec3(0, 1, 0).get(), Vec3(0, -1, 0).get(), nullptr), 1);  // no crash
  // The line starts at y = 4 and steps by -2 per unit, so 4 + 2·(-2) = 0 puts the crossing at
  // parameter 2.
  EXPECT_EQ(g->t_IntersectLine(Line(0, 4, 0, 0, -2, 0).get()), 2);
  EXPECT_EQ(g->IntersectsLine(Line(3, 4, 0, 0, -2, 0).get())->Value(), (Vec3f{3, 0, 0}));
  // For the ground plane the distance is the point's y.
  EXPECT_EQ(g->DistanceToPoint(Vec3(3, 2, 1).get()), 2);
  Ref<TPlane> tri = TPlane::FromTriangle(Vec3(0).get(), Vec3(1, 0, 0).get(), Vec3(0, 0, 1).get());
  // The winding of (0,0,0), (1,0,0), (0,0,1) gives a normal of -y.
  EXPECT_EQ(tri->Value(), (Planef{0, -1, 0, 0}));
  Ref<TPlane> into = New<TPlane>();
  EXPECT_EQ(TPlane::FromPointNormal(Vec3(0, 3, 0).get(), Vec3(0, 1, 0).get(), into.get()).get(), into.get());
  // d = -(n·p) = -(1·3) = -3.
  EXPECT_EQ(into->Value(), (Planef{0, 1, 0, -3}));
  // SolveY keeps x and z and picks the y that lies on the plane.
  EXPECT_EQ(g->SolveY(Vec3(4, 7, 5).get())->Value(), (Vec3f{4, 0, 5}));
  EXPECT_EQ(g->Normal()->Value(), (Vec3f{0, 1, 0}));
}

TEST(TMat4, NewIsZeroAndRowsCarryTheVec4Rule) {
  Ref<TMat4> m = New<TMat4>();
  // A new matrix is all zero, not the identity.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(m->Pointer()[i], 0);
  Ref<TMat4> t = TMat4::FromTranslation(Vec3(1, 2, 3).get());
  EXPECT_EQ(t->GetRow(3)->Value(), (Vec4f{1, 2, 3, 3}));  // w repeats z, not tw
  EXPECT_EQ(t->GetRow(0)->Value(), (Vec4f{1, 0, 0, 0}));
  // Rows outside 0 to 3 give null.
  EXPECT_FALSE(t->GetRow(4));
  EXPECT_FALSE(t->GetRow(-1));
  EXPECT_EQ(t->Translation()->Value(), (Vec3f{1, 2, 3}));
  EXPECT_EQ(TMat4::Identity()->Value(), Mat4f::Identity());
  Ref<TMat4> z = New<TMat4>();
  // LoadIdentity turns the zero matrix into the identity.
  z->LoadIdentity();
  EXPECT_EQ(z->Value(), Mat4f::Identity());
}

TEST(TMat4, TextForms) {
  Ref<TMat3> m3 = New<TMat3>();
  m3->ix = 1;
  // A TMat3 still prints the Mat4{ header, with a comma after every value. Mat4 rows carry no
  // trailing comma.
  EXPECT_EQ(m3->ToString(),
            "Mat4{\n1.00000000,0.00000000,0.00000000,\n0.00000000,0.00000000,0.00000000,\n"
            "0.00000000,0.00000000,0.00000000,\n}\n");
  EXPECT_EQ(TMat4::Identity()->ToString(),
            "Mat4{\n1.00000000,0.00000000,0.00000000,0.00000000\n0.00000000,1.00000000,0.00000000,0.00000000\n"
            "0.00000000,0.00000000,1.00000000,0.00000000\n0.00000000,0.00000000,0.00000000,1.00000000\n}\n");
}

TEST(TMat4, ResultArgumentsMayAliasTheOperands) {
  Ref<TMat4> m = TMat4::FromTranslation(Vec3(1, 2, 3).get());
  Ref<TMat4> yaw = TMat4::FromYaw(90);
  // The result may be the left operand itself.
  EXPECT_EQ(m->Times(yaw.get(), m.get()).get(), m.get());  // m = m·yaw
  // Yaw is applied before the translation: (1, 0, 0) turns to (0, 0, 1), and adding (1, 2, 3)
  // gives (1, 2, 4).
  EXPECT_TRUE(test::Near(m->TimesPoint(Vec3(1, 0, 0).get())->Value(), {1, 2, 4}));
  Ref<TMat4> inv = New<TMat4>();
  inv->iw = inv->jw = inv->kw = 5;
  m->Inverse(inv.get());
  // Inverse overwrites the 5s placed in the result's w column.
  EXPECT_EQ(inv->iw + inv->jw + inv->kw, 0);
  EXPECT_TRUE(test::Near(inv->Times(m.get())->Value(), Mat4f::Identity()));
  // The matrix is inverted in place, with itself as the result.
  m->Inverse(m.get());  // in place
  EXPECT_TRUE(test::Near(m->Value(), inv->Value()));
}

TEST(TMat4, BuildersWriteOnlyTheirEntries) {
  Ref<TMat4> r = New<TMat4>();
  r->tx = 7;
  r->iy = 9;
  TMat4::FromYaw(90, r.get());
  // A rotation builder given a result writes only the rotation entries. tx and iy keep their
  // earlier values, and iz becomes 1 for the 90° yaw.
  EXPECT_EQ(r->tx, 7);  // not written by FromYaw
  EXPECT_EQ(r->iy, 9);
  EXPECT_EQ(r->iz, 1);
  // FromYawPitchRoll accepts a result and does not write it.
  Ref<TMat4> untouched = New<TMat4>();
  Ref<TMat4> ypr = TMat4::FromYawPitchRoll(30, 20, 10, untouched.get());
  EXPECT_NE(ypr.get(), untouched.get());
  EXPECT_EQ(untouched->Value(), Mat4f{});
  // Yaw 30, pitch 20 and roll 10 match the Euler vector (pitch, yaw, roll) = (20, 30, 10).
  EXPECT_TRUE(test::Near(ypr->Value(), TMat4::FromRotation(Vec3(20, 30, 10)->ToQuat().get())->Value()));
  Ref<TMat4> rot = New<TMat4>();
  rot->tx = 3;
  TMat4::FromRotation(New<TQuat>().get(), rot.get());
  EXPECT_EQ(rot->tx, 3);
  EXPECT_EQ(rot->ix, 1);
  // FromRotation writes tw as 1 but leaves the translation entries alone.
  EXPECT_EQ(rot->tw, 1);
  Ref<TMat4> dir = New<TMat4>();
  dir->ty = 4;
  TMat4::FromDirection(Vec3(0, 0, 1).get(), nullptr, dir.get());
  EXPECT_EQ(dir->ty, 4);
  EXPECT_TRUE(test::Near(dir->Value().I(), {1, 0, 0}));
  // The in-place makers.
  Ref<TMat4> mk = New<TMat4>();
  mk->MakeScale(Vec3(2, 3, 4).get());
  EXPECT_EQ(mk->Scale()->Value(), (Vec3f{2, 3, 4}));
  mk->MakeTranslation(Vec3(1, 1, 1).get());
  // MakeTranslation rewrites the whole matrix, so the earlier scale is gone.
  EXPECT_EQ(mk->Value(), Mat4f::FromTranslation({1, 1, 1}));
  mk->MakeRotation(TQuat::FromAngleAxis(90, Vec3(0, 1, 0).get()).get());
  EXPECT_TRUE(test::Near(mk->Value(), Mat4f::FromYaw(90)));
  mk->MakeTransRotScale(Vec3(1, 2, 3).get(), New<TQuat>().get(), Vec3(2).get());
  EXPECT_EQ(mk->Value(), Mat4f::FromTransRotScale({1, 2, 3}, {}, {2, 2, 2}));
}

TEST(TMat4, RotationScaleAndTransforms) {
  Ref<TQuat> q = TQuat::FromAngleAxis(40, Vec3(0.6f, 0, 0.8f).get());
  Ref<TMat4> m = TMat4::FromTransRotScale(Vec3(1, 2, 3).get(), q.get(), Vec3(2).get());
  EXPECT_TRUE(test::SameRotation(m->Rotation()->Value(), q->Value()));
  // With a scale of 2 in the matrix, Rotation still recovers q but Rotation2 does not.
  EXPECT_FALSE(test::SameRotation(m->Rotation2()->Value(), q->Value()));
  Ref<TQuat> into = New<TQuat>();
  EXPECT_EQ(m->Rotation(into.get()).get(), into.get());
  EXPECT_TRUE(test::Near(m->Scale()->Value(), {2, 2, 2}));
  EXPECT_TRUE(test::Near(m->Normalize()->Scale()->Value(), {1, 1, 1}));
  EXPECT_EQ(m->Copy()->Value(), m->Value());
  EXPECT_EQ(m->ToMat3()->ToMat4()->tw, 1);
  Ref<TMat4> rigid = TMat4::FromTranslation(Vec3(1, 2, 3).get())->Times(TMat4::FromRotation(q.get()).get());
  // On a rigid matrix, MyInverse agrees with the general Inverse.
  EXPECT_TRUE(test::Near(rigid->MyInverse()->Value(), rigid->Inverse()->Value()));
  EXPECT_TRUE(test::Near(m->TimesVector(Vec3(1, 0, 0).get())->Value(),
                         Mat4f::FromRotation(q->Value()).TimesVector({2, 0, 0})));
  Ref<TLine> l = m->TimesLine(Line(0, 0, 0, 1, 0, 0).get());
  EXPECT_TRUE(test::Near(l->Origin()->Value(), {1, 2, 3}));
  Ref<TPlane> p = TMat4::FromTranslation(Vec3(0, 5, 0).get())->TimesPlane(TPlane::Ground().get());
  // Moving the ground up by 5 gives d = -5.
  EXPECT_TRUE(test::Near({p->nx, p->ny, p->nz, p->d}, {0, 1, 0, -5}));
  EXPECT_TRUE(test::Near(TMat4::FromScale(Vec3(2, 1, 1).get())->TimesNormal(Vec3(1, 0, 0).get())->Value(),
                         {0.5f, 0, 0}));
  // The determinant of a uniform scale of 3 is 3³ = 27, and its ix cofactor is 3·3 = 9.
  EXPECT_EQ(TMat4::FromUniformScale(3)->Determinant(), 27);
  EXPECT_EQ(TMat4::FromUniformScale(3)->Cofactor()->ix, 9);
  // The transpose moves tx = 1 into iw.
  EXPECT_EQ(TMat4::FromTranslation(Vec3(1, 2, 3).get())->Transpose()->iw, 1);
  EXPECT_TRUE(test::Near(TMat4::FromDir(Vec3(1, 0, 0).get(), 1)->I()->Value(), {1, 0, 0}));
  // ix = 2 / (800 - 0) = 0.0025.
  EXPECT_EQ(TMat4::FromOrtho(0, 800, 600, 0, -1, 1)->ix, 0.0025f);
  EXPECT_EQ(TMat4::FromFrustum(-1, 1, -1, 1, 1, 100)->kw, 1);
  EXPECT_EQ(TMat4::FromInfiniteFrustum(-1, 1, -1, 1, 1)->kz, 0.999f);
  Ref<TMat4> s = TMat4::FromScale(Vec3(2, 0, 4).get());
  // SelfNormalize leaves a zero-scaled axis at zero instead of dividing by it.
  s->SelfNormalize();
  EXPECT_EQ(s->Value().Scale(), (Vec3f{1, 0, 1}));
}

}  // namespace
}  // namespace gh
