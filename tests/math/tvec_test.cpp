// Script-visible vectors and lines: construction rule, text forms, result arguments.
#include "math/tvec.h"

#include <gtest/gtest.h>

#include <cmath>

#include "math/math_commands.h"
#include "math/tline.h"
#include "math/tmat.h"
#include "math/tquat.h"
#include "math_test_util.h"

namespace gh {
namespace {

// Unwraps a script vector handle into its plain Vec3f value, so the assertions compare values
// rather than objects.
Vec3f V(const Ref<TVec3>& v) { return v->Value(); }

// Given components are copied forward into the omitted ones. Vec3(1, 2) repeats y into z to give
// {1, 2, 2}, and Vec3(1, NaN, 3) takes y from x. A zero counts as a real value, so Vec3(2, 0, 0)
// stays exactly as written.
TEST(TVec, ConstructionRuleFillsOmittedComponents) {
  EXPECT_EQ(V(Vec3(5)), (Vec3f{5, 5, 5}));
  EXPECT_EQ(V(Vec3(1, 2)), (Vec3f{1, 2, 2}));
  EXPECT_EQ(V(Vec3(1, NAN, 3)), (Vec3f{1, 1, 3}));  // an explicit NaN is an omission
  EXPECT_EQ(Vec4(1)->Value(), (Vec4f{1, 1, 1, 1}));
  EXPECT_EQ(Vec4(0.5f, 0.25f)->Value(), (Vec4f{0.5f, 0.25f, 0.25f, 0.25f}));
  EXPECT_EQ(Vec2(3)->Value(), (Vec2f{3, 3}));
  // Scripts pass 0 for missing arguments: the script call Vec3(2) arrives as Vec3(2, 0, 0).
  EXPECT_EQ(V(Vec3(2, 0, 0)), (Vec3f{2, 0, 0}));
  // Only components after x are filled in, so a NaN in x has nothing before it to copy and stays
  // NaN.
  EXPECT_TRUE(std::isnan(Vec3(NAN)->x));  // x is never replaced
  // New objects are all zero.
  EXPECT_EQ(New<TVec3>()->Value(), Vec3f{});
  EXPECT_EQ(New<TVec4>()->Value(), Vec4f{});
  // Results described as built by Vec3 inherit the rule.
  Ref<TVec3> holey = New<TVec3>(Vec3f{1, NAN, 3});
  EXPECT_EQ(V(holey->Copy()), (Vec3f{1, 1, 3}));
}

TEST(TVec, TextForms) {
  // Each component prints with nine significant digits, and the components are joined by commas
  // with no spaces. For a vector, ToField gives the same text as ToString.
  EXPECT_EQ(Vec3(1, 2, 3)->ToString(), "1.00000000,2.00000000,3.00000000");
  EXPECT_EQ(Vec3(1, 2, 3)->ToField(), "1.00000000,2.00000000,3.00000000");
  // Nine significant digits gives 0.5 as 0.500000000 but 100 as 100.000000.
  EXPECT_EQ(Vec2(0.5f, 100)->ToString(), "0.500000000,100.000000");
  EXPECT_EQ(Vec4(1, 2, 3, 4)->ToString(), "1.00000000,2.00000000,3.00000000,4.00000000");
  // A line prints its origin and then its delta inside Line(...), using the same per-component
  // format.
  EXPECT_EQ(Line(0, 0, 0, 1, 0, 0)->ToString(),
            "Line(0.00000000,0.00000000,0.00000000,1.00000000,0.00000000,0.00000000)");
}

// Any count of comma-separated pieces other than three throws ScriptError "Format error" and
// leaves the vector as it was. Inside a three-piece field, a piece that is not a number reads as
// 0.
TEST(TVec, FromFieldNeedsExactlyThreePieces) {
  Ref<TVec3> v = Vec3(9);
  try {
    v->FromField("1,2");
    FAIL() << "no error";
  } catch (const ScriptError& e) {
    EXPECT_STREQ(e.what(), "Format error");
  }
  EXPECT_THROW(v->FromField("1,2,3,4"), ScriptError);
  EXPECT_EQ(V(v), (Vec3f{9, 9, 9}));  // unchanged by the failures
  // FromField returns the vector itself, so calls can be chained.
  EXPECT_EQ(v->FromField("1,x,3"), v.get());
  EXPECT_EQ(V(v), (Vec3f{1, 0, 3}));
  // Feeding ToField's output back into FromField reproduces the same value.
  v->FromField(v->ToField());
  EXPECT_EQ(V(v), (Vec3f{1, 0, 3}));
}

// FromString is more lenient than FromField. Missing pieces default to 1, pieces past the fourth
// are dropped, an unparsable piece reads as 0, and a blank piece (spaces or a tab) counts as
// missing.
TEST(TVec, Vec4FromString) {
  struct {
    const char* text;
    Vec4f want;
  } cases[] = {{"", {1, 1, 1, 1}},    {"0.5", {0.5f, 1, 1, 1}},    {"1,0,0", {1, 0, 0, 1}},
               {"a,2", {0, 2, 1, 1}}, {"1,2,3,4,5", {1, 2, 3, 4}}, {" 7 , ,\t", {7, 1, 1, 1}}};
  for (auto& c : cases) EXPECT_EQ(TVec4::FromString(c.text)->Value(), c.want) << '"' << c.text << '"';
}

// If the vector has zero length, Normalize ignores the result argument and returns a new zero
// vector. Otherwise it writes into the result object when one is given, which may be the vector
// itself, and returns it; with null it allocates. (3, 0, 4) has length 5, so it becomes (0.6, 0,
// 0.8).
TEST(TVec, NormalizeWithAResultObject) {
  Ref<TVec3> result = Vec3(7, 8, 9);
  Ref<TVec3> zero = Vec3(0)->Normalize(result.get());
  EXPECT_NE(zero.get(), result.get());  // a new zero vector
  EXPECT_EQ(V(zero), Vec3f{});
  EXPECT_EQ(V(result), (Vec3f{7, 8, 9}));  // left untouched
  Ref<TVec3> n = Vec3(3, 0, 4)->Normalize(nullptr);
  EXPECT_TRUE(test::Near(V(n), {0.6f, 0, 0.8f}));
  Ref<TVec3> into = Vec3(3, 0, 4)->Normalize(result.get());
  EXPECT_EQ(into.get(), result.get());
  EXPECT_TRUE(test::Near(V(result), {0.6f, 0, 0.8f}));
  Ref<TVec3> v = Vec3(0, 2, 0);
  v->Normalize(v.get());  // in place
  EXPECT_EQ(V(v), (Vec3f{0, 1, 0}));
  // Vec2 can be normalized with no argument, and a zero Vec2 comes back as zero.
  EXPECT_EQ(Vec2(0, 0)->Normalize()->Value(), Vec2f{});
}

TEST(TVec, ConfusableNamesKeepTheirMeanings) {
  // Inverse negates; Reciprocal inverts each component.
  EXPECT_EQ(V(Vec3(1, -2, 3)->Inverse()), (Vec3f{-1, 2, -3}));
  EXPECT_EQ(V(Vec3(2, 4, 8)->Reciprocal()), (Vec3f{0.5f, 0.25f, 0.125f}));
  // GetMainAxis is 1-based with y winning ties.
  for (const auto& c : test::kMainAxisCases) {
    // The same case table drives Vec3f::MainAxis, so the object method and the value method must
    // agree.
    EXPECT_EQ(New<TVec3>(c.v)->GetMainAxis(), c.want) << c.v.x << "," << c.v.y << "," << c.v.z;
  }
}

TEST(TVec, CompareAgainstVectorsAndOtherObjects) {
  for (const auto& c : test::kVec3CompareCases) {
    // This is the same table that checks Vec3f::Compare. The streamed index names the failing row.
    EXPECT_EQ(New<TVec3>(c.a)->Compare(New<TVec3>(c.b).get()), c.want) << &c - test::kVec3CompareCases;
  }
  // Anything that is not a vector compares unequal and never less: v == x and v < x are
  // both false, whatever the addresses (objects made before and after the vector).
  Ref<TQuat> before = New<TQuat>();
  Ref<TVec3> v = Vec3(0);
  Ref<TQuat> after = New<TQuat>();
  EXPECT_GT(v->Compare(before.get()), 0);
  EXPECT_GT(v->Compare(after.get()), 0);
  // A null argument also compares as greater instead of throwing.
  EXPECT_GT(v->Compare(nullptr), 0);
}

// ToQuat first wraps the vector's own angles in place, so 450 becomes 90, and then converts them.
// A 90-degree turn about y gives y and w both equal to about 0.7071. FromEuler wraps its argument
// in the same way: 370 becomes 10, -370 becomes -10 and 720 becomes 0.
TEST(TVec, ToQuatWrapsTheVectorItself) {
  Ref<TVec3> e = Vec3(0, 450, 0);
  Ref<TQuat> q = e->ToQuat();
  EXPECT_EQ(V(e), (Vec3f{0, 90, 0}));
  EXPECT_TRUE(test::Near(q->Value(), {0, 0.70710678f, 0, 0.70710678f}));
  Ref<TVec3> big = Vec3(370, -370, 720);
  TQuat::FromEuler(big.get());
  EXPECT_EQ(V(big), (Vec3f{10, -10, 0}));
  EXPECT_TRUE(test::Near(V(TVec3::FromQuat(q.get())), {0, 90, 0}, 1e-4f));
}

// Plus, Minus, Times and Scale return new objects, which is why changing sum.x leaves a untouched.
// Times is componentwise, giving {4, 10, 18}, and Dot gives 4 + 10 + 18 = 32.
TEST(TVec, ResultsAreIndependentObjects) {
  Ref<TVec3> a = Vec3(1, 2, 3), b = Vec3(4, 5, 6);
  Ref<TVec3> sum = a->Plus(b.get());
  sum->x = 100;
  EXPECT_EQ(V(a), (Vec3f{1, 2, 3}));
  EXPECT_EQ(V(a->Minus(b.get())), (Vec3f{-3, -3, -3}));
  EXPECT_EQ(V(a->Times(b.get())), (Vec3f{4, 10, 18}));
  EXPECT_EQ(V(a->Scale(2)), (Vec3f{2, 4, 6}));
  EXPECT_EQ(a->Dot(b.get()), 32);
  EXPECT_EQ(a->DistanceTo(a.get()), 0);
  // With a result argument, Blend writes into that object and returns it. Halfway from (1, 2, 3)
  // to (4, 5, 6) is (2.5, 3.5, 4.5).
  Ref<TVec3> blend = a->Blend(b.get(), 0.5f, a.get());
  EXPECT_EQ(blend.get(), a.get());
  EXPECT_EQ(V(a), (Vec3f{2.5f, 3.5f, 4.5f}));
  // ToVec4 sets w to 1.
  EXPECT_EQ(Vec3(1, 2, 3)->ToVec4()->Value(), (Vec4f{1, 2, 3, 1}));
  EXPECT_EQ(Vec3(1, 2, 3)->zy()->Value(), (Vec2f{3, 2}));
  EXPECT_EQ(Vec3(1, 2, 3)->xz()->Value(), (Vec2f{1, 3}));
  // IsNull(t) returns 1 only when every component equals t, so (2, 2, 1) gives 0.
  EXPECT_EQ(Vec3(2)->IsNull(2), 1);
  EXPECT_EQ(Vec3(2, 2, 1)->IsNull(2), 0);
  EXPECT_EQ(Vec3(1, 2, 3)->Pointer()[2], 3);
  EXPECT_TRUE(test::Near(Vec3(1, 0, 0)->ToMat4()->K()->Value(), {1, 0, 0}));
  // Vec4 Cross crosses the xyz parts and keeps this vector's w (5), not the other vector's (9).
  EXPECT_EQ(Vec4(1, 0, 0, 5)->Cross(Vec4(0, 1, 0, 9).get())->Value(), (Vec4f{0, 0, 1, 5}));
  EXPECT_EQ(V(Vec4(1, 2, 3, 4)->xyz()), (Vec3f{1, 2, 3}));
}

// Null object arguments throw ScriptError, both in methods and in commands such as PointDistance.
TEST(TVec, NullArgumentsRaiseInsteadOfCrashing) {
  Ref<TVec3> v = Vec3(1);
  EXPECT_THROW(v->Dot(nullptr), ScriptError);
  EXPECT_THROW(v->Plus(nullptr), ScriptError);
  EXPECT_THROW(PointDistance(v.get(), nullptr), ScriptError);
  EXPECT_THROW(Line(0, 0, 0, 1, 0, 0)->DistanceTo(nullptr), ScriptError);
}

// Line a runs along x from the origin, and b is parallel to z through (1, 2, 0), so their closest
// gap is 2. Evaluate(t) is origin + t·delta, so t = 3 gives (3, 0, 0). Intersects with -1 accepts
// that gap and returns (1, 0, 0), the closest point on a; with 0 it returns null.
TEST(TLine, PointsAndIntersections) {
  Ref<TLine> a = Line(0, 0, 0, 1, 0, 0), b = Line(1, 2, 0, 0, 0, 1);
  EXPECT_EQ(V(a->EndPoint()), (Vec3f{1, 0, 0}));
  EXPECT_EQ(V(a->Evaluate(3)), (Vec3f{3, 0, 0}));
  EXPECT_EQ(V(b->Origin()), (Vec3f{1, 2, 0}));
  EXPECT_EQ(V(b->Delta()), (Vec3f{0, 0, 1}));
  EXPECT_FLOAT_EQ(a->DistanceTo(b.get()), 2);
  Ref<TVec3> hit = a->Intersects(b.get(), -1);
  ASSERT_TRUE(hit);
  EXPECT_TRUE(test::Near(V(hit), {1, 0, 0}));
  EXPECT_FALSE(a->Intersects(b.get(), 0));
  // FromEndPoints stores the difference as delta: (3, 1, 1) − (1, 1, 1) = (2, 0, 0).
  Ref<TLine> f = TLine::FromEndPoints(Vec3(1).get(), Vec3(3, 1, 1).get());
  EXPECT_EQ(f->Value().delta, (Vec3f{2, 0, 0}));
  EXPECT_EQ(f->Copy()->ToString(), f->ToString());
}

TEST(MathCommands, VectorCommands) {
  // From (0, 0, 0) to (3, 4, 0) the distance is 5, and the squared form skips the root to give 25.
  EXPECT_EQ(PointDistance(Vec3(0).get(), Vec3(3, 4, 0).get()), 5);
  EXPECT_EQ(PointDistanceSquared(Vec3(0).get(), Vec3(3, 4, 0).get()), 25);
  EXPECT_EQ(Dot(Vec3(1, 2, 3).get(), Vec3(1).get()), 6);
  EXPECT_EQ(V(Cross(Vec3(1, 0, 0).get(), Vec3(0, 1, 0).get())), (Vec3f{0, 0, 1}));
  EXPECT_EQ(V(Normalize(Vec3(0, 0, 9).get())), (Vec3f{0, 0, 1}));
  EXPECT_EQ(V(Normalize(Vec3(0).get())), Vec3f{});
}

// The ray counts as a segment from p0 to p1, so a hit must lie between the two points. Both faces
// count, and so do edges and end points. A tolerance of 0.1 admits a point 0.05 outside an edge. A
// null out returns only the answer, and a NaN coordinate misses.
TEST(MathCommands, RayTriangleIntersect) {
  // The triangle (0,0,0), (1,0,0), (0,0,1) in the y = 0 plane.
  auto cast = [](Vec3f p0, Vec3f p1, float tol, TVec3* out) {
    return RayTriangleIntersect(p0.x, p0.y, p0.z, p1.x, p1.y, p1.z, 0, 0, 0, 1, 0, 0, 0, 0, 1, tol, out);
  };
  Ref<TVec3> out = Vec3(9);
  EXPECT_EQ(cast({0.25f, 1, 0.25f}, {0.25f, -1, 0.25f}, 0, out.get()), 1);
  EXPECT_TRUE(test::Near(V(out), {0.25f, 0, 0.25f}));
  EXPECT_EQ(cast({0.25f, -1, 0.25f}, {0.25f, 1, 0.25f}, 0, out.get()), 1);  // the back face counts
  EXPECT_EQ(cast({0, 1, 0}, {1, 1, 0}, 0, out.get()), 0);                   // parallel
  EXPECT_EQ(cast({-0.05f, 1, 0.5f}, {-0.05f, -1, 0.5f}, 0, out.get()), 0);  // just outside the edge
  EXPECT_EQ(cast({-0.05f, 1, 0.5f}, {-0.05f, -1, 0.5f}, 0.1f, out.get()), 1);
  EXPECT_EQ(cast({0.5f, 0, 0}, {0.5f, 1, 0}, 0, out.get()), 1);              // edge and end point count
  EXPECT_EQ(cast({0.25f, 3, 0.25f}, {0.25f, 1, 0.25f}, 0, out.get()), 0);    // stops short
  EXPECT_EQ(cast({0.25f, -1, 0.25f}, {0.25f, -3, 0.25f}, 0, out.get()), 0);  // moving away
  EXPECT_EQ(cast({0.25f, 1, 0.25f}, {0.25f, -1, 0.25f}, 0, nullptr), 1);     // Null out: answer only
  EXPECT_EQ(cast({NAN, 1, 0.25f}, {0.25f, -1, 0.25f}, 0, out.get()), 0);
}

}  // namespace
}  // namespace gh
