// The terrain's height field in the physics: bodies resting on the ground, hidden tiles
// that bodies and rays pass, and rescaling that keeps both heights and hidden tiles.
#include "physics/body_commands.h"
#include "physics/body_pick.h"
#include "physics/collision_types.h"
#include "physics/shape.h"
#include "platform/object.h"
#include "scene/group.h"
#include "scene/pick_result.h"
#include "scene/pick_walk.h"
#include "scene/terrain_boundary.h"
#include "scene/world_commands.h"
#include "tests/terrain/terrain_fixture.h"

namespace gh::test {
namespace {

constexpr int R = 128;
constexpr float kPlateau = 10;  // metres, with the default altitude of 500

// A plateau of kPlateau metres over samples 40..88 each way, flat ground around it.
class TerrainPhysics : public TerrainTest {
protected:
  void SetUp() override {
    TerrainTest::SetUp();
    ClearCollisions();
    Collisions(1, 1, 1);
    terrain = Make(R);
    terrain->SetCollisionType(1, 0);
    for (int y = 40; y <= 88; ++y)
      for (int x = 40; x <= 88; ++x) SetTerrainHeight(terrain.get(), x, y, kPlateau / 500);
  }
  void TearDown() override {
    ClearCollisions();
    TerrainTest::TearDown();
  }
  Ref<TBody> Drop(Ref<TBody> body, float x, float z) {
    body->collisiontype = 1;
    body->SetMass(1);
    body->SetPositionf(x, kPlateau + 3, z, 1);
    return body;
  }
  static void Settle() {
    for (int i = 0; i < 120; ++i) UpdateWorld(1);
  }
  // Hides the tiles of samples x0..x1, y0..y1.
  void Hide(int x0, int x1, int y0, int y1) {
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) terrain->SetTileVisibility(x, y, 0, 1);
  }
  Ref<TTerrain> terrain;
};

TEST_F(TerrainPhysics, BoxesAndSpheresRestOnThePlateau) {
  Ref<TBody> box = Drop(CreateBodyBox(1, 1, 1, nullptr), 0, 0);
  Ref<TBody> ball = Drop(CreateBodySphere(0.5f, nullptr), 5, -5);
  Settle();
  EXPECT_NEAR(box->WorldPosition().y, kPlateau + 0.5f, 0.05f);
  EXPECT_NEAR(ball->WorldPosition().y, kPlateau + 0.5f, 0.05f);
  EXPECT_NEAR(terrain->GetElevation(0, 0), kPlateau, 0.01f);
}

// The samples live in the terrain's height field: another shape given to its body (a
// body copied onto the terrain, CreateNewtonBody) neither frees them nor is freed when
// the terrain rebuilds its height field.
TEST_F(TerrainPhysics, AnotherShapeForItsBodyLeavesTheHeightsAndThatShapeWhole) {
  Ref<TBody> box = CreateBodyBox(1, 1, 1, nullptr);
  box->CopyTo(terrain.get(), 0);
  const float half[3] = {1, 250, 1};
  terrain->SetScale(half);
  ASSERT_TRUE(box->shape && box->shape->newtonCollision) << "the box's shape went with the old height field";
  EXPECT_NEAR(terrain->GetElevation(0, 0), kPlateau / 2, 0.01f);

  Ref<TShape> ball = CreateShapeSphere(1);
  terrain->CreateNewtonBody(ball.get());
  GCCollect();
  EXPECT_NEAR(terrain->GetElevation(0, 0), kPlateau / 2, 0.01f);
  EXPECT_NEAR(terrain->GetHeight(64, 64), kPlateau / 500, 1e-4f);
  Ref<TVec3> from = Vec3(3, 50, 7), to = Vec3(3, -50, 7), at = New<TVec3>(), normal = New<TVec3>();
  ASSERT_EQ(terrain->RayCast(from.get(), to.get(), at.get(), normal.get(), 0, 1), 1) << "rays still meet the ground";
  EXPECT_NEAR(at->y, kPlateau / 2, 0.01f);
  const float full[3] = {1, 500, 1};
  terrain->SetScale(full);
  EXPECT_NE(ball->newtonCollision, nullptr) << "the sphere went with the old height field";
  EXPECT_NEAR(terrain->GetElevation(0, 0), kPlateau, 0.01f);
}

TEST_F(TerrainPhysics, TheFarStripHasNoGroundForBodies) {
  // World x 63..64 lies beyond the last sample (127): drawn and answered by GetElevation,
  // but outside the height field.
  for (int y = 60; y <= 68; ++y) SetTerrainHeight(terrain.get(), R - 1, y, 1 / 500.0f);
  Ref<TBody> inside = Drop(CreateBodySphere(0.2f, nullptr), 62, 0);
  Ref<TBody> strip = Drop(CreateBodySphere(0.2f, nullptr), 63.7f, 0);
  Settle();
  EXPECT_NEAR(inside->WorldPosition().y, 0.2f, 0.05f);
  EXPECT_LT(strip->WorldPosition().y, -1);
  EXPECT_NEAR(terrain->GetElevation(63.7f, 0), 1, 1e-3f) << "the last column read again";
}

TEST_F(TerrainPhysics, BodiesFallThroughHiddenTilesAlsoAfterARescale) {
  Hide(58, 70, 58, 70);  // around the origin, sample 64
  EXPECT_EQ(terrain->counthiddentiles, 13 * 13);
  Ref<TBody> box = Drop(CreateBodyBox(1, 1, 1, nullptr), 0, 0);
  Ref<TBody> ball = Drop(CreateBodySphere(0.5f, nullptr), 20, 0);
  Settle();
  EXPECT_LT(box->WorldPosition().y, kPlateau - 2) << "through the hole";
  EXPECT_NEAR(ball->WorldPosition().y, kPlateau + 0.5f, 0.05f) << "beside it";

  // A rescale rebuilds the height field: the tiles stay hidden, the heights stay.
  const float s[3] = {1, 250, 1};
  terrain->SetScale(s);
  EXPECT_EQ(terrain->counthiddentiles, 13 * 13);
  EXPECT_EQ(terrain->GetTileVisibility(64, 64), 0);
  EXPECT_NEAR(terrain->GetElevation(20, 0), kPlateau / 2, 0.01f);
  box->SetPositionf(0, kPlateau + 3, 0, 1);
  ball->SetPositionf(20, kPlateau + 3, 0, 1);
  const float still[3] = {0, 0, 0};
  SetBodyVelocity(box.get(), still, 1);
  Settle();
  EXPECT_LT(box->WorldPosition().y, kPlateau / 2 - 2);
  EXPECT_NEAR(ball->WorldPosition().y, kPlateau / 2 + 0.5f, 0.05f);
}

TEST_F(TerrainPhysics, RaysHitAtTheElevationAndPassHiddenTiles) {
  Ref<TVec3> from = Vec3(3, 50, 7), to = Vec3(3, -50, 7), at = New<TVec3>(), normal = New<TVec3>();
  ASSERT_EQ(terrain->RayCast(from.get(), to.get(), at.get(), normal.get(), 0, 1), 1);
  EXPECT_NEAR(at->y, terrain->GetElevation(3, 7), 1e-3f);
  EXPECT_NEAR(normal->y, 1, 1e-4f);

  Hide(60, 70, 60, 70);  // world -4..6 each way
  // Straight down through the hole: there is no ground under it, so nothing is hit;
  // the caller's segment is not moved.
  Ref<TVec3> above = Vec3(2, 50, 2), below = Vec3(2, -50, 2);
  EXPECT_EQ(terrain->RayCast(above.get(), below.get(), at.get(), normal.get(), 0, 1), 0);
  EXPECT_FLOAT_EQ(above->y, 50);
  // Grazing: it meets the plateau's top in the hole (x = 1), runs on under it and hits
  // the plateau's far slope from below.
  Ref<TVec3> graze = Vec3(-14, kPlateau + 0.15f, 3), past = Vec3(46, kPlateau - 0.45f, 3);
  ASSERT_EQ(terrain->RayCast(graze.get(), past.get(), at.get(), normal.get(), 0, 1), 1);
  EXPECT_NEAR(at->x, 24, 0.1f);
  EXPECT_NEAR(at->y, terrain->GetElevation(at->x, at->z), 0.05f);
  EXPECT_FLOAT_EQ(graze->x, -14);
  // From the surface of a hidden tile: the first hit is at the very start, and the
  // walk still moves on and ends.
  Ref<TVec3> onHole = Vec3(0.3f, kPlateau, 0.3f), down = Vec3(0.3f, -kPlateau, 0.3f);
  EXPECT_EQ(terrain->RayCast(onHole.get(), down.get(), at.get(), normal.get(), 0, 1), 0);
}

TEST_F(TerrainPhysics, PicksHitAtTheElevationAndPassHiddenTiles) {
  Ref<TPick> pick = LinePick(Vec3f{3, 50, 7}, Vec3f{3, -50, 7}, 0, 0);
  ASSERT_TRUE(pick);
  EXPECT_EQ(pick->entity.get(), terrain.get());
  EXPECT_NEAR(pick->y, terrain->GetElevation(3, 7), 1e-3f);
  EXPECT_EQ(pick->triangle, -1);
  EXPECT_FALSE(pick->surface);
  Hide(60, 70, 60, 70);
  EXPECT_FALSE(LinePick(Vec3f{2, 50, 2}, Vec3f{2, -50, 2}, 0, 0)) << "through the hole: no ground under it";
  const float s[3] = {1, 250, 1};
  terrain->SetScale(s);
  EXPECT_FALSE(LinePick(Vec3f{2, 50, 2}, Vec3f{2, -50, 2}, 0, 0)) << "still after a rescale";
  pick = LinePick(Vec3f{3, 50, 17}, Vec3f{3, -50, 17}, 0, 0);
  ASSERT_TRUE(pick);
  EXPECT_NEAR(pick->y, kPlateau / 2, 0.01f);
}

// The physics casts see the height field: the ground at its elevation, and nothing
// under a hidden tile.
TEST_F(TerrainPhysics, PhysicsCastsHitTheGroundAndPassHiddenTiles) {
  Ref<TPick> pick = PhysicsLinePick(Vec3f{3, 50, 7}, Vec3f{3, -50, 7}, 0, 1);
  ASSERT_TRUE(pick);
  EXPECT_EQ(pick->entity.get(), terrain.get());
  EXPECT_NEAR(pick->position->y, kPlateau, 1e-2f);
  EXPECT_NEAR(pick->normal->y, 1, 1e-3f);
  pick = PhysicsLinePick(Vec3f{40, 50, 40}, Vec3f{40, -50, 40}, 0, 0);
  ASSERT_TRUE(pick) << "the flat ground beside the plateau";
  EXPECT_NEAR(pick->position->y, 0, 1e-2f);

  Ref<TShape> sphere = CreateShapeSphere(0.5f);
  pick = ConvexCastGround(Vec3f{3, 50, 7}, Vec3f{3, -50, 7}, sphere->newtonCollision, 1);
  ASSERT_TRUE(pick);
  EXPECT_EQ(pick->entity.get(), terrain.get());
  EXPECT_NEAR(pick->position->y, kPlateau, 0.05f) << "the contact, under the sphere";
  EXPECT_NEAR(pick->normal->y, 1, 1e-2f);
  // Along the matrix's own y axis, turned to point down.
  const Mat4f down = Mat4f::FromTransRotScale(Vec3f{3, 50, 7}, Quatf::FromEuler(Vec3f{180, 0, 0}), Vec3f{1, 1, 1});
  ThePickState().picktype = 1;
  ThePickState().pickfilter = nullptr;
  pick = ConvexCastToPoint(down, Vec3f{3, -50, 7}, sphere->newtonCollision);
  ASSERT_TRUE(pick);
  EXPECT_NEAR(pick->position->y, kPlateau + 0.5f, 0.05f) << "the sphere's centre where it touches";

  Hide(60, 70, 60, 70);  // world -4..6 each way
  EXPECT_FALSE(PhysicsLinePick(Vec3f{2, 50, 2}, Vec3f{2, -50, 2}, 0, 0)) << "through the hole";
  // The shape still meets the hidden tile's surface (ConvexCastGround takes that contact:
  // it is not asked about tiles); ConvexCastToPoint refuses contacts where the terrain
  // is not visible.
  ASSERT_TRUE(ConvexCastGround(Vec3f{1, 50, 1}, Vec3f{1, -50, 1}, sphere->newtonCollision, 1));
  const Mat4f overHole = Mat4f::FromTransRotScale(Vec3f{1, 50, 1}, Quatf::FromEuler(Vec3f{180, 0, 0}),
                                                  Vec3f{1, 1, 1});
  EXPECT_FALSE(ConvexCastToPoint(overHole, Vec3f{1, -50, 1}, sphere->newtonCollision));
  ASSERT_TRUE(PhysicsLinePick(Vec3f{3, 50, 17}, Vec3f{3, -50, 17}, 0, 0)) << "beside the hole";
}

// What the controller's ground and the tires ask of the terrain through the boundary the
// start-up connected: hidden tiles and invisible points of terrains, never of other
// entities at the same place.
TEST_F(TerrainPhysics, TheBoundaryTellsHiddenTilesOfTerrainsOnly) {
  TerrainBoundary& terrains = TerrainBoundary::Get();
  Ref<TBody> box = CreateBodyBox(1, 1, 1, nullptr);
  EXPECT_FALSE(terrains.TileHidden(terrain.get(), 1, 1)) << "no tile hidden yet";
  EXPECT_TRUE(terrains.VisibleAtPoint(terrain.get(), 1, 1));
  Hide(60, 70, 60, 70);  // world -4..6 each way
  struct Case {
    TEntity* entity;
    float x, z;
    bool hidden;
  } cases[] = {
      {terrain.get(), 1, 1, true},    {terrain.get(), -3, 5, true}, {terrain.get(), 3, 17, false},
      {terrain.get(), -20, 1, false}, {box.get(), 1, 1, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(terrains.TileHidden(c.entity, c.x, c.z), c.hidden) << c.x << ", " << c.z;
    EXPECT_EQ(terrains.VisibleAtPoint(c.entity, c.x, c.z), !c.hidden) << c.x << ", " << c.z;
  }
}

TEST_F(TerrainPhysics, EditsAreSeenByTheNextStep) {
  Ref<TBody> ball = Drop(CreateBodySphere(0.5f, nullptr), 0, 0);
  Settle();
  for (int y = 55; y <= 73; ++y)
    for (int x = 55; x <= 73; ++x) SetTerrainHeight(terrain.get(), x, y, (kPlateau + 5) / 500);
  ball->SetPositionf(0, kPlateau + 8, 0, 1);
  Settle();
  EXPECT_NEAR(ball->WorldPosition().y, kPlateau + 5.5f, 0.05f);
}

TEST_F(TerrainPhysics, ASecondInitializePlantsAnew) {
  Hide(60, 68, 60, 68);
  ASSERT_EQ(terrain->Initialize(), 0);
  // Heights and tiles start over, for drawing and for the physics alike.
  EXPECT_EQ(terrain->counthiddentiles, 0);
  EXPECT_EQ(terrain->GetTileVisibility(64, 64), 1);
  EXPECT_EQ(terrain->GetHeight(64, 64), 0);
  Ref<TBody> box = Drop(CreateBodyBox(1, 1, 1, nullptr), 0, 0);
  box->SetPositionf(0, 3, 0, 1);
  Settle();
  EXPECT_NEAR(box->WorldPosition().y, 0.5f, 0.05f) << "on the new flat ground, not through a stale hole";
  ASSERT_EQ(terrain->Initialize(), 0);
  EXPECT_NEAR(terrain->GetElevation(0, 0), 0, 1e-6f);
}

}  // namespace
}  // namespace gh::test

namespace gh::test {
namespace {

// Its body part joined the group as a body; the terrain's own part moves it to terrains.
TEST_F(TerrainTest, ANewTerrainIsAmongItsGroupsTerrainsNotItsBodies) {
  Ref<TTerrain> t = Make(64);
  EXPECT_TRUE(world->root->terrains->Contains(t.get()));
  EXPECT_FALSE(world->root->bodies->Contains(t.get()));
}

TEST_F(TerrainTest, ATerrainMovesToAnotherWorldWithItsList) {
  Ref<TTerrain> t = Make(64);
  Ref<TWorld> first = world;
  Ref<TWorld> second = CreateWorld();
  t->SetWorld(second.get());
  EXPECT_EQ(first->terrains->Count(), 0);
  ASSERT_EQ(second->terrains->Count(), 1);
  EXPECT_EQ(second->terrains->First(), t.get());
  SetTerrainHeight(t.get(), 32, 32, 0.5f);
  EXPECT_FLOAT_EQ(t->GetElevation(0, 0), 32767 / 65535.0f * 500) << "the heights went along";
  second->Clear();
  currentworld = first;
}

}  // namespace
}  // namespace gh::test
