// Thin hulls onto a mesh: a plate 1.5 m wide and 3 cm thick, made as the hull of its
// corners as they are and of its corners turned 45 degrees about z (the body turned
// back flat), dropped flat at 6 to 15 m/s onto a quad of two triangles, and the same
// drops in Bullet with its own continuous collision. How thin a hull is does not
// depend on how its points were turned: every drop of ours comes to rest on the quad.
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "assets/surface.h"
#include "assets/surface_commands.h"
#include "physics/body.h"
#include "physics/body_commands.h"
#include "tests/assets/assets_fixtures.h"
#include "tests/physics/bullet_reference.h"
#include "tests/physics/fast_bodies_fixture.h"

namespace gh::test {
namespace {

constexpr float kWidth = 1.5f, kThickness = 0.03f;
constexpr float kTurn = 45;  // degrees about z, of the points the hull is made of
constexpr float kQuad = 20;  // half its side; its top at y 0
constexpr float kDropHeight = 2;

struct Drop {
  bool turned;
  float speed;
  int phase;  // thirds of a step's fall higher
  float Height() const { return kDropHeight + speed / 60 * float(phase) / 3; }
};

// Where a plate's centre ended after 1 s, and the lowest it went.
struct Landing {
  float end = 0, lowest = INFINITY;
};

using ThinHulls = FastBodiesTest;

TEST_F(ThinHulls, APlateOfTurnedOrUnturnedPointsRestsOnAMeshAtAnySpeed) {
  std::vector<Drop> drops;
  for (bool turned : {false, true})
    for (float speed : {6.0f, 10.0f, 15.0f})
      for (int phase = 0; phase < 3; ++phase) drops.push_back({turned, speed, phase});
  const btQuaternion turn(btVector3(0, 0, 1), kTurn * SIMD_PI / 180);
  auto xOf = [&drops](size_t i) { return (float(i) - float(drops.size() - 1) / 2) * 2; };
  std::vector<Landing> ours(drops.size()), theirs(drops.size());
  {
    Ref<TSurface> quad = MakeSquare();
    const float size[3] = {kQuad, 1, kQuad};
    quad->Scale(size);
    Typed(CreateBodyTree(quad.get(), nullptr), 1);
    std::vector<Ref<TBody>> plates;
    for (size_t i = 0; i < drops.size(); ++i) {
      Ref<TSurface> corners = BoxHull(kWidth, kThickness, kWidth);
      if (drops[i].turned) {
        const float angles[3] = {0, 0, kTurn};
        corners->Rotate(angles);
      }
      Ref<TBody> plate = Typed(CreateBodyHull(corners.get(), nullptr), 2);
      ASSERT_TRUE(plate);
      plate->SetMass(1);
      plate->SetRotationf(0, 0, drops[i].turned ? -kTurn : 0, 1);
      plate->SetPositionf(xOf(i), drops[i].Height(), 0, 1);
      const float v[3] = {0, -drops[i].speed, 0};
      plate->SetVelocity(v, 1);
      plates.push_back(plate);
    }
    for (int step = 0; step < 60; ++step) {
      UpdateWorld(1);
      for (size_t i = 0; i < plates.size(); ++i)
        ours[i].lowest = std::min(ours[i].lowest, plates[i]->WorldPosition().y);
    }
    for (size_t i = 0; i < plates.size(); ++i) ours[i].end = plates[i]->WorldPosition().y;
  }
  {
    BulletWorld bullet;
    auto mesh = std::make_unique<btTriangleMesh>();
    const btVector3 a(-kQuad, 0, -kQuad), b(-kQuad, 0, kQuad), c(kQuad, 0, kQuad), d(kQuad, 0, -kQuad);
    mesh->addTriangle(a, b, c);
    mesh->addTriangle(c, d, a);
    bullet.Add(bullet.Keep(std::make_unique<btBvhTriangleMeshShape>(mesh.get(), true)), 0, btVector3(0, 0, 0));
    bullet.Keep(std::move(mesh));
    std::vector<btRigidBody*> plates;
    for (size_t i = 0; i < drops.size(); ++i) {
      // The corners drawn in by the margin that Bullet adds around a hull, turned as ours.
      const float inner = kThickness / 2, margin = inner / 2;
      const btVector3 half = btVector3(kWidth, kThickness, kWidth) / 2 - btVector3(margin, margin, margin);
      auto hull = std::make_unique<btConvexHullShape>();
      for (int k = 0; k < 8; ++k) {
        const btVector3 corner = half * btVector3(k & 1 ? 1 : -1, k & 2 ? 1 : -1, k & 4 ? 1 : -1);
        hull->addPoint(drops[i].turned ? quatRotate(turn, corner) : corner, false);
      }
      hull->recalcLocalAabb();
      hull->setMargin(margin);
      const btQuaternion back = drops[i].turned ? turn.inverse() : btQuaternion::getIdentity();
      btRigidBody* plate = bullet.Add(bullet.Keep(std::move(hull)), 1,
                                      btTransform(back, btVector3(xOf(i), drops[i].Height(), 0)));
      plate->setLinearVelocity(btVector3(0, -drops[i].speed, 0));
      SweptInBullet(plate, inner);
      plates.push_back(plate);
    }
    for (int step = 0; step < 60; ++step) {
      bullet.Step();
      for (size_t i = 0; i < plates.size(); ++i)
        theirs[i].lowest = std::min(theirs[i].lowest, plates[i]->getCenterOfMassPosition().y());
    }
    for (size_t i = 0; i < plates.size(); ++i) theirs[i].end = plates[i]->getCenterOfMassPosition().y();
  }
  std::printf("%-11s %-4s %-6s %22s %22s\n", "points", "m/s", "phase", "end y ours | Bullet's",
              "lowest ours | Bullet's");
  for (size_t i = 0; i < drops.size(); ++i) {
    const Drop& k = drops[i];
    std::printf("%-11s %-4g %-6d %10.3f | %-9.3f %10.3f | %-9.3f\n", k.turned ? "turned" : "as they are",
                double(k.speed), k.phase, double(ours[i].end), double(theirs[i].end), double(ours[i].lowest),
                double(theirs[i].lowest));
    SCOPED_TRACE(testing::Message() << (k.turned ? "turned" : "unturned") << " points at " << k.speed
                                    << " m/s, phase " << k.phase);
    EXPECT_NEAR(ours[i].end, kThickness / 2, 0.01f) << "at rest on the quad";
    EXPECT_GT(ours[i].lowest, 0) << "its middle never below the quad";
  }
}

}  // namespace
}  // namespace gh::test
