// World ray casts, convex casts and box walks; ray casts, contacts, polygons, inertia
// and face queries of collisions alone.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "physics/height_field_tag.h"
#include "physics_test_support.h"
#include "tests/physics/bullet_reference.h"

namespace gh::test {
namespace {

using QueriesTest = PhysicsTest;

// One record per filter call: the body hit, the hit's fraction t along the ray, the shape id and
// the surface normal.
struct RayHit {
  const TNewtonBody* body;
  float t;
  int id;
  float normal[3];
};

// The state is static because the world cast takes plain function pointers and the tests pass no
// user data. Each test must reset hits, skip and keepAll before casting.
struct RayProbe {
  static inline std::vector<RayHit> hits;
  static inline const TNewtonBody* skip = nullptr;
  static inline bool keepAll = false;
  // Records every hit it is offered. The value it returns limits the rest of the cast: 1 keeps the
  // whole ray, so every body is reported, while t cuts the ray at this hit, so only nearer hits
  // can follow.
  static float Filter(const TNewtonBody* body, const float* normal, int id, void*, float t) {
    hits.push_back({body, t, id, {normal[0], normal[1], normal[2]}});
    return keepAll ? 1.0f : t;
  }
  // A zero return drops the body before any hit test, so the skipped body never reaches Filter.
  static int Prefilter(const TNewtonBody* body, const TNewtonCollision*, void*) { return body != skip; }
};

TEST_F(QueriesTest, WorldRayCastFilterBoundsLaterHitsAndPrefilterSkips) {
  // Three boxes in a row along x, shape ids 1, 2, 3.
  TNewtonBody* boxes[3];
  for (int i = 0; i < 3; ++i) {
    // Unit static boxes at x = 2, 4 and 6, with near faces at 1.5, 3.5 and 5.5 and shape ids 1 to
    // 3.
    boxes[i] = MakeBody(NewtonCreateBox(world, 1, 1, 1, i + 1, nullptr), Mat::At(2.0f + 2 * i, 0, 0), 0);
  }
  const float from[3] = {0, 0, 0}, to[3] = {10, 0, 0};
  RayProbe::hits.clear();
  RayProbe::keepAll = true;
  RayProbe::skip = nullptr;
  NewtonWorldRayCast(world, from, to, RayProbe::Filter, nullptr, RayProbe::Prefilter);
  // With the whole ray kept, each of the three boxes is reported.
  EXPECT_EQ(RayProbe::hits.size(), 3u);

  // Returning t: whatever comes after a hit is nearer; the nearest is among them.
  RayProbe::hits.clear();
  RayProbe::keepAll = false;
  NewtonWorldRayCast(world, from, to, RayProbe::Filter, nullptr, RayProbe::Prefilter);
  ASSERT_FALSE(RayProbe::hits.empty());
  // Each hit after the first must lie strictly nearer, because every returned t shortens the ray.
  for (size_t i = 1; i < RayProbe::hits.size(); ++i) EXPECT_LT(RayProbe::hits[i].t, RayProbe::hits[i - 1].t);
  const RayHit& nearest = RayProbe::hits.back();
  EXPECT_EQ(nearest.body, boxes[0]);
  // The near face at x = 1.5 on a ray 10 long gives t = 1.5 / 10 = 0.15.
  EXPECT_NEAR(nearest.t, 0.15f, 1e-3);
  EXPECT_EQ(nearest.id, 1);
  // The normal faces back toward the ray's origin, along -x.
  EXPECT_NEAR(nearest.normal[0], -1, 1e-3);

  RayProbe::hits.clear();
  // With the first box filtered out, the nearest hit becomes the second box, whose face is at 3.5.
  RayProbe::skip = boxes[0];
  NewtonWorldRayCast(world, from, to, RayProbe::Filter, nullptr, RayProbe::Prefilter);
  ASSERT_FALSE(RayProbe::hits.empty());
  EXPECT_EQ(RayProbe::hits.back().body, boxes[1]);
  for (const RayHit& h : RayProbe::hits) EXPECT_NE(h.body, boxes[0]);
}

TEST_F(QueriesTest, WorldRayCastReportsFaceAttributesOfMeshesAndFields) {
  // A mesh of one quad in the y = 0 plane, spanning x and z from -1 to 1, with attribute 42.
  TNewtonCollision* tree = NewtonCreateTreeCollision(world, 0);
  NewtonTreeCollisionBeginBuild(tree);
  const float quad[12] = {-1, 0, -1, -1, 0, 1, 1, 0, 1, 1, 0, -1};
  NewtonTreeCollisionAddFace(tree, 4, quad, 12, 42);
  NewtonTreeCollisionEndBuild(tree, 0);
  MakeBody(tree, Mat::At(0, 0, 0), 0);
  // A flat 4 by 4 field with every cell's attribute at 255 except one cell.
  std::vector<unsigned short> samples(4 * 4, 0);
  std::vector<unsigned char> attributes(16, 255);
  attributes[1 * 4 + 2] = 9;  // cell (2, 1)
  // The field sits at x = 10 with a horizontal scale of 1, so the ray at x = 12.5, z = 1.5 lands
  // in column 2, row 1, the cell given attribute 9.
  MakeBody(NewtonCreateHeightFieldCollision(world, 4, 4, 0, samples.data(), attributes.data(), 1, 1, 0),
           Mat::At(10, 0, 0), 0);
  RayProbe::skip = nullptr;
  RayProbe::keepAll = false;
  struct Case {
    float x, z;
    int id;
  };
  for (const Case& c : {Case{0.2f, 0.5f, 42}, Case{12.5f, 1.5f, 9}}) {
    const int id = c.id;
    RayProbe::hits.clear();
    const float from[3] = {c.x, 5, c.z}, to[3] = {c.x, -5, c.z};
    NewtonWorldRayCast(world, from, to, RayProbe::Filter, nullptr, nullptr);
    ASSERT_FALSE(RayProbe::hits.empty());
    EXPECT_EQ(RayProbe::hits.back().id, id);
    // Each ray runs from y = 5 to y = -5 and meets a surface at y = 0, halfway, so t = 0.5.
    EXPECT_NEAR(RayProbe::hits.back().t, 0.5f, 1e-4);
    EXPECT_NEAR(RayProbe::hits.back().normal[1], 1, 1e-4);
  }
}

// A prefilter kept in static state for the same reason as RayProbe's.
struct CastProbe {
  static inline const TNewtonBody* skip = nullptr;
  static int Prefilter(const TNewtonBody* body, const TNewtonCollision*, void*) { return body != skip; }
};

TEST_F(QueriesTest, ConvexCastKeepsEveryHitSortedAndHonoursPrefilterAndMax) {
  // The ground's top lies at y = 0. The shelf spans y 1.9 to 2.1 and carries shape id 5.
  TNewtonBody* ground = MakeBox(20, 1, 20, Mat::At(0, -0.5f, 0), 0);
  TNewtonBody* shelf = MakeBody(NewtonCreateBox(world, 2, 0.2f, 2, 5, nullptr), Mat::At(0, 2, 0), 0);
  TNewtonCollision* sphere = NewtonCreateSphere(world, 0.5f, 0.5f, 0.5f, 0, nullptr);
  const Mat from = Mat::At(0, 5, 0);
  const float target[3] = {0, -3, 0};
  NewtonConvexCastHit hits[10];
  float param = -1;
  CastProbe::skip = nullptr;
  // The sphere is swept from y = 5 to y = -3, a drop of 8. param receives the fraction at the
  // first contact. Both the shelf and the ground are returned, nearest first, although the shelf
  // stands in front of the ground.
  int n = NewtonWorldConvexCast(world, from.m, target, sphere, &param, nullptr, CastProbe::Prefilter, hits, 10, 0);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(hits[0].hitBody, shelf);
  EXPECT_EQ(hits[1].hitBody, ground);
  // The shelf's top at 2.1 is met when the centre is at 2.6: (5 - 2.6) / 8.
  EXPECT_NEAR(param, 0.3f, 0.01);
  EXPECT_NEAR(hits[0].point[1], 2.1f, 0.02);
  EXPECT_NEAR(hits[0].normal[1], 1, 0.01);
  EXPECT_NEAR(hits[1].point[1], 0, 0.02);
  EXPECT_EQ(hits[0].contactID, 5);

  // A limit of one hit returns only one.
  EXPECT_EQ(NewtonWorldConvexCast(world, from.m, target, sphere, &param, nullptr, CastProbe::Prefilter, hits, 1, 0),
            1);
  CastProbe::skip = shelf;
  n = NewtonWorldConvexCast(world, from.m, target, sphere, &param, nullptr, CastProbe::Prefilter, hits, 10, 0);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(hits[0].hitBody, ground);
  // With the shelf skipped, the sphere's bottom meets the ground's top when its centre reaches y =
  // 0.5, so param = (5 - 0.5) / 8 ≈ 0.56.
  EXPECT_NEAR(param, 4.5f / 8, 0.01);

  // A shape that cannot be swept gives nothing.
  TNewtonCollision* tree = NewtonCreateTreeCollision(world, 0);
  // A tree collision is not convex and cannot be swept, so the cast reports no hit.
  EXPECT_EQ(NewtonWorldConvexCast(world, from.m, target, tree, &param, nullptr, nullptr, hits, 10, 0), 0);
  NewtonReleaseCollision(world, tree);
  NewtonReleaseCollision(world, sphere);
}

// A cylinder swept down over the edge of a 0.4 step meets the step's top face: its
// surface normal is that face's, whatever the contact normal at the edge says. A sweep
// that only grazes the step's side meets no face there.
TEST_F(QueriesTest, ConvexCastReportsTheFaceTheSweepMeets) {
  // The step: x from 0 to 2, top at 0.4; as a box and as a mesh of its top and side.
  auto boxStep = [&] { return MakeBox(2, 0.4f, 2, Mat::At(1, 0.2f, 0), 0); };
  // The same step built as a mesh: a top face with id 1 and a vertical side face at x = 0 with id
  // 2.
  auto meshStep = [&] {
    TNewtonCollision* tree = NewtonCreateTreeCollision(world, 0);
    NewtonTreeCollisionBeginBuild(tree);
    const float top[12] = {0, 0.4f, -1, 0, 0.4f, 1, 2, 0.4f, 1, 2, 0.4f, -1};
    const float side[12] = {0, 0, -1, 0, 0, 1, 0, 0.4f, 1, 0, 0.4f, -1};
    NewtonTreeCollisionAddFace(tree, 4, top, 12, 1);
    NewtonTreeCollisionAddFace(tree, 4, side, 12, 2);
    NewtonTreeCollisionEndBuild(tree, 0);
    return MakeBody(tree, Mat(), 0);
  };
  // Column-major matrix that turns the cylinder's x axis onto y and moves it up by 1. The cylinder
  // is 2 long, so this puts its base at the body's origin.
  const float up[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1};  // base at the origin
  TNewtonCollision* cylinder = NewtonCreateCylinder(world, 0.5f, 2, 0, up);
  // A block whose top is tilted 20 degrees about z (its top's middle 0.4 above x = 1).
  auto tiltedStep = [&] {
    // The step's centre lies 0.2 below its top's middle, along the tilted up axis (-s, c). The
    // centre is therefore (1 + 0.2s, 0.4 - 0.2c).
    const float a = 20 * 3.14159265f / 180, c = std::cos(a), s = std::sin(a);
    Mat m = Mat::At(1 + 0.2f * s, 0.4f - 0.2f * c, 0);
    // Rotation about z, written column by column.
    m.m[0] = c, m.m[1] = s, m.m[4] = -s, m.m[5] = c;
    return MakeBody(NewtonCreateBox(world, 2, 0.4f, 2, 0, nullptr), m, 0);
  };
  struct Case {
    const char* name;
    int kind;            // 0 the box, 1 the mesh, 2 the tilted block
    float x, fromY;      // the cylinder's axis and where its base starts
    float faceX, faceY;  // the surface normal expected (x not checked where NAN)
  };
  // The tilted top's normal is (-sin 20°, cos 20°), about (-0.342, 0.940).
  const float tiltX = -std::sin(20 * 3.14159265f / 180), tiltY = std::cos(20 * 3.14159265f / 180);
  // At x = -0.48 the cylinder, of radius 0.5, overlaps the step's edge at x = 0 by 0.02 and lands
  // on its top. At x = -0.5 it only touches the side plane, so the normal there has no upward
  // part.
  for (const Case& c :
       {Case{"box, overlapping the edge", 0, -0.48f, 1, 0, 1}, Case{"mesh, overlapping the edge", 1, -0.48f, 1, 0, 1},
        Case{"box, over the middle", 0, 1, 1, 0, 1}, Case{"box, beside the step", 0, -0.5f, 0.3f, NAN, 0},
        Case{"tilted block, over the middle", 2, 1, 1.5f, tiltX, tiltY}}) {
    SCOPED_TRACE(c.name);
    TNewtonBody* step = c.kind == 1 ? meshStep() : c.kind == 2 ? tiltedStep() : boxStep();
    const Mat from = Mat::At(c.x, c.fromY, 0);
    // The base is swept to just below y = 0, past the 0.4 top in the cases that land on it.
    const float target[3] = {c.x, -0.05f, 0};
    NewtonConvexCastHit hits[10];
    float param;
    const int n = NewtonWorldConvexCast(world, from.m, target, cylinder, &param, nullptr, nullptr, hits, 10, 0);
    ASSERT_GE(n, 1);
    EXPECT_EQ(hits[0].hitBody, step);
    if (c.faceY == 1) {
      // Landing cases must meet the top face itself, at y = 0.4.
      EXPECT_NEAR(hits[0].point[1], 0.4f, 0.02f);
    }
    if (!std::isnan(c.faceX)) {
      EXPECT_NEAR(hits[0].normalOnHitPoint[0], c.faceX, 0.01f);
    }
    EXPECT_NEAR(hits[0].normalOnHitPoint[1], c.faceY, 0.01f);
    // Each case's step is destroyed so that the next cast meets only its own step.
    NewtonDestroyBody(world, step);
  }
  NewtonReleaseCollision(world, cylinder);
}

TEST_F(QueriesTest, ConvexCastMeetsAWideFloorFarFromItsMiddle) {
  // A floor 2,000 m wide; a tire's cast box (0.1 m, standing on its offset) turned by
  // 0.0005 to 0.01 rad about assorted axes, swept from 0.5 m over the floor to 0.3 m
  // into it, at 0 to 900 m from the middle: each cast meets the floor's top. Bullet's
  // own sweep of the same box along the same casts misses some from 200 m out.
  MakeBox(2000, 1, 2000, Mat::At(0, -0.5f, 0), 0);
  // A Bullet world with the same floor, used only for the printed count of misses. Only this
  // engine's casts are asserted.
  BulletWorld bullet;
  bullet.Add(bullet.Keep(std::make_unique<btBoxShape>(btVector3(1000, 0.5f, 1000))), 0, btVector3(0, -0.5f, 0));
  // Moves the box up by half its height, so its bottom sits at the cast's origin.
  float offsetMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0.05f, 0, 1};
  TNewtonCollision* box = NewtonCreateBox(world, 0.1f, 0.1f, 0.1f, 0, offsetMatrix);
  const btBoxShape bulletBox(btVector3(0.05f, 0.05f, 0.05f));
  const btTransform offset(btMatrix3x3::getIdentity(), btVector3(0, 0.05f, 0));
  std::printf("%-6s %26s\n", "x (m)", "casts that missed ours | Bullet's");
  for (float x : {0.0f, 200.0f, 400.0f, 600.0f, 900.0f}) {
    int ours = 0, theirs = 0;
    float worst = 0;
    constexpr int kCasts = 200;
    for (int k = 0; k < kCasts; ++k) {
      // The axis and the angle come from k, so every run sweeps the same set of 200 small turns,
      // from 0.0005 to 0.01 rad.
      const btVector3 axis = btVector3(std::sin(1.3f * float(k)), 1, std::cos(0.7f * float(k))).normalized();
      // The casts spread from x out to about x + 7.4 and from z = 0 to about 20, so each distance
      // tests many points on the floor.
      const btTransform from(btQuaternion(axis, 0.0005f + 0.0095f * float(k) / kCasts),
                             btVector3(x + 0.037f * float(k), 0.5f, 0.1f * float(k)));
      // A drop of 0.8 takes the box's bottom from 0.5 above the top to 0.3 into the floor.
      const btVector3 to = from.getOrigin() - btVector3(0, 0.8f, 0);
      float m[16], param = 2;
      from.getOpenGLMatrix(m);
      NewtonConvexCastHit hits[4];
      const float target[3] = {to.x(), to.y(), to.z()};
      if (NewtonWorldConvexCast(world, m, target, box, &param, nullptr, nullptr, hits, 4, 0) == 0) {
        ++ours;
      } else {
        // Records the worst distance of a hit point from the floor's top at y = 0.
        worst = std::max(worst, std::abs(hits[0].point[1]));
      }
      btCollisionWorld::ClosestConvexResultCallback hit(from.getOrigin(), to);
      // Bullet gets the offset applied at both ends of the sweep, so it sweeps the same box as the
      // engine.
      bullet.World().convexSweepTest(&bulletBox, from * offset, btTransform(from.getBasis(), to) * offset, hit);
      theirs += !hit.hasHit();
    }
    std::printf("%-6g %12d | %-5d of %d\n", double(x), ours, theirs, kCasts);
    EXPECT_EQ(ours, 0) << x << " m out";
    EXPECT_LT(worst, 0.002f) << "the floor's top, " << x << " m out";
  }
  NewtonReleaseCollision(world, box);
}

TEST_F(QueriesTest, BoxWalkFindsStaticSleepingAndJustMovedBodies) {
  TNewtonBody* fixed = MakeBox(1, 1, 1, Mat::At(0, 0, 0), 0);
  // A dynamic body put to sleep at once. The walk must still report it, as well as the static box
  // at the origin.
  TNewtonBody* sleeping = MakeBox(1, 1, 1, Mat::At(2, 0, 0), 1);
  NewtonBodySetFreezeState(sleeping, 1);
  TNewtonBody* far = MakeBox(1, 1, 1, Mat::At(50, 0, 0), 0);
  // The vector is static because the callback must be a captureless lambda to convert to a
  // function pointer.
  static std::vector<const TNewtonBody*> found;
  auto walk = [&](float x0, float x1) {
    found.clear();
    const float lo[3] = {x0, -1, -1}, hi[3] = {x1, 1, 1};
    NewtonWorldForEachBodyInAABBDo(
        world, lo, hi, [](const TNewtonBody* b, void*) { found.push_back(b); }, nullptr);
    std::sort(found.begin(), found.end());
  };
  // The range -1..3 along x covers the boxes at 0 and 2 but not the box at 50.
  walk(-1, 3);
  std::vector<const TNewtonBody*> expected = {fixed, sleeping};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(found, expected);
  // Moved between steps: found at its new place at once.
  const Mat there = Mat::At(1, 0, 0);
  // No step runs after the move, so the walk must see the new matrix straight away.
  NewtonBodySetMatrix(far, there.m);
  walk(0.9f, 1.1f);
  EXPECT_EQ(std::count(found.begin(), found.end(), far), 1);
  // Boxes that touch only the broadphase's padding are not reported.
  walk(5, 6);
  EXPECT_TRUE(found.empty());
}

TEST_F(QueriesTest, CollisionRayCastOnEveryKind) {
  struct Case {
    const char* name;
    TNewtonCollision* c;
    float from[3], to[3];
    float t;
    int id;
  };
  const Mat upright = [] {
    // The shape's x axis is turned onto y and raised by 1, as at 804.
    Mat m;  // the engine's upright matrix: the shape's x axis onto y, then raised by 1
    m.m[0] = 0, m.m[1] = 1, m.m[4] = -1, m.m[5] = 0, m.m[13] = 1;
    return m;
  }();
  TNewtonCollision* tree = NewtonCreateTreeCollision(world, 0);
  NewtonTreeCollisionBeginBuild(tree);
  const float tri[9] = {-1, 0, -1, 0, 0, 1, 1, 0, -1};
  NewtonTreeCollisionAddFace(tree, 3, tri, 12, 17);
  NewtonTreeCollisionEndBuild(tree, 0);
  const float cloud[24] = {-1, -1, -1, 1, -1, -1, -1, 1, -1, 1, 1, -1, -1, -1, 1, 1, -1, 1, -1, 1, 1, 1, 1, 1};
  std::vector<unsigned short> samples(9, 0);
  // With a vertical scale of 0.01, the middle sample becomes a height of 1 at (1, 1).
  samples[4] = 100;  // a bump in the middle
  std::vector<unsigned char> cells(9, 200);
  TNewtonCollision* scene = NewtonCreateSceneCollision(world, 0);
  TNewtonCollision* member = NewtonCreateBox(world, 1, 1, 1, 3, nullptr);
  TNewtonSceneProxy* proxy = NewtonSceneCollisionCreateProxy(scene, member);
  Mat scaled = Mat::At(5, 0, 0);
  // Scaling the unit member by 2 gives a box spanning x 4 to 6.
  scaled.m[0] = scaled.m[5] = scaled.m[10] = 2;  // a box of 2 x 2 x 2 at x = 5
  NewtonSceneProxySetMatrix(proxy, scaled.m);
  NewtonSceneCollisionOptimize(scene);
  // Expected t values: the box top at y = 1 gives 4/10. The sphere surface at -1 gives 4/10. The
  // upright cylinder's base at y = 0 gives 1/2. The cone's tip at x = 1 gives 4/10. The capsule's
  // end at -1.5 gives 3.5/10. The hull face at z = -1 gives 4/10. The tree at y = 0 gives 1/2. The
  // bump at height 1 gives 1/4. The scene box face at x = 4 gives 4/10. A miss gives a t above 1,
  // here 1.2, and leaves id at -1.
  std::vector<Case> cases = {
      {"box", NewtonCreateBox(world, 2, 2, 2, 4, nullptr), {0, 5, 0}, {0, -5, 0}, 0.4f, 4},
      {"sphere", NewtonCreateSphere(world, 1, 1, 1, 0, nullptr), {-5, 0, 0}, {5, 0, 0}, 0.4f, 0},
      {"upright cylinder", NewtonCreateCylinder(world, 0.5f, 2, 0, upright.m), {0, -1, 0}, {0, 1, 0}, 0.5f, 0},
      {"cone", NewtonCreateCone(world, 1, 2, 0, nullptr), {5, 0, 0}, {-5, 0, 0}, 0.4f, 0},
      {"capsule", NewtonCreateCapsule(world, 0.5f, 3, 0, nullptr), {-5, 0, 0}, {5, 0, 0}, 0.35f, 0},
      {"hull", NewtonCreateConvexHull(world, 8, cloud, 12, 0.002f, 6, nullptr), {0, 0, -5}, {0, 0, 5}, 0.4f, 6},
      {"tree", tree, {0, 1, 0}, {0, -1, 0}, 0.5f, 17},
      {"height field",
       NewtonCreateHeightFieldCollision(world, 3, 3, 0, samples.data(), cells.data(), 1, 0.01f, 0),
       {1, 2, 1},
       {1, -2, 1},
       0.25f,
       200},
      {"scene", scene, {0, 0, 0}, {10, 0, 0}, 0.4f, 0},
      {"miss", NewtonCreateBox(world, 1, 1, 1, 0, nullptr), {5, 5, 5}, {6, 6, 6}, 1.2f, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    float normal[3] = {9, 9, 9};
    int id = -1;
    // Returns the hit fraction, writes the normal and writes the face or shape id through the
    // pointers.
    const float t = NewtonCollisionRayCast(c.c, c.from, c.to, normal, &id);
    EXPECT_NEAR(t, c.t, 0.005f);
    EXPECT_EQ(id, c.id);
    // A hit gives a unit normal. A miss leaves the normal as it was.
    if (t <= 1) {
      EXPECT_NEAR(std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]), 1, 1e-3);
    } else {
      EXPECT_EQ(normal[0], 9);  // untouched without a hit
    }
    // Each case's collision, the tree and the scene included, is released once here.
    NewtonReleaseCollision(world, c.c);
  }
  NewtonReleaseCollision(world, member);
}

TEST_F(QueriesTest, HeightFieldSampleEditIsSeenByTheNextRay) {
  std::vector<unsigned short> samples(4, 0);
  samples[0] = 1000;  // sets the bounds, as the terrain does
  TNewtonCollision* field = NewtonCreateHeightFieldCollision(world, 2, 2, 0, samples.data(), nullptr, 1, 0.01f, 0);
  NewtonCollisionInfo info;
  NewtonCollisionGetInfo(field, &info);
  EXPECT_EQ(info.heightField.width, 2);
  EXPECT_EQ(info.heightField.attributes[0], 255);  // no attributes given: all visible
  // The elevation array is written in place through the info's pointer. At a scale of 0.01, 500 is
  // a height of 5, so the ray from 10 to 0 meets it halfway.
  for (int i = 0; i < 4; ++i) info.heightField.elevation[i] = 500;
  float normal[3];
  int id;
  const float from[3] = {0.5f, 10, 0.5f}, to[3] = {0.5f, 0, 0.5f};
  EXPECT_NEAR(NewtonCollisionRayCast(field, from, to, normal, &id), 0.5f, 1e-5);
  NewtonReleaseCollision(world, field);
}

TEST_F(QueriesTest, HeightFieldTagPointsAtTheLiveArrays) {
  std::vector<unsigned short> samples(12, 7);
  TNewtonCollision* field = NewtonCreateHeightFieldCollision(world, 4, 3, 0, samples.data(), nullptr, 2, 0.5f, 0);
  // Fill reads the width, height, scales and array pointers from a height field collision.
  Ref<TNewtonHeightFieldCollisionTag> tag = New<TNewtonHeightFieldCollisionTag>();
  ASSERT_TRUE(tag->Fill(field));
  EXPECT_EQ(tag->m_width, 4);
  EXPECT_EQ(tag->m_height, 3);
  EXPECT_FLOAT_EQ(tag->m_horizonalScale, 2);
  EXPECT_FLOAT_EQ(tag->m_verticalScale, 0.5f);
  tag->m_attributes[0] = 0;  // hides cell (0, 0) in the collision itself
  float normal[3];
  int id = -1;
  const float from[3] = {1, 10, 1}, to[3] = {1, -10, 1};
  NewtonCollisionRayCast(field, from, to, normal, &id);
  // With a horizontal scale of 2, the point (1, 1) lies in cell (0, 0), so the ray reports the
  // attribute just written through the tag.
  EXPECT_EQ(id, 0);
  TNewtonCollision* box = NewtonCreateBox(world, 1, 1, 1, 0, nullptr);
  // Any other kind of collision makes Fill fail and leaves the tag's arrays null.
  EXPECT_FALSE(tag->Fill(box));
  EXPECT_EQ(tag->m_elevation, nullptr);
  NewtonReleaseCollision(world, box);
  NewtonReleaseCollision(world, field);
}

TEST_F(QueriesTest, CollideReportsPenetrationAndNoTouchingEdges) {
  std::vector<unsigned short> flat(25, 0);
  // The field is 5 by 5 at scale 1, and ground places it from -2 to 2, so the cylinder stands over
  // its middle.
  TNewtonCollision* field = NewtonCreateHeightFieldCollision(world, 5, 5, 0, flat.data(), nullptr, 1, 1, 0);
  Mat upright;
  // Turns the cylinder upright without raising it, so it spans 0.5 below and above its centre.
  upright.m[0] = 0, upright.m[1] = 1, upright.m[4] = -1, upright.m[5] = 0;
  TNewtonCollision* cylinder = NewtonCreateCylinder(world, 0.4f, 1, 0, upright.m);
  float points[3 * 16], normals[3 * 16], depths[16];
  const Mat ground = Mat::At(-2, 0, -2);
  const Mat sunk = Mat::At(0.3f, 0.45f, 0.3f);  // its base 0.05 below the surface
  const int n = NewtonCollisionCollide(world, 16, cylinder, sunk.m, field, ground.m, points, normals, depths, 0);
  ASSERT_GT(n, 0);
  for (int i = 0; i < n; ++i) {
    EXPECT_NEAR(depths[i], 0.05f, 0.01f);
    EXPECT_NEAR(std::fabs(normals[3 * i + 1]), 1, 1e-3);
  }
  // Raised to 0.6, the base is 0.1 above the surface and there is no contact.
  const Mat above = Mat::At(0.3f, 0.6f, 0.3f);
  EXPECT_EQ(NewtonCollisionCollide(world, 16, cylinder, above.m, field, ground.m, points, normals, depths, 0), 0);
  // Convex shapes moving toward each other: the contacts at the time of impact.
  TNewtonCollision* slab = NewtonCreateBox(world, 4, 1, 4, 0, nullptr);
  const Mat below = Mat::At(0, -0.5f, 0);
  const float down[3] = {0, -10, 0}, still[3] = {0, 0, 0};
  float toi = -1;
  // The cylinder falls at 10 m/s toward the slab's top at y = 0 from 0.1 above. Within the 0.1
  // step it touches after 0.1 / 10 = 0.01.
  const int m = NewtonCollisionCollideContinue(world, 16, 0.1f, cylinder, above.m, down, still, slab, below.m, still,
                                               still, &toi, points, normals, depths, 0);
  EXPECT_GT(m, 0);
  EXPECT_NEAR(toi, 0.01f, 0.003f);
  NewtonReleaseCollision(world, slab);
  NewtonReleaseCollision(world, cylinder);
  NewtonReleaseCollision(world, field);
}

TEST_F(QueriesTest, BodiesCollideAsTheirCollisionsAtTheirMatrices) {
  // A cylinder stood upright by its offset, with its base at the body's origin (as a
  // controller's), and a box turned about y.
  Mat upright = Mat::Roll(90, 0, 1, 0);
  auto cylinder = [&] { return NewtonCreateCylinder(world, 0.5f, 2, 0, upright.m); };
  auto box = [&] { return NewtonCreateBox(world, 1, 1, 1, 0, nullptr); };
  TNewtonBody* feet = MakeBody(cylinder(), Mat::Yaw(30, 0, 0, 0), 0);
  TNewtonBody* turned = MakeBody(box(), Mat::Yaw(20, 0.8f, 1.5f, 0.1f), 0);
  // A body whose centre of mass lies off its origin: its matrix is still the origin's.
  TNewtonBody* offCentre = MakeBody(box(), Mat::Yaw(-35, -0.7f, 0.4f, 0.2f), 1);
  const float com[3] = {0.3f, 0.2f, -0.1f};
  NewtonBodySetCentreOfMass(offCentre, com);
  TNewtonBody* apart = MakeBody(box(), Mat::At(5, 0, 0), 0);
  struct Pair {
    const char* name;
    TNewtonBody *a, *b;
    bool touch;
  };
  for (const Pair& pair :
       {Pair{"box, cylinder", turned, feet, true}, Pair{"cylinder, box", feet, turned, true},
        Pair{"centre of mass off the origin", offCentre, feet, true}, Pair{"apart", apart, feet, false}}) {
    SCOPED_TRACE(pair.name);
    float points[3 * 16], normals[3 * 16], depths[16];
    float wantPoints[3 * 16], wantNormals[3 * 16], wantDepths[16];
    const int n = NewtonBodiesCollide(world, 16, pair.a, pair.b, points, normals, depths, 0);
    // Colliding the two bodies must equal colliding their collisions at the bodies' matrices, in
    // the same order and within 1e-4.
    const int want = NewtonCollisionCollide(world, 16, NewtonBodyGetCollision(pair.a), MatrixOf(pair.a).m,
                                            NewtonBodyGetCollision(pair.b), MatrixOf(pair.b).m, wantPoints,
                                            wantNormals, wantDepths, 0);
    ASSERT_EQ(n, want);
    EXPECT_EQ(n > 0, pair.touch);
    for (int i = 0; i < 3 * n; ++i) {
      EXPECT_NEAR(points[i], wantPoints[i], 1e-4f);
      EXPECT_NEAR(normals[i], wantNormals[i], 1e-4f);
    }
    for (int i = 0; i < n; ++i) EXPECT_NEAR(depths[i], wantDepths[i], 1e-4f);
  }
  float points[3 * 16], normals[3 * 16], depths[16];
  // A null body, or room for no contacts, yields no contacts.
  EXPECT_EQ(NewtonBodiesCollide(world, 16, nullptr, feet, points, normals, depths, 0), 0);
  EXPECT_EQ(NewtonBodiesCollide(world, 0, turned, feet, points, normals, depths, 0), 0);
}

TEST_F(QueriesTest, HandlesOfNoLiveCollisionAreIgnored) {
  TNewtonCollision* a = NewtonCreateBox(world, 1, 1, 1, 0, nullptr);
  TNewtonCollision* b = NewtonCreateBox(world, 1, 1, 1, 0, nullptr);
  const Mat at = Mat::At(0, 0, 0), near = Mat::At(0.5f, 0, 0);
  float points[3 * 16], normals[3 * 16], depths[16];
  ASSERT_GT(NewtonCollisionCollide(world, 16, a, at.m, b, near.m, points, normals, depths, 0), 0);
  float stackBytes[64] = {};
  // Two pointers that are not collision handles: one into the middle of a live collision, and one
  // to stack memory.
  auto* inside = reinterpret_cast<TNewtonCollision*>(reinterpret_cast<char*>(a) + 64);
  auto* onStack = reinterpret_cast<TNewtonCollision*>(stackBytes);
  NewtonReleaseCollision(world, b);  // b is stale from here on
  const float from[3] = {-2, 0, 0}, to[3] = {2, 0, 0};
  // For each pointer that is not a live handle, collide gives no contacts and the ray gives a t
  // above 1. Release leaves a, the live collision, untouched.
  for (TNewtonCollision* none : {b, inside, onStack}) {
    EXPECT_EQ(NewtonCollisionCollide(world, 16, a, at.m, none, near.m, points, normals, depths, 0), 0);
    EXPECT_GT(NewtonCollisionRayCast(none, from, to, normals, nullptr), 1);
    NewtonReleaseCollision(world, none);  // nothing freed twice
  }
  // The live collision still answers, so releasing the stale ones left it intact.
  EXPECT_LT(NewtonCollisionRayCast(a, from, to, normals, nullptr), 1);
  NewtonReleaseCollision(world, a);
}

// Sums the polygons it is given: their count, their area by fanning each polygon from its first
// vertex and taking half the cross product's length, and their lowest and highest y.
struct PolygonCount {
  int polygons = 0;
  float area = 0;
  float minY = 1e9f, maxY = -1e9f;
  static void Add(void* self, int n, const float* v, int) {
    auto* p = static_cast<PolygonCount*>(self);
    ++p->polygons;
    for (int i = 1; i + 1 < n; ++i) {
      const float a[3] = {v[3 * i] - v[0], v[3 * i + 1] - v[1], v[3 * i + 2] - v[2]};
      const float b[3] = {v[3 * i + 3] - v[0], v[3 * i + 4] - v[1], v[3 * i + 5] - v[2]};
      const float c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
      p->area += 0.5f * std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
    }
    for (int i = 0; i < n; ++i) {
      p->minY = std::min(p->minY, v[3 * i + 1]);
      p->maxY = std::max(p->maxY, v[3 * i + 1]);
    }
  }
};

TEST_F(QueriesTest, PolygonsCoverTheShapePlacedByTheMatrix) {
  TNewtonCollision* box = NewtonCreateBox(world, 1, 2, 3, 0, nullptr);
  PolygonCount boxFaces;
  const Mat raised = Mat::At(0, 10, 0);
  NewtonCollisionForEachPolygonDo(box, raised.m, PolygonCount::Add, &boxFaces);
  EXPECT_EQ(boxFaces.polygons, 6);
  // The box's faces are 1x2, 2x3 and 1x3, twice each, for 22. Raised by 10 with a half height of
  // 1, its lowest point is at 9.
  EXPECT_NEAR(boxFaces.area, 2 * (2 + 3 + 6), 1e-3);
  EXPECT_NEAR(boxFaces.minY, 9, 1e-5);
  TNewtonCollision* sphere = NewtonCreateSphere(world, 1, 1, 1, 0, nullptr);
  PolygonCount ball;
  NewtonCollisionForEachPolygonDo(sphere, Mat().m, PolygonCount::Add, &ball);
  // The sphere is drawn as polygons, so only an area within 10% of 4π is required.
  EXPECT_NEAR(ball.area, 4 * M_PI, 0.1 * 4 * M_PI);
  PolygonCount none;
  TNewtonCollision* null = NewtonCreateNull(world);
  NewtonCollisionForEachPolygonDo(null, Mat().m, PolygonCount::Add, &none);
  EXPECT_EQ(none.polygons, 0);
  for (TNewtonCollision* c : {box, sphere, null}) NewtonReleaseCollision(world, c);
}

TEST_F(QueriesTest, UnitInertiaAndOrigin) {
  float inertia[3], origin[3];
  TNewtonCollision* box = NewtonCreateBox(world, 1, 1, 1, 0, nullptr);
  NewtonConvexCollisionCalculateInertialMatrix(box, inertia, origin);
  // A unit cube has an inertia per unit mass of (1 + 1) / 12 = 1/6 about each axis.
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(inertia[i], 1.0f / 6, 1e-5);
  Mat upright;
  upright.m[0] = 0, upright.m[1] = 1, upright.m[4] = -1, upright.m[5] = 0, upright.m[13] = 1;
  TNewtonCollision* cylinder = NewtonCreateCylinder(world, 0.5f, 2, 0, upright.m);
  NewtonConvexCollisionCalculateInertialMatrix(cylinder, inertia, origin);
  // The raise of 1 in the offset moves the centre of mass to y = 1.
  EXPECT_NEAR(origin[1], 1, 1e-5);
  EXPECT_NEAR(inertia[1], 0.125f, 1e-4);                   // about its own axis, now y: r^2 / 2
  // For r = 0.5 and h = 2, the inertia across the axis is (3r² + h²) / 12 = 4.75 / 12.
  EXPECT_NEAR(inertia[0], (3 * 0.25f + 4) / 12.0f, 1e-4);  // across it
  // A hull of a box's corners matches the box; a flat cloud makes no hull.
  const float cloud[24] = {0, 0, 0, 2, 0, 0, 0, 2, 0, 2, 2, 0, 0, 0, 2, 2, 0, 2, 0, 2, 2, 2, 2, 2};
  TNewtonCollision* hull = NewtonCreateConvexHull(world, 8, cloud, 12, 0.002f, 0, nullptr);
  NewtonConvexCollisionCalculateInertialMatrix(hull, inertia, origin);
  // The hull spans 0 to 2, so its centre is at 1 and each inertia is (4 + 4) / 12 = 8/12.
  EXPECT_NEAR(origin[0], 1, 1e-4);
  EXPECT_NEAR(inertia[2], 8.0f / 12, 1e-3);
  const float flat[12] = {0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 1};
  // Coplanar points, or only three points, make no hull, and the call returns null.
  EXPECT_EQ(NewtonCreateConvexHull(world, 4, flat, 12, 0.002f, 0, nullptr), nullptr);
  EXPECT_EQ(NewtonCreateConvexHull(world, 3, cloud, 12, 0.002f, 0, nullptr), nullptr);
  // Meshes give nothing to move.
  TNewtonCollision* tree = NewtonCreateTreeCollision(world, 0);
  NewtonConvexCollisionCalculateInertialMatrix(tree, inertia, origin);
  // A tree collision gives zero inertia.
  EXPECT_EQ(inertia[0], 0);
  for (TNewtonCollision* c : {box, cylinder, hull, tree}) NewtonReleaseCollision(world, c);
}

TEST_F(QueriesTest, TreeFacesInABox) {
  TNewtonCollision* tree = NewtonCreateTreeCollision(world, 0);
  NewtonTreeCollisionBeginBuild(tree);
  // Triangle i spans x from i to i + 1.
  for (int i = 0; i < 10; ++i) {  // a strip of unit triangles along x, attribute = index
    const float x = float(i);
    const float t[9] = {x, 0, 0, x + 1, 0, 0, x, 0, 1};
    NewtonTreeCollisionAddFace(tree, 3, t, 12, i);
  }
  NewtonTreeCollisionEndBuild(tree, 0);
  const float lo[3] = {2.5f, -1, -1}, hi[3] = {4.5f, 1, 2};
  const float* vertices = nullptr;
  int count = 0, stride = 0, indices[30], attributes[10];
  int n = NewtonTreeCollisionGetVertexListIndexListInAABB(tree, lo, hi, &vertices, &count, &stride, indices, 10,
                                                          attributes);
  ASSERT_EQ(n, 3);  // triangles 2, 3 and 4 reach into x 2.5..4.5
  EXPECT_EQ(stride, 12);
  EXPECT_EQ(std::vector<int>(attributes, attributes + 3), (std::vector<int>{2, 3, 4}));
  // Every index returned points into the returned vertex list.
  for (int i = 0; i < 9; ++i) EXPECT_LT(indices[i], count);
  // A limit of 2 triangles caps the result at 2.
  EXPECT_EQ(NewtonTreeCollisionGetVertexListIndexListInAABB(tree, lo, hi, &vertices, &count, &stride, indices, 2,
                                                            attributes),
            2);
  // An empty tree is hit by nothing.
  TNewtonCollision* empty = NewtonCreateTreeCollision(world, 0);
  NewtonTreeCollisionBeginBuild(empty);
  NewtonTreeCollisionEndBuild(empty, 0);
  float normal[3];
  int id;
  const float from[3] = {0, 1, 0}, to[3] = {0, -1, 0};
  EXPECT_GT(NewtonCollisionRayCast(empty, from, to, normal, &id), 1);
  // Nor as a body in the world: rays and a falling box pass through where it lies.
  MakeBody(empty, Mat(), 0);
  TNewtonBody* box = MakeBox(1, 1, 1, Mat::At(0, 0.6f, 0), 1);
  RayProbe::hits.clear();
  RayProbe::keepAll = true;
  // Skipping the falling box leaves only the empty tree for the ray to hit.
  RayProbe::skip = box;
  NewtonWorldRayCast(world, from, to, RayProbe::Filter, nullptr, RayProbe::Prefilter);
  EXPECT_TRUE(RayProbe::hits.empty());
  Step(30);
  // After 30 steps the box has fallen through the point where the tree lies.
  EXPECT_LT(MatrixOf(box).y(), 0);
  NewtonReleaseCollision(world, tree);
}

// Every body on a collision follows a change of its bounds in the broadphase, whichever
// bodies went before: the first one made, then a later one.
TEST_F(QueriesTest, BodiesOnASceneFollowItsBoundsWhicheverOfThemWent) {
  TNewtonCollision* scene = NewtonCreateSceneCollision(world, 0);
  TNewtonCollision* member = NewtonCreateBox(world, 1, 1, 1, 0, nullptr);
  TNewtonSceneProxy* proxy = NewtonSceneCollisionCreateProxy(scene, member);
  NewtonReleaseCollision(world, member);
  NewtonSceneCollisionOptimize(scene);
  TNewtonBody* bodies[3];
  // Three bodies share the one scene collision. Each is made before the test's own reference to
  // the scene is released.
  for (TNewtonBody*& b : bodies) b = NewtonCreateBody(world, scene);
  NewtonReleaseCollision(world, scene);
  // The bodies the world finds at the member, moved there first.
  auto foundAt = [&](float x) {
    const Mat at = Mat::At(x, 0, 0);
    // Moving the proxy changes the scene's bounds, which every body still on it must follow in the
    // broadphase.
    NewtonSceneProxySetMatrix(proxy, at.m);
    const float p0[3] = {x - 0.1f, -0.1f, -0.1f}, p1[3] = {x + 0.1f, 0.1f, 0.1f};
    std::vector<const TNewtonBody*> found;
    NewtonWorldForEachBodyInAABBDo(
        world, p0, p1, [](const TNewtonBody* b, void* out) { static_cast<decltype(found)*>(out)->push_back(b); },
        &found);
    std::sort(found.begin(), found.end());
    return found;
  };
  // The first body made is destroyed, and the remaining two must still follow the bounds.
  NewtonDestroyBody(world, bodies[0]);
  std::vector<const TNewtonBody*> expected = {bodies[1], bodies[2]};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(foundAt(10), expected);
  // Then a later body goes, and the last one alone must be found.
  NewtonDestroyBody(world, bodies[2]);
  EXPECT_EQ(foundAt(20), std::vector<const TNewtonBody*>{bodies[1]});
  NewtonDestroyBody(world, bodies[1]);
}

}  // namespace
}  // namespace gh::test
