// Plates 1.5 m x 1 cm x 1 m, boxes and thin hulls, that start a step with a corner 1 or
// 2 cm deep in a static slab 5 or 20 cm thick (far deeper than two such bodies may
// overlap), thrown at 150 m/s straight down or 60 degrees down either way, or spun at
// 40 rad/s either way: each comes out on its own side, on our side; raw Bullet with its
// own continuous collision beside. The same plates sent fast past the slab 2 or 3 cm
// clear of its top, without gravity, keep their velocity and spin on both sides.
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

constexpr float kLength = 1.5f, kThickness = 0.01f, kWidth = 1;
constexpr float kSlabSide = 300;  // each slab's top at y 0
constexpr float kSpacing = 5;
constexpr int kColumns = 12;

struct Row {
  std::string name;
  bool hull;
  float slab;   // thickness
  float tilt;   // degrees about z
  float below;  // how far the lowest point starts under the slab's top (negative: above)
  btVector3 v, w;
  bool passing;  // sent past, without gravity
};

// Where a plate ended, and how it went.
struct Path {
  float lowest = INFINITY, end = 0;  // of its centre
  float dv = 0, dw = 0;              // the largest change of velocity (m/s) and spin (rad/s)
};

std::vector<Row> Rows() {
  std::vector<Row> rows;
  const float a = 60 * SIMD_PI / 180, c = 150 * std::cos(a), s = 150 * std::sin(a);
  const btVector3 still(0, 0, 0);
  struct Motion {
    const char* name;
    btVector3 v, w;
  };
  const Motion motions[] = {{"down 150", {0, -150, 0}, still},
                            {"60 deg +x", {c, -s, 0}, still},
                            {"60 deg -x", {-c, -s, 0}, still},
                            {"spun +z", {0, -10, 0}, {0, 0, 40}},
                            {"spun -z", {0, -10, 0}, {0, 0, -40}}};
  for (bool hull : {false, true})
    for (float slab : {0.05f, 0.2f})
      for (float tilt : {30.0f, 60.0f, 80.0f})
        for (float depth : {0.01f, 0.02f})
          for (const Motion& m : motions) {
            char name[96];
            std::snprintf(name, sizeof name, "%s, %g m slab, %g deg, %g m deep, %s", hull ? "hull" : "box",
                          double(slab), double(tilt), double(depth), m.name);
            rows.push_back({name, hull, slab, tilt, depth, m.v, m.w, false});
          }
  // Over the slab's top.
  for (bool hull : {false, true})
    for (float clear : {0.02f, 0.03f})
      for (float speed : {20.0f, 150.0f})
        for (float tilt : {10.0f, 60.0f}) {
          char name[96];
          std::snprintf(name, sizeof name, "%s %g deg over the top %g m clear at %g m/s", hull ? "hull" : "box",
                        double(tilt), double(clear), double(speed));
          rows.push_back({name, hull, 0.05f, tilt, -clear, {speed, 0, speed / 4}, still, true});
        }
  return rows;
}

// Where row i starts, over the slab.
btVector3 Place(size_t i, float x0) {
  return btVector3(x0 + float(i % kColumns) * kSpacing, 0, float(i / kColumns) * kSpacing - 60);
}

float SlabX(float thickness) { return thickness < 0.1f ? -160.0f : 160.0f; }

using DeepCorners = FastBodiesTest;

TEST_F(DeepCorners, APlateStartingDeepInASlabComesOutOnItsOwnSide) {
  const std::vector<Row> rows = Rows();
  constexpr int kSteps = 90;
  std::vector<Path> ours(rows.size()), theirs(rows.size());
  std::vector<btTransform> starts;
  auto x0 = [](const Row& r) { return SlabX(r.slab) - float(kColumns) * kSpacing / 2; };
  {
    for (float thickness : {0.05f, 0.2f}) {
      Ref<TBody> slab = Typed(CreateBodyBox(kSlabSide, thickness, kSlabSide, nullptr), 1);
      slab->SetPositionf(SlabX(thickness), -thickness / 2, 0, 1);
    }
    std::vector<Ref<TBody>> plates;
    for (size_t i = 0; i < rows.size(); ++i) {
      const Row& r = rows[i];
      Ref<TBody> p = Typed(r.hull ? CreateBodyHull(BoxHull(kLength, kThickness, kWidth).get(), nullptr)
                                  : CreateBodyBox(kLength, kThickness, kWidth, nullptr),
                           2);
      ASSERT_TRUE(p);
      p->SetMass(1);
      if (r.passing) Drifting(p.get());
      p->SetRotationf(0, 0, r.tilt, 1);
      const btVector3 at = Place(i, x0(r));
      p->SetPositionf(at.x(), 2, at.z(), 1);
      p->SetPositionf(at.x(), 2 - Bottom(p.get()) - r.below, at.z(), 1);
      const float v[3] = {r.v.x(), r.v.y(), r.v.z()};
      const float w[3] = {r.w.x() * SIMD_DEGS_PER_RAD, r.w.y() * SIMD_DEGS_PER_RAD, r.w.z() * SIMD_DEGS_PER_RAD};
      p->SetVelocity(v, 1);
      p->SetOmega(w, 1);
      starts.push_back(PoseOf(p.get()));
      plates.push_back(p);
    }
    for (int step = 0; step < kSteps; ++step) {
      UpdateWorld(1);
      for (size_t i = 0; i < rows.size(); ++i) {
        Path& path = ours[i];
        path.lowest = std::min(path.lowest, plates[i]->WorldPosition().y);
        path.dv = std::max(path.dv, (VelocityOf(plates[i].get()) - rows[i].v).length());
        path.dw = std::max(path.dw, (TurningOf(plates[i].get()) - rows[i].w).length());
      }
    }
    for (size_t i = 0; i < rows.size(); ++i) ours[i].end = plates[i]->WorldPosition().y;
  }
  {
    BulletWorld bullet;
    for (float thickness : {0.05f, 0.2f})
      bullet.Add(bullet.Keep(std::make_unique<btBoxShape>(btVector3(kSlabSide, thickness, kSlabSide) / 2)), 0,
                 btVector3(SlabX(thickness), -thickness / 2, 0), 1, 3);
    std::vector<btRigidBody*> plates;
    for (size_t i = 0; i < rows.size(); ++i) {
      const Row& r = rows[i];
      const btVector3 half = btVector3(kLength, kThickness, kWidth) / 2;
      std::unique_ptr<btConvexShape> shape;
      if (r.hull) {
        // The corners drawn in by the margin that Bullet adds around a hull.
        const float margin = kThickness / 4;
        auto hull = std::make_unique<btConvexHullShape>();
        for (int k = 0; k < 8; ++k)
          hull->addPoint((half - btVector3(margin, margin, margin)) *
                             btVector3(k & 1 ? 1 : -1, k & 2 ? 1 : -1, k & 4 ? 1 : -1),
                         false);
        hull->recalcLocalAabb();
        hull->setMargin(margin);
        shape = std::move(hull);
      } else {
        shape = std::make_unique<btBoxShape>(half);
      }
      btRigidBody* b = bullet.Add(bullet.Keep(std::move(shape)), 1, starts[i], 2, 1);
      if (r.passing) Drifting(b);
      b->setLinearVelocity(r.v);
      b->setAngularVelocity(r.w);
      SweptInBullet(b, kThickness / 2);
      plates.push_back(b);
    }
    for (int step = 0; step < kSteps; ++step) {
      bullet.Step();
      for (size_t i = 0; i < rows.size(); ++i) {
        Path& path = theirs[i];
        path.lowest = std::min(path.lowest, plates[i]->getCenterOfMassPosition().y());
        path.dv = std::max(path.dv, (plates[i]->getLinearVelocity() - rows[i].v).length());
        path.dw = std::max(path.dw, (plates[i]->getAngularVelocity() - rows[i].w).length());
      }
    }
    for (size_t i = 0; i < rows.size(); ++i) theirs[i].end = plates[i]->getCenterOfMassPosition().y();
  }
  // Out on its own side: never through the slab, and not left inside it.
  auto out = [](const Row& r, const Path& p) { return p.lowest > -r.slab && p.end > -kThickness; };
  int outOurs = 0, outTheirs = 0, deep = 0;
  std::printf("%-52s %22s %22s\n", "", "lowest, end ours", "lowest, end Bullet's");
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    SCOPED_TRACE(r.name);
    if (r.passing) {
      std::printf("%-52s dv %.3f dw %.3f   | dv %.3f dw %.3f\n", r.name.c_str(), double(ours[i].dv),
                  double(ours[i].dw), double(theirs[i].dv), double(theirs[i].dw));
      EXPECT_LT(ours[i].dv, 0.05f) << "untouched";
      EXPECT_LT(ours[i].dw, 0.05f) << "untouched";
      continue;
    }
    ++deep;
    outOurs += out(r, ours[i]);
    outTheirs += out(r, theirs[i]);
    std::printf("%-52s %9.3f %9.3f   | %9.3f %9.3f\n", r.name.c_str(), double(ours[i].lowest), double(ours[i].end),
                double(theirs[i].lowest), double(theirs[i].end));
    EXPECT_TRUE(out(r, ours[i])) << "lowest " << ours[i].lowest << ", ended at " << ours[i].end;
  }
  std::printf("out on their own side: ours %d, Bullet's %d of %d\n", outOurs, outTheirs, deep);
}

}  // namespace
}  // namespace gh::test
