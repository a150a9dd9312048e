// Transform operations in local and world space under a parent turned 90 degrees about
// y and scaled by 2, and the space transforms between entity frames.
#include <cmath>
#include <functional>
#include <string>

#include "math/matrix.h"
#include "scene/elevation_source.h"
#include "scene/entity_commands.h"
#include "scene/space_transforms.h"
#include "tests/scene/scene_fixtures.h"

namespace gh::test {
namespace {

class EntityTransform : public SceneTest {
protected:
  void SetUp() override {
    SceneTest::SetUp();
    parent = CreatePivot(nullptr);
    parent->SetPositionf(10, 0, 0, 0);
    parent->SetRotationf(0, 90, 0, 0);  // yaw 90 carries +x onto +z
    parent->SetScalef(2, 2, 2);
    child = CreatePivot(parent.get());
    child->SetPositionf(1, 0, 0, 0);
  }
  Ref<TPivot> parent, child;
};

// The world rotation of a matrix without its scale, as a matrix.
Mat4f RotationOf(const Mat4f& m) { return Mat4f::FromRotation(m.Rotation()); }

TEST_F(EntityTransform, OperationsUnderARotatedAndScaledParent) {
  struct Case {
    const char* name;
    std::function<void(TEntity&)> op;
    Vec3f worldPosition;
    Vec3f localPosition;
  };
  // The child starts at local (1, 0, 0): world (10, 0, 2). The parent carries its +x
  // onto world +z and its +z onto world -x, doubled.
  const Case cases[] = {
      {"SetPosition local", [](TEntity& e) { e.SetPositionf(0, 0, 1, 0); }, {8, 0, 0}, {0, 0, 1}},
      {"SetPosition global", [](TEntity& e) { e.SetPositionf(5, 6, 7, 1); }, {5, 6, 7}, {3.5f, 3, 2.5f}},
      {"Translate local (parent axes)", [](TEntity& e) { e.Translatef_(1, 0, 0, 0); }, {10, 0, 4}, {2, 0, 0}},
      {"Translate global (world axes)", [](TEntity& e) { e.Translatef_(1, 0, 0, 1); }, {11, 0, 2}, {1, 0, -0.5f}},
      {"Move scaled (own axes, scale applies)", [](TEntity& e) { e.Movef(0, 0, 1, 0); }, {8, 0, 2}, {1, 0, 1}},
      {"Move unscaled (own axes, own length)", [](TEntity& e) { e.Movef(0, 0, 1, 1); }, {9, 0, 2}, {1, 0, 0.5f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    child->SetPositionf(1, 0, 0, 0);
    c.op(*child);
    ExpectNear(child->WorldPosition(), c.worldPosition);
    ExpectNear(child->position->Value(), c.localPosition);
  }
}

TEST_F(EntityTransform, RotationsKeepTheirAnglesLocallyAndConvertGlobally) {
  child->SetRotationf(0, 450, 0, 0);
  EXPECT_EQ(child->rotation->Value(), (Vec3f{0, 90, 0}));  // wrapped, exactly
  child->SetRotationf(0, 90, 0, 0);
  EXPECT_EQ(child->rotation->Value(), (Vec3f{0, 90, 0}));
  // World yaw 90 under a parent with yaw 90 is no local turn at all.
  child->SetRotationf(0, 90, 0, 1);
  ExpectNear(child->rotation->Value(), {0, 0, 0});
  ExpectMatNear(RotationOf(child->Matrix()), Mat4f::FromYaw(90));
  // A quaternion in world space lands the same way.
  child->SetQuat(Quatf::FromEuler({30, 0, 0}), 1);
  ExpectMatNear(RotationOf(child->Matrix()), Mat4f::FromPitch(30));
  // On a root, global and local are the same.
  Ref<TPivot> root = CreatePivot(nullptr);
  root->SetPositionf(3, 4, 5, 1);
  ExpectNear(root->position->Value(), {3, 4, 5});
}

TEST_F(EntityTransform, TurnIsAboutOwnAxesOrWorldAxes) {
  Ref<TPivot> e = CreatePivot(nullptr);
  e->SetRotationf(0, 90, 0, 0);
  e->SetScalef(1, 1, 3);
  e->Turnf(30, 0, 0, 0);  // pitch about the entity's own x axis: applied first
  ExpectMatNear(RotationOf(e->Matrix()), Mat4f::FromYaw(90).Times(Mat4f::FromPitch(30)));
  ExpectNear(e->Matrix().Scale(), {1, 1, 3});

  e->SetRotationf(0, 90, 0, 0);
  e->Turnf(30, 0, 0, 1);  // pitch about the world x axis: applied after
  ExpectMatNear(RotationOf(e->Matrix()), Mat4f::FromPitch(30).Times(Mat4f::FromYaw(90)));
  ExpectNear(e->Matrix().Scale(), {1, 1, 3});

  // Under the turned parent the local angles are what is left after the parent's turn.
  child->SetRotationf(0, 0, 0, 0);
  child->Turnf(0, 45, 0, 1);
  ExpectMatNear(RotationOf(child->Matrix()), Mat4f::FromYaw(135));
  ExpectNear(child->rotation->Value(), {0, 45, 0});
}

TEST_F(EntityTransform, AlignToVectorPointsTheChosenAxis) {
  const Vec3f dir = Vec3f{1, 2, -3}.Normalized();
  for (int axis : {1, 2, 3}) {
    SCOPED_TRACE(axis);
    child->SetRotationf(10, 20, 30, 0);
    child->AlignToVectorf(dir.x, dir.y, dir.z, axis, 1, 0);
    Mat4f m = child->Matrix();
    Vec3f row = axis == 1 ? m.I() : axis == 2 ? m.J() : m.K();
    ExpectNear(row.Normalized(), dir);
    // The local values describe the matrix the entity ended with.
    Mat4f fromLocal = parent->Matrix().Times(Mat4f::FromRotation(child->quaternion));
    ExpectMatNear(RotationOf(fromLocal), RotationOf(m));
  }
  // A partial rate turns part of the way.
  Ref<TPivot> e = CreatePivot(nullptr);
  e->AlignToVectorf(1, 0, 0, 3, 0.5f, 0);
  ExpectNear(e->Matrix().K(), {std::sqrt(0.5f), 0, std::sqrt(0.5f)});
  // Point aims the z axis at another entity.
  Ref<TPivot> target = CreatePivot(nullptr);
  target->SetPositionf(0, 0, -10, 0);
  e->Point(target.get(), 3, 1, 0);
  ExpectNear(e->Matrix().K(), {0, 0, -1});
}

class Ground : public ElevationSource {
public:
  float GetElevation(float, float) override { return height; }
  float height = 0;
};

TEST_F(EntityTransform, AlignToTerrainMovesOnlyBeyondTheTolerance) {
  Ground ground;
  Ref<TPivot> e = CreatePivot(nullptr);
  e->SetPositionf(3, 1, 4, 0);
  ground.height = 1.005f;
  e->AlignToTerrain(&ground);
  EXPECT_EQ(e->WorldPosition().y, 1);
  ground.height = 2.5f;
  e->AlignToTerrain(&ground);
  EXPECT_EQ(e->WorldPosition(), (Vec3f{3, 2.5f, 4}));
}

TEST_F(EntityTransform, GettersGiveNewVectorsOfLocalOrWorldValues) {
  child->SetRotationf(0, 30, 0, 0);
  Ref<TVec3> local = child->GetPosition(0);
  EXPECT_NE(local.get(), child->position.get());
  ExpectNear(local->Value(), {1, 0, 0});
  ExpectNear(child->GetPosition(1)->Value(), {10, 0, 2});
  ExpectNear(child->GetRotation(1)->Value(), {0, 120, 0});
  ExpectNear(child->GetScale(1)->Value(), {2, 2, 2});
  ExpectNear(EntityScale(child.get())->Value(), {1, 1, 1});  // local, even for a child
}

TEST_F(EntityTransform, SpaceTransformsCarryBetweenEntityFrames) {
  Ref<TVec3> x = New<TVec3>(Vec3f{1.0f, 0.0f, 0.0f});
  Ref<TVec3> same = TFormPoint(x.get(), nullptr, nullptr);
  EXPECT_NE(same.get(), x.get());
  EXPECT_EQ(same->Value(), (Vec3f{1, 0, 0}));
  Ref<TVec3> origin = New<TVec3>();
  ExpectNear(TFormPoint(origin.get(), child.get(), nullptr)->Value(), child->WorldPosition());
  ExpectNear(TFormPoint(x.get(), child.get(), parent.get())->Value(), {2, 0, 0});
  // Directions ignore translations; normals come out unit length, a zero one stays zero.
  ExpectNear(TFormVector(x.get(), parent.get(), nullptr)->Value(), {0, 0, 2});
  ExpectNear(TFormNormal(x.get(), parent.get(), nullptr)->Value(), {0, 0, 1});
  EXPECT_EQ(TFormNormal(origin.get(), parent.get(), nullptr)->Value(), (Vec3f{0, 0, 0}));
  // Rotations carried into a frame and back.
  Ref<TQuat> yaw = New<TQuat>();
  yaw->Set(Quatf::FromEuler({0, 90, 0}));
  Ref<TQuat> local = TFormQuat(yaw.get(), nullptr, parent.get(), nullptr);
  EXPECT_TRUE(local->w > 0.9999f || local->w < -0.9999f);
  // A plane changes in place and comes back as a copy; with both frames Null d flips.
  Ref<TPlane> plane = New<TPlane>(Planef{0.0f, 1.0f, 0.0f, -2.0f});
  Ref<TPlane> copy = TFormPlane(plane.get(), nullptr, nullptr);
  EXPECT_NE(copy.get(), plane.get());
  EXPECT_EQ(plane->Value(), (Planef{0, 1, 0, 2}));
  EXPECT_EQ(copy->Value(), (Planef{0, 1, 0, 2}));
}

TEST_F(EntityTransform, DistancesUseWorldPositions) {
  Ref<TPivot> a = CreatePivot(nullptr);
  Ref<TPivot> b = CreatePivot(nullptr);
  b->SetPositionf(3, 4, 0, 0);
  EXPECT_FLOAT_EQ(EntityDistance(a.get(), b.get()), 5);
  EXPECT_FLOAT_EQ(EntityDistanceSquared(a.get(), b.get()), 25);
}

}  // namespace
}  // namespace gh::test
