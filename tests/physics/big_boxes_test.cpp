// Bodies on static boxes hundreds of metres wide or long: plates 1.5 m x 1 cm x 1 m made
// as hulls, thrown along a slab 400 m wide and 5 cm thick, flat or tilted, at 4.3 or
// 30 m/s, level or coming down at 5 m/s; balls of radius 0.05 to 0.25 set down on boxes
// of 3 m x 240 m and 240 m x 3 m, still or rolling along them at 2 m/s. Each comes to
// rest on the surface, within a millimetre of it, and never goes far into it on the way
// (a plate 6 mm at most, a ball 1 mm). The same plates and balls sent fast past the top
// 2 or 3 cm clear of it, without gravity, keep their velocity and spin. Raw Bullet with
// its own continuous collision beside. A ball that starts deep in the long box comes out
// through its top, the nearest way out.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "assets/surface_commands.h"
#include "physics/body.h"
#include "physics/body_commands.h"
#include "scene/world_commands.h"
#include "tests/physics/bullet_reference.h"
#include "tests/physics/fast_bodies_fixture.h"

namespace gh::test {
namespace {

constexpr float kLength = 1.5f, kThickness = 0.01f, kWidth = 1;  // of a plate
constexpr float kSlabSide = 400, kSlabThickness = 0.05f, kSlabX = -210;
constexpr float kLong = 240, kNarrow = 3;
constexpr float kAlongZ = 60, kAlongX = 200;  // where the long boxes' middles lie
constexpr int kSteps = 180;
constexpr float kRest = 0.001f;  // how near the surface a body ends

enum class Target { kSlab, kAlongZ, kAlongX };

struct Row {
  std::string name;
  float radius;  // of a ball; 0 for a plate
  Target target;
  float tilt;    // degrees about z, of a plate
  btVector3 at;  // where the lowest point starts, over the target
  btVector3 v;
  bool passing;   // sent past, without gravity
  float deepest;  // how far into the target it may go on the way
};

// Where a body ended and how it went: its lowest point under the target's top (negative
// when in it), and the largest change of velocity (m/s) and spin (rad/s).
struct Path {
  float deepest = INFINITY, end = 0;
  float dv = 0, dw = 0;
};

std::vector<Row> Rows() {
  std::vector<Row> rows;
  char name[96];
  int n = 0;
  auto slabPlace = [&n](float above) { return btVector3(kSlabX - 170, above, float(n++) * 5 - 40); };
  for (float tilt : {0.0f, 1.0f, 10.0f})
    for (float down : {0.0f, 5.0f})
      for (float speed : {4.3f, 30.0f}) {
        std::snprintf(name, sizeof name, "plate %g deg at %g m/s, %g down", double(tilt), double(speed),
                      double(down));
        rows.push_back({name, 0, Target::kSlab, tilt, slabPlace(0.01f), {speed, -down, 0}, false, 0.006f});
      }
  for (float tilt : {0.0f, 10.0f})
    for (float clear : {0.02f, 0.03f}) {
      std::snprintf(name, sizeof name, "plate %g deg over the top %g m clear", double(tilt), double(clear));
      rows.push_back({name, 0, Target::kSlab, tilt, slabPlace(clear), {30, 0, 0}, true, 0});
    }
  for (Target target : {Target::kAlongZ, Target::kAlongX})
    for (float radius : {0.05f, 0.1f, 0.25f})
      for (float along : {0.0f, 0.37f})
        for (float speed : {0.0f, 2.0f}) {
          const bool z = target == Target::kAlongZ;
          std::snprintf(name, sizeof name, "ball %g on %s at %g, %g m/s", double(radius), z ? "3 x 240" : "240 x 3",
                        double(along), double(speed));
          // Beside each other across the box, set down on it.
          const float across = radius < 0.2f ? 0.6f : -0.6f, way = along * kLong / 2;
          const btVector3 at = z ? btVector3(kAlongZ + across, 0, way) : btVector3(kAlongX + way, 0, across);
          rows.push_back({name, radius, target, 0, at, z ? btVector3(0, 0, speed) : btVector3(speed, 0, 0), false,
                          0.001f});
        }
  for (float clear : {0.02f, 0.03f}) {
    std::snprintf(name, sizeof name, "ball 0.1 along the top %g m clear", double(clear));
    rows.push_back({name, 0.1f, Target::kAlongZ, 0, {kAlongZ, clear, -100}, {0, 0, 20}, true, 0});
  }
  return rows;
}

// The lowest point of a Bullet body's shape where it is.
float Lowest(const btRigidBody& body) {
  const btTransform& t = body.getWorldTransform();
  const auto& shape = *static_cast<const btConvexShape*>(body.getCollisionShape());
  return t(shape.localGetSupportingVertex(t.getBasis().transpose() * btVector3(0, -1, 0))).y();
}

void Track(Path& path, float lowest, const btVector3& v, const btVector3& w, const Row& row) {
  path.deepest = std::min(path.deepest, lowest);
  path.end = lowest;
  path.dv = std::max(path.dv, (v - row.v).length());
  path.dw = std::max(path.dw, w.length());
}

using BigBoxes = FastBodiesTest;

TEST_F(BigBoxes, ThinPlatesAndBallsRestOnTheSurfaceAndWhatPassesIsUntouched) {
  const std::vector<Row> rows = Rows();
  std::vector<Path> ours(rows.size()), theirs(rows.size());
  std::vector<btTransform> starts;
  {
    Ref<TBody> slab = Typed(CreateBodyBox(kSlabSide, kSlabThickness, kSlabSide, nullptr), 1);
    slab->SetPositionf(kSlabX, -kSlabThickness / 2, 0, 1);
    Typed(CreateBodyBox(kNarrow, 1, kLong, nullptr), 1)->SetPositionf(kAlongZ, -0.5f, 0, 1);
    Typed(CreateBodyBox(kLong, 1, kNarrow, nullptr), 1)->SetPositionf(kAlongX, -0.5f, 0, 1);
    std::vector<Ref<TBody>> bodies;
    for (const Row& r : rows) {
      Ref<TBody> b = Typed(r.radius > 0 ? CreateBodySphere(r.radius, nullptr)
                                        : CreateBodyHull(BoxHull(kLength, kThickness, kWidth).get(), nullptr),
                           2);
      ASSERT_TRUE(b);
      b->SetMass(1);
      if (r.passing) Drifting(b.get());
      b->SetRotationf(0, 0, r.tilt, 1);
      b->SetPositionf(r.at.x(), 2, r.at.z(), 1);
      const float bottom = r.radius > 0 ? 2 - r.radius : Bottom(b.get());
      b->SetPositionf(r.at.x(), 2 - bottom + r.at.y(), r.at.z(), 1);
      const float v[3] = {r.v.x(), r.v.y(), r.v.z()};
      b->SetVelocity(v, 1);
      starts.push_back(PoseOf(b.get()));
      bodies.push_back(b);
    }
    for (int step = 0; step < kSteps; ++step) {
      UpdateWorld(1);
      for (size_t i = 0; i < rows.size(); ++i) {
        // A ball's polygons lie inside it: its centre tells where its surface is.
        TBody* b = bodies[i].get();
        const float lowest = rows[i].radius > 0 ? b->WorldPosition().y - rows[i].radius : Bottom(b);
        Track(ours[i], lowest, VelocityOf(b), TurningOf(b), rows[i]);
      }
    }
  }
  {
    BulletWorld bullet;
    bullet.Add(bullet.Keep(std::make_unique<btBoxShape>(btVector3(kSlabSide, kSlabThickness, kSlabSide) / 2)), 0,
               btVector3(kSlabX, -kSlabThickness / 2, 0));
    bullet.Add(bullet.Keep(std::make_unique<btBoxShape>(btVector3(kNarrow, 1, kLong) / 2)), 0,
               btVector3(kAlongZ, -0.5f, 0));
    bullet.Add(bullet.Keep(std::make_unique<btBoxShape>(btVector3(kLong, 1, kNarrow) / 2)), 0,
               btVector3(kAlongX, -0.5f, 0));
    std::vector<btRigidBody*> bodies;
    for (size_t i = 0; i < rows.size(); ++i) {
      const Row& r = rows[i];
      std::unique_ptr<btConvexShape> shape;
      if (r.radius > 0) {
        shape = std::make_unique<btSphereShape>(r.radius);
      } else {
        // The corners drawn in by the margin that Bullet adds around a hull.
        const float margin = kThickness / 4;
        const btVector3 half = btVector3(kLength, kThickness, kWidth) / 2 - btVector3(margin, margin, margin);
        auto hull = std::make_unique<btConvexHullShape>();
        for (int k = 0; k < 8; ++k) hull->addPoint(half * btVector3(k & 1 ? 1 : -1, k & 2 ? 1 : -1, k & 4 ? 1 : -1));
        hull->setMargin(margin);
        hull->recalcLocalAabb();
        shape = std::move(hull);
      }
      btRigidBody* b = bullet.Add(bullet.Keep(std::move(shape)), 1, starts[i]);
      if (r.passing) Drifting(b);
      b->setLinearVelocity(r.v);
      SweptInBullet(b, r.radius > 0 ? r.radius : kThickness / 2);
      bodies.push_back(b);
    }
    for (int step = 0; step < kSteps; ++step) {
      bullet.Step();
      for (size_t i = 0; i < rows.size(); ++i)
        Track(theirs[i], Lowest(*bodies[i]), bodies[i]->getLinearVelocity(), bodies[i]->getAngularVelocity(),
              rows[i]);
    }
  }
  std::printf("%-44s %24s %24s\n", "", "deepest, end ours", "deepest, end Bullet's");
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    SCOPED_TRACE(r.name);
    if (r.passing) {
      std::printf("%-44s dv %.3f dw %.3f       | dv %.3f dw %.3f\n", r.name.c_str(), double(ours[i].dv),
                  double(ours[i].dw), double(theirs[i].dv), double(theirs[i].dw));
      EXPECT_LT(ours[i].dv, 0.05f) << "untouched";
      EXPECT_LT(ours[i].dw, 0.05f) << "untouched";
      continue;
    }
    std::printf("%-44s %11.4f %11.4f | %11.4f %11.4f\n", r.name.c_str(), double(ours[i].deepest), double(ours[i].end),
                double(theirs[i].deepest), double(theirs[i].end));
    EXPECT_GT(ours[i].deepest, -r.deepest) << "went that deep into the box";
    EXPECT_NEAR(ours[i].end, 0, kRest) << "at rest on the surface";
  }
}

TEST_F(BigBoxes, ABallDeepInALongBoxComesOutThroughItsTop) {
  // The box is 2 m thick: up to 80 cm under its top, the top is the nearest way out.
  Typed(CreateBodyBox(kNarrow, 2, kLong, nullptr), 1)->SetPositionf(kAlongZ, -1, 0, 1);
  constexpr float kRadius = 0.1f;
  struct Start {
    float depth, along;
  };
  const Start starts[] = {{0.2f, 0}, {0.5f, 0}, {0.8f, 0}, {0.5f, 40}, {0.8f, 100}};
  std::vector<Ref<TBody>> balls;
  for (const Start& s : starts) {
    balls.push_back(Typed(CreateBodySphere(kRadius, nullptr), 2));
    balls.back()->SetMass(1);
    balls.back()->SetPositionf(kAlongZ, -s.depth, s.along, 1);
  }
  Steps(120);
  for (size_t i = 0; i < balls.size(); ++i) {
    SCOPED_TRACE(testing::Message() << starts[i].depth << " m deep at z " << starts[i].along);
    const Vec3f at = balls[i]->WorldPosition();
    EXPECT_NEAR(at.y, kRadius, 0.002f) << "on the top";
    EXPECT_NEAR(at.x, kAlongZ, 0.1f);
    EXPECT_NEAR(at.z, starts[i].along, 0.1f);
  }
}

}  // namespace
}  // namespace gh::test
