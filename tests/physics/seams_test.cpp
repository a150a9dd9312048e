// Seams: boxes of 1, 2 and 4 m sliding at 5 to 30 m/s, without friction and with 0.5,
// over a level floor of static box tiles (1, 2, 4 and 10 m), of triangles (one mesh of
// 1 m squares, and tiles of 4 m each a mesh of its own) and a terrain, with gravity.
// Where two tiles or triangles meet, a contact against an edge inside the floor can
// throw the box up; raw Bullet on the same floor is the reference. The highest the
// box's bottom rises above the floor in 1.5 s may exceed Bullet's by 1 cm at most, and
// 5 cm not at all where Bullet's stays under that; on one mesh and on a terrain, whose
// edges inside are known as such, nowhere. Each floor is a test of its own. Last,
// bodies that start a little or much under the floor's top at a seam.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "assets/surface.h"
#include "assets/surface_commands.h"
#include "physics/body.h"
#include "physics/body_commands.h"
#include "scene/world_commands.h"
#include "tests/assets/assets_fixtures.h"
#include "tests/physics/bullet_reference.h"
#include "tests/physics/fast_bodies_fixture.h"

namespace gh::test {
namespace {

constexpr float kSizes[] = {1, 2, 4};
constexpr float kSpeeds[] = {5, 10, 16, 20, 30};
constexpr float kFrictions[] = {0, 0.5f};
constexpr int kSteps = 90;
constexpr float kLength = 56;  // of each lane, along x: the fastest box slides 45 m
constexpr float kStartX = 5;   // the box's centre, from the lane's start
constexpr float kTolerance = 0.01f, kFlat = 0.05f;
// The boxes collide with the floor, not with each other (nor Bullet's, by group and
// mask): one thrown off its lane leaves the others be.
constexpr int kFloorType = 1, kBoxType = 2;

// A box sliding along +x in a lane of its own; the lanes lie side by side along z.
struct Lane {
  float size, speed, friction;
  float z;  // of the box's centre, a little off the lane's middle (and its tiles' seams)
};

// The lanes and the floor under all of them: x 0..kLength, z 0..width, its top at y 0
// before `shift` moves it all.
struct Layout {
  std::vector<Lane> lanes;
  float width = 0;
  btVector3 shift;
};

Layout Lanes(float tile) {
  Layout out;
  for (float size : kSizes)
    for (float speed : kSpeeds)
      for (float friction : kFrictions) {
        // Two metres beside the box, in whole tiles.
        const float width = std::ceil((size + 2) / tile) * tile;
        out.lanes.push_back({size, speed, friction, out.width + width / 2 + 0.25f});
        out.width += width;
      }
  out.shift = btVector3(-kLength / 2, 0, -out.width / 2);
  return out;
}

// The lowest point of a box of side `size` at a pose.
float Bottom(const btTransform& pose, float size) {
  const btMatrix3x3& r = pose.getBasis();
  return pose.getOrigin().y() - size / 2 * (std::abs(r[1][0]) + std::abs(r[1][1]) + std::abs(r[1][2]));
}

// A floor on both sides: ours in the current world, Bullet's in the world given.
struct Floor {
  const char* name;
  float tile;  // lanes are whole tiles wide
  float top;   // y of the floor's top, after the shift
  bool flat;   // no box may hop on it, whatever Bullet's do
  std::function<void(const Layout&)> ours;
  std::function<void(const Layout&, BulletWorld&)> bullet;
};

// Squares of side `tile` covering x0..x0 + nx tile, z0..z0 + nz tile at y 0, two triangles
// each as the engine's grid makes them.
struct Squares {
  std::vector<float> positions;
  std::vector<int> triangles;
  Squares(float x0, float z0, int nx, int nz, float tile) {
    for (int z = 0; z <= nz; ++z)
      for (int x = 0; x <= nx; ++x)
        positions.insert(positions.end(), {x0 + float(x) * tile, 0, z0 + float(z) * tile});
    for (int z = 0; z < nz; ++z)
      for (int x = 0; x < nx; ++x) {
        const int a = z * (nx + 1) + x, b = a + 1, c = a + nx + 1, d = c + 1;
        triangles.insert(triangles.end(), {a, c, d, a, d, b});
      }
  }
  void AddTo(btTriangleMesh& mesh) const {
    auto at = [this](int i) {
      return btVector3(positions[size_t(i) * 3], positions[size_t(i) * 3 + 1], positions[size_t(i) * 3 + 2]);
    };
    for (size_t t = 0; t < triangles.size(); t += 3)
      mesh.addTriangle(at(triangles[t]), at(triangles[t + 1]), at(triangles[t + 2]));
  }
};

// Static boxes of side `tile`, 1 m thick.
Floor BoxTiles(float tile) {
  auto each = [tile](const Layout& l, const std::function<void(const btVector3&)>& at) {
    for (float x = 0; x < kLength; x += tile)
      for (float z = 0; z < l.width; z += tile) at(l.shift + btVector3(x + tile / 2, -0.5f, z + tile / 2));
  };
  return {"box tiles",
          tile,
          0,
          false,
          [each, tile](const Layout& l) {
            each(l, [tile](const btVector3& c) {
              Ref<TBody> b = CreateBodyBox(tile, 1, tile, nullptr);
              b->collisiontype = kFloorType;
              b->SetPositionf(c.x(), c.y(), c.z(), 1);
            });
          },
          [each, tile](const Layout& l, BulletWorld& bullet) {
            btCollisionShape* shape = bullet.Keep(std::make_unique<btBoxShape>(btVector3(tile / 2, 0.5f, tile / 2)));
            each(l, [&](const btVector3& c) { bullet.Add(shape, 0, c, kFloorType, kFloorType | kBoxType); });
          }};
}

// Squares of side `tile` in one mesh, or in a mesh of its own each.
Floor MeshFloor(float tile, bool apart) {
  auto ours = [tile, apart](const Layout& l) {
    const int nx = int(std::ceil(kLength / tile)), nz = int(std::round(l.width / tile));
    auto add = [](const Squares& s) {
      Ref<TBody> b = CreateBodyTree(MakeSurface(s.positions, s.triangles).get(), nullptr);
      ASSERT_TRUE(b);
      b->collisiontype = kFloorType;
    };
    if (!apart) return add(Squares(l.shift.x(), l.shift.z(), nx, nz, tile));
    for (int x = 0; x < nx; ++x)
      for (int z = 0; z < nz; ++z)
        add(Squares(l.shift.x() + float(x) * tile, l.shift.z() + float(z) * tile, 1, 1, tile));
  };
  auto bullet = [tile, apart](const Layout& l, BulletWorld& world) {
    const int nx = int(std::ceil(kLength / tile)), nz = int(std::round(l.width / tile));
    auto add = [&world](const Squares& s) {
      auto mesh = std::make_unique<btTriangleMesh>();
      s.AddTo(*mesh);
      world.Add(world.Keep(std::make_unique<btBvhTriangleMeshShape>(mesh.get(), true)), 0, btVector3(0, 0, 0),
                kFloorType, kFloorType | kBoxType);
      world.Keep(std::move(mesh));
    };
    if (!apart) return add(Squares(l.shift.x(), l.shift.z(), nx, nz, tile));
    for (int x = 0; x < nx; ++x)
      for (int z = 0; z < nz; ++z)
        add(Squares(l.shift.x() + float(x) * tile, l.shift.z() + float(z) * tile, 1, 1, tile));
  };
  return {apart ? "mesh tiles" : "mesh", tile, 0, !apart, ours, bullet};
}

// What each lane's box came to: the highest its bottom rose above the floor, and its
// speed at the end.
struct Slide {
  float hop = -INFINITY, speed = 0;
};

class Seams : public FastBodiesTest {
protected:
  // Bodies sliding over the seam of two tiles 4 m wide at x 0 (see the test below).
  void SlideIntoTheSeam();
  void Run(const Floor& floor) {
    const Layout layout = Lanes(floor.tile);
    auto start = [&](const Lane& lane) {
      return layout.shift + btVector3(kStartX, floor.top + lane.size / 2, lane.z);
    };
    std::vector<Slide> ours(layout.lanes.size()), theirs(layout.lanes.size());
    {
      floor.ours(layout);
      std::vector<Ref<TBody>> boxes;
      for (const Lane& lane : layout.lanes) {
        Ref<TBody> b = Typed(CreateBodyBox(lane.size, lane.size, lane.size, nullptr), kBoxType);
        b->SetMass(1);
        b->SetFriction(lane.friction, lane.friction);
        const btVector3 at = start(lane);
        b->SetPositionf(at.x(), at.y(), at.z(), 1);
        const float v[3] = {lane.speed, 0, 0};
        b->SetVelocity(v, 1);
        boxes.push_back(b);
      }
      for (int step = 0; step < kSteps; ++step) {
        UpdateWorld(1);
        for (size_t i = 0; i < boxes.size(); ++i)
          ours[i].hop = std::max(ours[i].hop, Bottom(PoseOf(boxes[i].get()), layout.lanes[i].size) - floor.top);
      }
      for (size_t i = 0; i < boxes.size(); ++i) ours[i].speed = VelocityOf(boxes[i].get()).length();
    }
    {
      BulletWorld bullet;
      floor.bullet(layout, bullet);
      std::vector<btRigidBody*> boxes;
      for (const Lane& lane : layout.lanes) {
        btRigidBody* b = bullet.Add(bullet.Keep(std::make_unique<btBoxShape>(btVector3(1, 1, 1) * lane.size / 2)), 1,
                                    start(lane), kBoxType, kFloorType);
        b->setFriction(lane.friction);
        b->setLinearVelocity(btVector3(lane.speed, 0, 0));
        boxes.push_back(b);
      }
      for (int step = 0; step < kSteps; ++step) {
        bullet.Step();
        for (size_t i = 0; i < boxes.size(); ++i)
          theirs[i].hop = std::max(theirs[i].hop,
                                   Bottom(boxes[i]->getWorldTransform(), layout.lanes[i].size) - floor.top);
      }
      for (size_t i = 0; i < boxes.size(); ++i) theirs[i].speed = boxes[i]->getLinearVelocity().length();
    }
    std::printf("%s of %g m: highest hop of the bottom (cm) and speed at 1.5 s (m/s), ours | Bullet's\n", floor.name,
                double(floor.tile));
    std::printf("%-6s %-6s %-8s %14s %14s\n", "box", "m/s", "friction", "hop", "speed");
    for (size_t i = 0; i < layout.lanes.size(); ++i) {
      const Lane& lane = layout.lanes[i];
      std::printf("%-6g %-6g %-8g %6.1f |%6.1f %6.1f |%6.1f\n", double(lane.size), double(lane.speed),
                  double(lane.friction), double(ours[i].hop * 100), double(theirs[i].hop * 100),
                  double(ours[i].speed), double(theirs[i].speed));
      SCOPED_TRACE(testing::Message() << "a box of " << lane.size << " m at " << lane.speed << " m/s, friction "
                                      << lane.friction);
      EXPECT_LE(ours[i].hop, theirs[i].hop + kTolerance) << "hops higher than Bullet's";
      if (theirs[i].hop < kFlat || floor.flat) {
        EXPECT_LT(ours[i].hop, kFlat) << "hops where Bullet's stays flat, or on a floor that has no seams";
      }
    }
  }
};

TEST_F(Seams, BoxTilesOf1Metre) { Run(BoxTiles(1)); }
TEST_F(Seams, BoxTilesOf2Metres) { Run(BoxTiles(2)); }
TEST_F(Seams, BoxTilesOf4Metres) { Run(BoxTiles(4)); }
TEST_F(Seams, BoxTilesOf10Metres) { Run(BoxTiles(10)); }
TEST_F(Seams, AMeshOf1MetreSquares) { Run(MeshFloor(1, false)); }
TEST_F(Seams, MeshTilesOf4Metres) { Run(MeshFloor(4, true)); }

TEST_F(Seams, ATerrain) {
  // Samples a metre apart, x and z -128..127, flat at 1 m.
  const MatchedTerrain terrain(256, 1, 10, [](float, float) { return 1.0f; });
  Run({"terrain", 1, 1, true, [](const Layout&) {},
       [&terrain](const Layout&, BulletWorld& bullet) { terrain.AddTo(bullet, kFloorType, kFloorType | kBoxType); }});
}

TEST_F(Seams, ABodyDeeperInTheFloorThanASeamLetsPassIsPushedBackByTheEdge) {
  // Two tiles 4 m wide, level, their seam at x 0; bodies sliding along +x at 3 m/s with
  // their bottoms under the floor's top. A box 1 cm down, its front face 1 cm past the
  // seam: the tile ahead holds it up, and it slides on with its bottom at the floor
  // (friction takes under 0.1 m/s a step). More than 2 cm down, the edge of the tile
  // ahead pushes a body back in the first step: a box 3 cm down is stopped, and a ball
  // 8 cm down that meets the edge 0.12 m ahead of its middle is slowed as it is lifted.
  // The same with each tile placed off its body's origin (a centre of mass set on a
  // static body), which the library holds as a part of a compound, placed within it.
  for (const bool offTheirBodies : {false, true}) {
    SCOPED_TRACE(offTheirBodies ? "tiles off their bodies" : "tiles on their bodies");
    std::vector<Ref<TBody>> tiles;
    for (float x : {-2.0f, 2.0f}) {
      Ref<TBody> tile = Typed(CreateBodyBox(4, 1, 4, nullptr), kFloorType);
      tile->SetPositionf(x, -0.5f, 0, 1);
      const float com[3] = {0.7f, -0.2f, 0.4f};
      if (offTheirBodies) NewtonBodySetCentreOfMass(tile->LibraryBody(), com);
      tiles.push_back(tile);
    }
    SlideIntoTheSeam();
    for (Ref<TBody>& tile : tiles) tile->Free();
  }
}

void Seams::SlideIntoTheSeam() {
  struct Case {
    const char* name;
    bool ball;  // of radius 0.5, else a box of 1 m
    float depth, x;
    bool pushedBack;
  };
  for (const Case& k :
       {Case{"box 1 cm down", false, 0.01f, -0.49f, false}, Case{"box 3 cm down", false, 0.03f, -0.49f, true},
        Case{"ball 8 cm down", true, 0.08f, -0.12f, true}}) {
    SCOPED_TRACE(k.name);
    Ref<TBody> body = Typed(k.ball ? CreateBodySphere(0.5f, nullptr) : CreateBodyBox(1, 1, 1, nullptr), kBoxType);
    body->SetMass(1);
    body->SetPositionf(k.x, 0.5f - k.depth, 0, 1);
    const float v[3] = {3, 0, 0};
    body->SetVelocity(v, 1);
    UpdateWorld(1);
    const float along = VelocityOf(body.get()).x();
    if (k.pushedBack) {
      EXPECT_LT(along, 2.6f) << "the edge pushed it back";
      body->Free();
      continue;
    }
    EXPECT_GT(along, 2.7f) << "held up by the tile ahead";
    float highest = -INFINITY, lowest = INFINITY;
    for (int i = 0; i < 30; ++i) {
      UpdateWorld(1);
      const float bottom = Bottom(PoseOf(body.get()), 1);
      highest = std::max(highest, bottom);
      lowest = std::min(lowest, bottom);
    }
    EXPECT_LT(highest, kTolerance) << "hopped";
    EXPECT_GT(lowest, -k.depth) << "sank";
    EXPECT_GT(body->WorldPosition().x, 0.5f) << "slid on";
    body->Free();
  }
}

}  // namespace
}  // namespace gh::test
