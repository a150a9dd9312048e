// Script-visible boxes, the space transforms on objects and the class registry.
#include "math/taabb.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "math/fast_math.h"
#include "math/math_module.h"
#include "math/tmat.h"
#include "math/tplane.h"
#include "math/tquat.h"
#include "math/tspace_transform.h"
#include "math/tvec.h"
#include "math_test_util.h"

namespace gh {
namespace {

// Wraps test::Box in a script-visible TAABB, so each case gives a box as its minimum corner and
// then its maximum corner.
Ref<TAABB> BoxObject(float x0, float y0, float z0, float x1, float y1, float z1) {
  return New<TAABB>(test::Box(x0, y0, z0, x1, y1, z1));
}

// The empty box prints every field with eight decimals. Min, Max and Center end in \r\n, Size ends
// in a bare \n, and Radius has no line end.
TEST(TAABB, TextForm) {
  EXPECT_EQ(New<TAABB>()->ToString(),
            "Min: 0.00000000, 0.00000000, 0.00000000\r\nMax: 0.00000000, 0.00000000, 0.00000000\r\n"
            "Center: 0.00000000, 0.00000000, 0.00000000\r\nSize: 0.00000000, 0.00000000, 0.00000000\n"
            "Radius: 0.00000000");
}

TEST(TAABB, DerivedFieldsFollowOnlyUpdate) {
  Ref<TAABB> b = BoxObject(0, 0, 0, 2, 2, 2);
  // The radius comes from fast_sqrt rather than an exact root, so the 2-unit cube gives about
  // 1.7276 instead of √3 ≈ 1.7321.
  EXPECT_NEAR(b->radius, 1.7276f, 1e-4);
  b->radius = 5;
  // Reset clears the corners and the derived size and center, but it leaves the radius that was
  // written by hand.
  b->Reset();
  EXPECT_EQ(b->radius, 5);
  EXPECT_EQ(b->x1 + b->w + b->cx, 0);
  Ref<TAABB> a = BoxObject(0, 0, 0, 1, 1, 1);
  // Add widens the corners to cover the other box, so x0 becomes -1. The center and size keep the
  // values of the original unit box.
  a->Add(BoxObject(-1, 0, 0, 0, 1, 1).get());
  EXPECT_EQ(a->x0, -1);
  EXPECT_EQ(a->cx, 0.5f);  // stale until Update
  a->Update();
  EXPECT_EQ(a->cx, 0);
  EXPECT_EQ(a->w, 2);
  a->w = 4;
  a->h = a->d = 0;
  // UpdateRadius works from w, h and d as written, not from the corners. With w = 4 and h = d = 0
  // the result must equal fast_sqrt(4) exactly.
  a->UpdateRadius();
  EXPECT_EQ(a->radius, fast_sqrt(4));
  EXPECT_EQ(a->Copy()->Value(), a->Value());
  // The extents and Center read the corners (-1, 0, 0) to (1, 1, 1) that were widened by Add.
  EXPECT_EQ(a->MinExtent()->Value(), (Vec3f{-1, 0, 0}));
  EXPECT_EQ(a->MaxExtent()->Value(), (Vec3f{1, 1, 1}));
  EXPECT_EQ(a->Center()->Value(), (Vec3f{0, 0.5f, 0.5f}));
}

// The tests report their answers as the integers 1 or 0. These two boxes touch only along the
// plane x = 1.
TEST(TAABB, TestsAnswerOneOrZero) {
  Ref<TAABB> unit = BoxObject(0, 0, 0, 1, 1, 1), touching = BoxObject(1, 0, 0, 2, 1, 1);
  EXPECT_EQ(unit->IntersectsAABB(touching.get(), 0.1f), 1);
  // Given the same 0.1 argument, Intersects rejects the touching box while IntersectsAABB accepts
  // it.
  EXPECT_EQ(unit->Intersects(touching.get(), 0.1f), 0);
  EXPECT_EQ(unit->IntersectsPoint(Vec3(1.1f, 0.5f, 0.5f).get(), 0.2f), 1);
  EXPECT_EQ(unit->Contains(touching.get()), 0);
  EXPECT_EQ(unit->IsOnEdge(touching.get()), 1);  // y0, z0, y1 and z1 coincide
  // From x = 3 the nearest face is x = 1, which is 2 away. Subtracting the 0.5 argument leaves
  // 1.5.
  EXPECT_EQ(unit->DistanceToPoint(Vec3(3, 0.5f, 0.5f).get(), 0.5f), 1.5f);
  EXPECT_EQ(unit->IntersectsPlane(TPlane::Ground().get()), 1);
  EXPECT_EQ(unit->IntersectsRay(Vec3(-1, 0.5f, 0.5f).get(), Vec3(2, 0.5f, 0.5f).get()), 1);
  // A segment that starts and ends beyond x = 1 misses the box, even though it lies on the same
  // line as the hit above.
  EXPECT_EQ(unit->IntersectsRay(Vec3(2, 0.5f, 0.5f).get(), Vec3(3, 0.5f, 0.5f).get()), 0);
  EXPECT_THROW(unit->IntersectsAABB(nullptr, 0), ScriptError);
}

// TForm takes a source space, a target space and a result. With a null result it makes a new box
// with an up-to-date center (cy 5.5) and leaves the original unchanged.
TEST(TAABB, TFormIntoAnyResult) {
  Ref<TAABB> b = BoxObject(0, 0, 0, 1, 1, 1);
  Ref<TMat4> move = TMat4::FromTranslation(Vec3(0, 5, 0).get());
  Ref<TAABB> r = b->TForm(move.get(), nullptr, nullptr);
  EXPECT_EQ(r->y0, 5);
  EXPECT_EQ(r->cy, 5.5f);
  EXPECT_EQ(b->y0, 0);
  EXPECT_EQ(b->TForm(nullptr, move.get(), b.get()).get(), b.get());  // into itself
  // With the matrix passed as the second argument, the box moves by -5, the opposite of the
  // first-argument case.
  EXPECT_EQ(b->y0, -5);
  EXPECT_EQ(b->y1, -4);
  std::vector<float> pts = {1, 2, 3, -1, 5, 0};
  // FromCloud reads two points of three floats each, (1, 2, 3) and (-1, 5, 0). That gives the min
  // (-1, 2, 0) and a derived height of 5 - 2 = 3.
  Ref<TAABB> c = TAABB::FromCloud(2, pts.data());
  EXPECT_EQ(c->MinExtent()->Value(), (Vec3f{-1, 2, 0}));
  EXPECT_EQ(c->h, 3);
}

// The octree's copy of an entity's box is only as fresh as these calls: each change of a
// watched box is told once, whichever operation makes it, and only to that box's watcher.
TEST(TAABB, TellsItsWatcherOfEveryChange) {
  Ref<TAABB> b = BoxObject(0, 0, 0, 1, 1, 1);
  Ref<TAABB> other = BoxObject(-1, -1, -1, 0, 0, 0);
  Ref<TMat4> move = TMat4::FromTranslation(Vec3(0, 5, 0).get());
  // Each entry changes b by a different route. A script's field write reaches the watcher through
  // FieldsWritten.
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"Set", [&] { b->Set(test::Box(0, 0, 0, 2, 2, 2)); }},
      {"Reset", [&] { b->Reset(); }},
      {"Add", [&] { b->Add(other.get()); }},
      {"TForm into itself", [&] { b->TForm(move.get(), nullptr, b.get()); }},
      {"Update", [&] { b->Update(); }},
      {"UpdateRadius", [&] { b->UpdateRadius(); }},
      {"a script's field write", [&] { b->FieldsWritten(); }},
  };
  for (const auto& [name, change] : changes) {
    test::CountingWatcher mine, theirs;
    // Fresh counters are installed before every change, so each count starts at zero and measures
    // that single operation.
    b->watcher = &mine;
    other->watcher = &theirs;
    change();
    EXPECT_EQ(mine.told, 1) << name;
    EXPECT_EQ(theirs.told, 0) << name;
  }
  // Reads, and a transform into another box, leave this box alone.
  test::CountingWatcher mine, theirs;
  b->watcher = &mine;
  other->watcher = &theirs;
  b->Copy();
  b->Contains(other.get());
  b->TForm(move.get(), nullptr, other.get());
  other->Add(b.get());
  EXPECT_EQ(mine.told, 0);
  // other's watcher is told twice: once when TForm writes into other and once by other->Add.
  EXPECT_EQ(theirs.told, 2);
  // The counters are locals, so both boxes drop their pointers to them before the test ends.
  b->watcher = other->watcher = nullptr;
  b->Update();  // unwatched: nobody to tell
}

// Null spaces stand for no transform, yet the call still returns a new object. A matrix in the
// first slot is applied, while one in the second is undone, giving (1, -5, 0).
TEST(TSpaceTransform, ResultObjectsAndNullSpaces) {
  Ref<TVec3> p = Vec3(1, 0, 0);
  Ref<TVec3> copy = TransformPoint(p.get(), nullptr, nullptr);
  EXPECT_NE(copy.get(), p.get());
  EXPECT_EQ(copy->Value(), p->Value());
  Ref<TMat4> up5 = TMat4::FromTranslation(Vec3(0, 5, 0).get());
  EXPECT_EQ(TransformPoint(p.get(), up5.get(), nullptr)->Value(), (Vec3f{1, 5, 0}));
  EXPECT_EQ(TransformPoint(p.get(), nullptr, up5.get())->Value(), (Vec3f{1, -5, 0}));
  Ref<TVec3> into = Vec3(0);
  // A fourth argument is written in place and returned.
  EXPECT_EQ(TransformPoint(p.get(), up5.get(), nullptr, into.get()).get(), into.get());
  EXPECT_EQ(into->Value(), (Vec3f{1, 5, 0}));
  // TransformVector ignores the translation.
  EXPECT_EQ(TransformVector(p.get(), up5.get(), nullptr)->Value(), (Vec3f{1, 0, 0}));
  Ref<TMat4> stretch = TMat4::FromScale(Vec3(3, 1, 1).get());
  // TransformNormal maps a normal along the stretched x axis back to the unit x direction.
  EXPECT_EQ(TransformNormal(p.get(), stretch.get(), nullptr)->Value(), (Vec3f{1, 0, 0}));
  Ref<TQuat> q = TQuat::FromAngleAxis(30, Vec3(0, 1, 0).get());
  Ref<TQuat> same = TransformQuat(q.get(), nullptr, nullptr);
  EXPECT_NE(same.get(), q.get());
  EXPECT_EQ(same->Value(), q->Value());
  // Turning a 30° yaw by a 60° yaw matrix gives a 90° yaw.
  EXPECT_TRUE(test::SameRotation(TransformQuat(q.get(), TMat4::FromYaw(60).get(), nullptr)->Value(),
                                 Quatf::FromAngleAxis(90, {0, 1, 0})));
}

TEST(TSpaceTransform, PointInsidePlanes) {
  std::vector<Ref<TPlane>> planes;
  // With no planes, every point counts as inside.
  EXPECT_EQ(PointInsidePlanes(planes, Vec3(5).get()), 1);
  planes = {Plane(0, 1, 0, -1), nullptr, Plane(1, 0, 0, -1)};  // an empty clip slot constrains nothing
  // (1, 1, 0) lies exactly on both planes and counts as inside. (1, 2, 0) is 1 unit past y = 1.
  EXPECT_EQ(PointInsidePlanes(planes, Vec3(1, 1, 0).get()), 1);
  EXPECT_EQ(PointInsidePlanes(planes, Vec3(1, 2, 0).get()), 0);
}

TEST(MathModule, RegistersTheClassesOnce) {
  InitSolidPrimitivesModule();
  // A second call must not fail or unregister anything.
  InitSolidPrimitivesModule();
  // The lowercase "tvec3" must resolve as well.
  for (const char* name : {"TVec2", "tvec3", "TVec4", "TLine", "TQuat", "TPlane", "TMat3", "TMat4", "TAABB", "TSolid",
                           "TFace", "TSolidEdge"})
    EXPECT_NE(ClassForName(name), nullptr) << name;
  EXPECT_EQ(ClassForName("TFace")->super, TPlane::StaticClass());
  // construct returns a raw Object* that Ref then adopts. A new TMat4 equals the zero Mat4f{}.
  Object* made = ClassForName("TMat4")->construct();
  Ref<TMat4> m(static_cast<TMat4*>(made));
  EXPECT_EQ(m->Value(), Mat4f{});
}

}  // namespace
}  // namespace gh
