// Picking against meshes made in code: the nearest hit whatever the walk order, what a
// hit reports, hidden entities and hierarchies, collision types of entities and
// materials, the line-of-sight tests, the entity and camera forms, terrains; and the
// picks through the physics library against its bodies.
#include <gtest/gtest.h>

#include <cmath>

#include "assets/asset_answers.h"
#include "assets/mesh_commands.h"
#include "assets/primitives.h"
#include "physics/body.h"
#include "physics/body_pick.h"
#include "physics/collision_types.h"
#include "physics/shape.h"
#include "scene/pick_walk.h"
#include "scene/pivot.h"
#include "scene/render_boundary.h"
#include "scene/terrain_boundary.h"
#include "tests/assets/assets_fixtures.h"
#include "tests/support/boundaries.h"

namespace gh::test {
namespace {

class Picking : public AssetsTest {
protected:
  void TearDown() override {
    ClearCollisions();
    AssetsTest::TearDown();
  }
  // A cube of edge 1 at p.
  static Ref<TMesh> CubeAt(const Vec3f& p, TEntity* parent = nullptr) {
    Ref<TMesh> cube = CreateCube(parent);
    cube->SetPositionf(p.x, p.y, p.z, 1);
    return cube;
  }
  // A square facing z at depth z (x and y from -1 to 1) as a new surface of the mesh.
  static Ref<TSurface> SquareAtZ(TMesh* mesh, float z, TMaterial* material = nullptr) {
    Ref<TSurface> s = mesh->AddSurface(material);
    const float corners[4][3] = {{-1, -1, z}, {-1, 1, z}, {1, 1, z}, {1, -1, z}};
    for (const float* c : corners) s->AddVertex(c, nullptr, nullptr, nullptr);
    s->AddTriangle(0, 1, 2);
    s->AddTriangle(2, 3, 0);
    s->UpdateAABB();
    mesh->UpdateLocalAABB();
    mesh->UpdateAABB();
    return s;
  }
  static int Visible(const Vec3f& a, const Vec3f& b) { return PointVisible(a, b, 0, 0); }
  AssetAnswers meshes_;  // the mesh surfaces a pick tests
  UseAnswers<AssetBoundary> useMeshes_{meshes_};
};

TEST_F(Picking, TheNearerOfTwoMeshesFromEitherSide) {
  for (int order = 0; order < 2; ++order) {
    Ref<TMesh> a = CubeAt(V(0, 0, order ? 4 : -4));
    Ref<TMesh> b = CubeAt(V(0, 0, order ? -4 : 4));
    TMesh* nearMinus = order ? b.get() : a.get();
    TMesh* nearPlus = order ? a.get() : b.get();
    Ref<TPick> fromMinus = LinePick(V(0.1f, 0.2f, -10), V(0.1f, 0.2f, 10), 0, 0);
    ASSERT_TRUE(fromMinus);
    EXPECT_EQ(fromMinus->entity, nearMinus);
    ExpectNear(fromMinus->position->Value(), V(0.1f, 0.2f, -4.5f));
    Ref<TPick> fromPlus = LinePick(V(0.1f, 0.2f, 10), V(0.1f, 0.2f, -10), 0, 0);
    ASSERT_TRUE(fromPlus);
    EXPECT_EQ(fromPlus->entity, nearPlus);
    ExpectNear(fromPlus->position->Value(), V(0.1f, 0.2f, 4.5f));
    world->Clear();
  }
}

TEST_F(Picking, AHitReportsItsSurfaceTriangleAndNormal) {
  // The far surface first: the second is nearer and is what the pick reports.
  Ref<TMesh> mesh = CreateMesh(nullptr);
  Ref<TSurface> far = SquareAtZ(mesh.get(), -1);
  Ref<TSurface> near = SquareAtZ(mesh.get(), 1);
  mesh->SetPositionf(0, 0, 3, 1);
  Ref<TPick> p = LinePick(V(0.5f, -0.5f, 10), V(0.5f, -0.5f, -10), 0, 0);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->entity, mesh);
  EXPECT_EQ(p->surface, near);
  EXPECT_EQ(p->triangle, 1);  // (2, 3, 0) holds (0.5, -0.5)
  EXPECT_EQ(p->vegetationindex, -1);
  ExpectNear(p->position->Value(), V(0.5f, -0.5f, 4));
  ExpectNear(V(p->x, p->y, p->z), V(0.5f, -0.5f, 4));
  ExpectNear(p->normal->Value(), V(0, 0, 1));  // facing the ray's start
  ExpectNear(V(p->nx, p->ny, p->nz), V(0, 0, 1));
  // From the other side the other surface, its normal turned toward that start.
  p = LinePick(V(0.5f, 0.5f, -10), V(0.5f, 0.5f, 10), 0, 0);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->surface, far);
  EXPECT_EQ(p->triangle, 0);
  ExpectNear(p->normal->Value(), V(0, 0, -1));
  // A segment that ends short of the mesh hits nothing.
  EXPECT_FALSE(LinePick(V(0, 0, 10), V(0, 0, 4.5f), 0, 0));
}

TEST_F(Picking, HiddenRootsAreMissedPivotsPassTheirChildrenOn) {
  Ref<TMesh> hidden = CubeAt(V(0, 0, 2));
  Ref<TMesh> hiddenChild = CubeAt(V(0, 0, 1), hidden.get());
  hidden->Hide();
  Ref<TPivot> pivot = CreatePivot(nullptr);
  Ref<TMesh> child = CubeAt(V(0, 0, 5), pivot.get());
  Ref<TMesh> hiddenUnderPivot = CubeAt(V(0, 0, 8), pivot.get());
  hiddenUnderPivot->Hide();
  Ref<TPick> p = LinePick(V(0, 0, 0), V(0, 0, 10), 0, 0);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->entity, child);  // not the hidden root nor its child, not the pivot
  // A hidden mesh attached to a visible entity is still tested through it.
  p = LinePick(V(0, 0, 10), V(0, 0, 0), 0, 0);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->entity, hiddenUnderPivot);
}

TEST_F(Picking, CollisionTypesOfEntitiesAndMaterials) {
  Collisions(1, 2, 1);
  Ref<TMaterial> typed = New<TMaterial>();
  typed->reference = New<TMaterialReference>();
  typed->reference->collisionType = 2;
  Ref<TMaterial> untyped = New<TMaterial>();
  untyped->reference = New<TMaterialReference>();
  untyped->reference->collisionType = 3;
  struct Case {
    const char* name;
    float entityType;
    TMaterial* material;
    int pickType;
    bool hit;
  } cases[] = {
      {"any type", 3, nullptr, 0, true},
      {"entity responds", 2, nullptr, 1, true},
      {"entity does not", 3, nullptr, 1, false},
      {"material responds over the entity", 3, typed.get(), 1, true},
      {"material does not over the entity", 2, untyped.get(), 1, false},
      {"a type that responds to nothing", 2, nullptr, 5, false},
  };
  for (const Case& c : cases) {
    Ref<TMesh> mesh = CreateMesh(nullptr);
    SquareAtZ(mesh.get(), 2, c.material);
    mesh->SetCollisionType(int(c.entityType), 0);
    EXPECT_EQ(bool(LinePick(V(0, 0, 0), V(0, 0, 5), 0, c.pickType)), c.hit) << c.name;
    world->Clear();
  }
}

int filterCalls = 0;
int CountingFilter(TEntity*) { return ++filterCalls, 1; }
int RefuseMeshes(TEntity* e) { return e->GetClass() == kClassMesh ? 0 : 1; }

TEST_F(Picking, VisibilityStopsAtTheFirstHit) {
  EXPECT_EQ(Visible(V(0, 0, 0), V(0, 0, 10)), 1);
  CubeAt(V(0, 0, 3));
  CubeAt(V(0, 0, 6));
  EXPECT_EQ(Visible(V(0, 0, 0), V(0, 0, 10)), 0);
  EXPECT_EQ(Visible(V(0, 0, 0), V(0, 0, 2)), 1);
  // Whichever cube the walk meets first, a line of sight asks no further; the nearest
  // hit goes on when the walk met the farther cube first.
  int lineCalls = 0;
  for (const auto& [from, to] : {std::pair{V(0, 0, 0), V(0, 0, 10)}, std::pair{V(0, 0, 10), V(0, 0, 0)}}) {
    filterCalls = 0;
    LinePick(from, to, 0, 0, CountingFilter);
    lineCalls += filterCalls;
    filterCalls = 0;
    EXPECT_EQ(PointVisible(from, to, 0, 0, CountingFilter), 0);
    EXPECT_EQ(filterCalls, 1);
  }
  EXPECT_EQ(lineCalls, 3);
  // A filter refusing meshes lets the line through; the flags are back afterwards.
  EXPECT_EQ(PointVisible(V(0, 0, 0), V(0, 0, 10), 0, 0, RefuseMeshes), 1);
  EXPECT_EQ(ThePickState().pickfirsthit, 0);
  EXPECT_EQ(ThePickState().pickclosest, 1);
  // EntityVisible tests the two entities' own meshes like any other.
  Ref<TMesh> a = CubeAt(V(5, 0, 0)), b = CubeAt(V(5, 0, 8));
  Ref<TPivot> p = CreatePivot(nullptr), q = CreatePivot(nullptr);
  p->SetPositionf(5, 0, 2, 1);
  q->SetPositionf(5, 0, 6, 1);
  EXPECT_EQ(EntityVisible(a.get(), b.get(), 0, 0), 0);
  EXPECT_EQ(EntityVisible(p.get(), q.get(), 0, 0), 1);
}

// The radius is handed to the ray casts and changes no result: a segment passing a
// cube half a unit off misses it at any radius, one through it hits the same point.
TEST_F(Picking, TheRadiusChangesNoResult) {
  Ref<TMesh> cube = CubeAt(V(0, 0, 0));
  for (float radius : {0.0f, 0.75f, 100.0f}) {
    EXPECT_FALSE(LinePick(V(1, 0, -10), V(1, 0, 10), radius, 0)) << radius;
    EXPECT_EQ(PointVisible(V(1, 0, -10), V(1, 0, 10), radius, 0), 1) << radius;
    Ref<TPick> p = LinePick(V(0.2f, 0, -10), V(0.2f, 0, 10), radius, 0);
    ASSERT_TRUE(p) << radius;
    ExpectNear(p->position->Value(), V(0.2f, 0, -0.5f));
    EXPECT_EQ(PointVisible(V(0.2f, 0, -10), V(0.2f, 0, 10), radius, 0), 0) << radius;
  }
}

TEST_F(Picking, EntityPickLooksAlongItsZAxis) {
  Ref<TMesh> ahead = CubeAt(V(0, 0, 5));
  Ref<TMesh> turned = CubeAt(V(-5, 0, 0));  // where +Z points after a yaw of 90 degrees
  Ref<TPivot> eye = CreatePivot(nullptr);
  Ref<TPick> p = EntityPick(eye.get(), 10, 0, 0);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->entity, ahead);
  EXPECT_FALSE(EntityPick(eye.get(), 4, 0, 0));
  eye->SetRotationf(0, 90, 0, 1);
  p = EntityPick(eye.get(), 10, 0, 0);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->entity, turned);
}

TEST_F(Picking, CameraPickGoesThroughTheCamerasScreenPoint) {
  Ref<TMesh> target = CubeAt(V(3, 0, 5));
  Ref<TPivot> camera = CreatePivot(nullptr);
  Ref<TVec3> point = New<TVec3>(V(100, 50, 10));
  EXPECT_FALSE(CameraPick(camera.get(), point.get(), 0, 0));  // no camera can unproject yet
  // A stand-in perspective unprojection from the origin: at depth 10, 100 pixels of
  // screen x make 6 units and 100 of y one unit.
  struct Unprojection : RenderBoundary {
    bool CameraToWorld(TEntity*, const Vec3f& s, Vec3f& w) override {
      w = V(s.x / 100 * 6 * s.z / 10, s.y / 100 * s.z / 10, s.z);
      return true;
    }
  } standIn;
  UseAnswers<RenderBoundary> use(standIn);
  Ref<TPick> p = CameraPick(camera.get(), point.get(), 0, 0);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->entity, target);
}

TEST_F(Picking, ABodysChildMeshIsHitNotTheBody) {
  Ref<TBody> body = TBody::Create(CreateShapeBox(1, 1, 1).get());
  body->SetPositionf(0, 0, 5, 1);
  Ref<TMesh> child = CubeAt(V(0, 0, 4), body.get());
  Ref<TPick> p = LinePick(V(0, 0, 0), V(0, 0, 10), 0, 0);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->entity, child);
  child->Free();
  EXPECT_FALSE(LinePick(V(0, 0, 0), V(0, 0, 10), 0, 0));
}

// A terrain stand-in: a class-16 entity whose ray cast hits the plane y = 0.
class FlatTerrain : public TPivot {
  GH_OBJECT(FlatTerrain, TPivot)

public:
  FlatTerrain() {
    localaabb = New<TAABB>(AABBf{-50, -1, -50, 50, 1, 50});
    UpdateAABB();
    UpdateRecursiveAABB(1);
    world->terrains->AddLast(this);
  }
  int GetClass() override { return kClassTerrain; }
  int RayCast(TVec3* p0, TVec3* p1, TVec3* position, TVec3* normal, float, int) override {
    const Vec3f a = p0->Value(), b = p1->Value();
    if ((a.y > 0) == (b.y > 0)) return 0;
    const float t = a.y / (a.y - b.y);
    position->Set(a + (b - a) * t);
    normal->Set(V(0, 1, 0));
    p0->Set(V(0, -999, 0));  // a careless terrain cannot move the pick's start
    return 1;
  }
};

TEST_F(Picking, TerrainHitsHaveNoSurface) {
  Ref<FlatTerrain> terrain = New<FlatTerrain>();
  terrain->SetCollisionType(3, 0);
  Ref<TPick> p = LinePick(V(1, 5, 1), V(1, -5, 1), 0, 0);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->entity, terrain);
  EXPECT_EQ(p->surface, nullptr);
  EXPECT_EQ(p->triangle, -1);
  EXPECT_EQ(p->vegetationindex, -1);
  ExpectNear(p->position->Value(), V(1, 0, 1));
  // A mesh above the ground is nearer; the terrain's ray cast left the start alone.
  Ref<TMesh> crate = CubeAt(V(1, 2, 1));
  p = LinePick(V(1, 5, 1), V(1, -5, 1), 0, 0);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->entity, crate);
  crate->Free();
  // The terrain's collision type and the vegetation of its quadtree.
  Collisions(1, 2, 1);
  EXPECT_FALSE(LinePick(V(1, 5, 1), V(1, -5, 1), 0, 1));
  struct Vegetation : TerrainBoundary {
    void PickVegetation(TEntity* t) override {
      PickState& s = ThePickState();
      SetPickResult(t, nullptr, s.pickstart + V(0, -1, 0), V(0, 1, 0), 4, 3);
    }
  } vegetation;
  UseAnswers<TerrainBoundary> useVegetation(vegetation);
  p = LinePick(V(1, 5, 1), V(1, -5, 1), 0, 0);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->vegetationindex, 3);
  EXPECT_EQ(Visible(V(1, 5, 1), V(1, 0.5f, 1)), 0);  // the vegetation stops a first-hit test
}

TEST_F(Picking, WithoutAWorldNothingIsHit) {
  CubeAt(V(0, 0, 3));
  currentworld = nullptr;
  EXPECT_FALSE(LinePick(V(0, 0, 0), V(0, 0, 10), 0, 0));
  EXPECT_EQ(Visible(V(0, 0, 0), V(0, 0, 10)), 1);
  EXPECT_FALSE(PhysicsLinePick(V(0, 0, 0), V(0, 0, 10), 0, 0));
  currentworld = world;
}

// ---- Picks through the physics library -------------------------------------------------

Ref<TBody> BoxBody(const Vec3f& size, const Vec3f& at, int type) {
  Ref<TBody> body = TBody::Create(CreateShapeBox(size.x, size.y, size.z).get());
  body->SetPositionf(at.x, at.y, at.z, 1);
  body->SetCollisionType(type, 0);
  return body;
}

int RefuseAll(TEntity*) { return 0; }

TEST_F(Picking, PhysicsLinePickHitsTheNearestBody) {
  Collisions(1, 2, 1);
  Ref<TBody> nearBox = BoxBody(V(1, 1, 1), V(0, 0, 3), 2);
  Ref<TBody> farBox = BoxBody(V(1, 1, 1), V(0, 0, 6), 2);
  Ref<TPick> p = PhysicsLinePick(V(0, 0, 0), V(0, 0, 10), 0, 0);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->entity, nearBox);
  ExpectNear(p->position->Value(), V(0, 0, 2.5f), 1e-3f);
  ExpectNear(p->normal->Value(), V(0, 0, -1), 1e-3f);
  EXPECT_FALSE(PhysicsLinePick(V(0.75f, 0, 0), V(0.75f, 0, 10), 5, 0)) << "the radius widens nothing";
  // Hidden bodies, types that do not respond and filtered ones are passed by.
  nearBox->Hide();
  p = PhysicsLinePick(V(0, 0, 0), V(0, 0, 10), 0, 1);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->entity, farBox);
  farBox->SetCollisionType(3, 0);
  EXPECT_FALSE(PhysicsLinePick(V(0, 0, 0), V(0, 0, 10), 0, 1));
  EXPECT_FALSE(PhysicsLinePick(V(0, 0, 0), V(0, 0, 10), 0, 0, RefuseAll));
  EXPECT_TRUE(PhysicsLinePick(V(0, 0, 0), V(0, 0, 10), 0, 0));
}

TEST_F(Picking, ConvexCastGroundFindsTheHighestFlatContact) {
  Collisions(1, 2, 1);
  Ref<TBody> floor = BoxBody(V(20, 1, 20), V(0, -0.5f, 0), 2);
  Ref<TBody> step = BoxBody(V(2, 1, 2), V(0, 0.5f, 0), 2);
  Ref<TShape> sphere = CreateShapeSphere(0.25f);
  Ref<TPick> p = ConvexCastGround(V(0.5f, 5, 0.5f), V(0.5f, -5, 0.5f), sphere->newtonCollision, 1);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->entity, step);
  EXPECT_NEAR(p->position->y, 1, 1e-2f);
  EXPECT_NEAR(p->normal->y, 1, 1e-2f);
  EXPECT_FALSE(ConvexCastGround(V(0.5f, 5, 0.5f), V(0.5f, -5, 0.5f), sphere->newtonCollision, 0));
  // A steep face is no ground: a slab sloping at 60 degrees under the sphere.
  step->Free();
  Ref<TBody> wedge = BoxBody(V(4, 0.2f, 4), V(0, 0, 0), 2);
  wedge->SetRotationf(0, 0, 60, 1);
  p = ConvexCastGround(V(0.3f, 5, 0.3f), V(0.3f, -5, 0.3f), sphere->newtonCollision, 1);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->entity, floor);
}

TEST_F(Picking, ConvexCastToPointTakesTheFirstContact) {
  Collisions(1, 2, 1);
  Ref<TBody> wall = BoxBody(V(4, 4, 1), V(0, 0, 5), 2);
  Ref<TShape> sphere = CreateShapeSphere(0.5f);
  // The cast runs along the matrix's own y axis: turned so that y points along +z.
  Mat4f m = Mat4f::FromTransRotScale(V(0, 0, 0), Quatf::FromEuler(V(90, 0, 0)), V(1, 1, 1));
  ThePickState().picktype = 1;
  ThePickState().pickfilter = nullptr;
  Ref<TPick> p = ConvexCastToPoint(m, V(0, 0, 10), sphere->newtonCollision);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->entity, nullptr);
  EXPECT_NEAR(p->position->z, 4, 1e-2f);  // the sphere's centre where it touches the wall
  EXPECT_NEAR(p->normal->z, -1, 1e-2f);
  EXPECT_EQ(p->x, 0);
  // Cast along the matrix's x axis, the contact lies at local y 0: not taken.
  EXPECT_FALSE(ConvexCastToPoint(Mat4f::Identity(), V(0, 0, 10), sphere->newtonCollision));
}

}  // namespace
}  // namespace gh::test
