// Throws: flat, tilted and upright plates, rods, a disc, a cone, a small ball and a thin
// hull, thrown straight down at 63 to 400 m/s onto five kinds of target, and the same
// throws in Bullet with its own continuous collision (a motion threshold and a swept
// sphere per body); onto the thin box and the mesh floor also slender cylinders and
// cones, turned as the plates and rods are. No body of ours may stop in the air while
// it has speed, nor stay awake once it lies still; at most one of a table may pass
// through, and no row may pass through more often than Bullet's. Each target is a test
// of its own, so that they run side by side.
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
#include "physics/collision_types.h"
#include "physics/physics_library.h"
#include "scene/world_commands.h"
#include "tests/assets/assets_fixtures.h"
#include "tests/physics/bullet_reference.h"
#include "tests/physics/fast_bodies_fixture.h"

namespace gh::test {
namespace {

constexpr float kStep = 1.0f / 60.0f;
constexpr int kSteps = 600;  // 10 s
constexpr float kSpeeds[] = {63, 100, 200, 400};
constexpr int kPhases = 3;     // start heights a third of a step's flight apart
constexpr float kSpacing = 6;  // between throws
constexpr int kColumns = 12;

enum class Shape { kBox, kCylinder, kCone, kSphere, kHull };

struct Thrown {
  std::string name;
  Shape shape;
  float x, y, z;  // box and hull sizes; radius and height of a cylinder or cone; radius of a ball
  float pitch, yaw, roll;
  float elasticity = 0.3f;  // the engine's default
};

const Thrown kThrown[] = {
    {"plate flat", Shape::kBox, 2, 0.02f, 2, 0, 0, 0},
    {"plate tilted", Shape::kBox, 2, 0.02f, 2, 25, 10, 15},
    {"plate on edge", Shape::kBox, 2, 0.02f, 2, 90, 0, 0},
    {"rod flat", Shape::kBox, 5, 0.1f, 0.1f, 0, 0, 0},
    {"rod tilted", Shape::kBox, 5, 0.1f, 0.1f, 10, 20, 30},
    {"rod on end", Shape::kBox, 5, 0.1f, 0.1f, 0, 0, 90},
    {"disc tilted", Shape::kCylinder, 0.3f, 0.1f, 0, 30, 0, 20},
    {"cone point first", Shape::kCone, 0.3f, 0.6f, 0, 20, 0, 160},
    {"small ball", Shape::kSphere, 0.05f, 0, 0, 0, 0, 0},
    {"thin hull tilted", Shape::kHull, 1, 0.04f, 1, 10, 0, 20},
};

// With the round ones: cylinders and cones of radius 0.1 and height 1, turned as each
// plate and rod above, and turned (30, 0, 20) without elasticity ("e 0"): a first
// contact that sets such a body spinning fast must not carry it through.
std::vector<Thrown> Table(bool round) {
  std::vector<Thrown> kinds(std::begin(kThrown), std::end(kThrown));
  if (!round) return kinds;
  std::vector<Thrown> turns;
  for (const Thrown& t : kThrown) {
    const bool seen = std::any_of(turns.begin(), turns.end(), [&t](const Thrown& u) {
      return u.pitch == t.pitch && u.yaw == t.yaw && u.roll == t.roll;
    });
    if (t.shape == Shape::kBox && !seen) turns.push_back(t);
  }
  turns.push_back({"", Shape::kBox, 0, 0, 0, 30, 0, 20, 0});
  for (Shape shape : {Shape::kCylinder, Shape::kCone})
    for (const Thrown& t : turns) {
      char name[96];
      std::snprintf(name, sizeof name, "%s %g %g %g%s", shape == Shape::kCone ? "cone" : "cylinder", double(t.pitch),
                    double(t.yaw), double(t.roll), t.elasticity == 0 ? " e 0" : "");
      kinds.push_back({name, shape, 0.1f, 1, 0, t.pitch, t.yaw, t.roll, t.elasticity});
    }
  return kinds;
}

// What became of one throw.
struct Outcome {
  bool through = false;  // ended on the far side of the target
  bool frozen = false;   // stopped with speed, or lies still and never sleeps
};

// A throw's path as either side reports it, step by step.
class Watch {
public:
  // Velocity in m/s, turning in rad/s.
  void Step(const btVector3& position, const btVector3& velocity, const btVector3& turning, bool awake) {
    const float speed = velocity.length();
    if (steps_ > 0) {
      const float moved = (position - last_).length();
      // Stalled: speed above 1 m/s, but the body moved under a tenth of it.
      stalled_ = speed > 1 && moved < 0.1f * speed * kStep ? stalled_ + 1 : 0;
      if (stalled_ >= 10) frozen_ = true;
      // Still: neither moving nor turning (a disc that spins where it lies is awake).
      still_ = moved < 0.001f && turning.length() < 0.15f ? still_ + 1 : 0;
    }
    last_ = position;
    awake_ = awake;
    ++steps_;
  }
  // Stopped while it had speed, or still for the last 3 s yet awake while the throws
  // around it were still too (a body sleeps after 2 s still, unless what it touches
  // moves).
  static std::vector<bool> Frozen(const std::vector<Watch>& watches) {
    std::vector<bool> frozen(watches.size());
    for (size_t i = 0; i < watches.size(); ++i) {
      const Watch& w = watches[i];
      bool neighboursStill = true;
      for (const Watch& o : watches)
        neighboursStill = neighboursStill && (o.still_ >= 180 || o.last_.distance(w.last_) > 6);
      frozen[i] = w.frozen_ || (w.still_ >= 180 && w.awake_ && neighboursStill);
    }
    return frozen;
  }

private:
  btVector3 last_;
  int steps_ = 0, stalled_ = 0, still_ = 0;
  bool frozen_ = false, awake_ = true;
};

// A target: the top of what stops a body at a point (NaN beside it), how high above
// that the throws aim, and whether a point lies inside what stands on it.
struct Target {
  std::function<float(float x, float z)> top;
  float raise = 0;
  std::function<bool(const btVector3&)> inside = nullptr;
};

// Where throw i starts over the ground, and its speed and phase.
struct Throw {
  int kind;
  float speed, x, z, y0;
};

// Rows of kColumns centred on the origin.
std::vector<Throw> ThrowsAt(const Target& target, int kinds) {
  std::vector<Throw> out;
  const int rows = (kinds * int(std::size(kSpeeds)) * kPhases + kColumns - 1) / kColumns;
  int i = 0;
  for (int kind = 0; kind < kinds; ++kind)
    for (float speed : kSpeeds)
      for (int phase = 0; phase < kPhases; ++phase, ++i) {
        const float x = (float(i % kColumns) - (kColumns - 1) / 2.0f) * kSpacing;
        const float z = (float(i / kColumns) - float(rows - 1) / 2) * kSpacing;
        // Three metres and two steps of flight above the target, plus the phase.
        const float y0 = target.top(x, z) + target.raise + 3 + speed * kStep * (2 + float(phase) / kPhases);
        out.push_back({kind, speed, x, z, y0});
      }
  return out;
}

// ---- Ours ------------------------------------------------------------------------

Ref<TBody> MakeOurs(const Thrown& t) {
  switch (t.shape) {
    case Shape::kBox: return CreateBodyBox(t.x, t.y, t.z, nullptr);
    case Shape::kCylinder: return CreateBodyCylinder(t.x, t.y, nullptr);
    case Shape::kCone: return CreateBodyCone(t.x, t.y, nullptr);
    case Shape::kSphere: return CreateBodySphere(t.x, nullptr);
    case Shape::kHull: return CreateBodyHull(BoxHull(t.x, t.y, t.z).get(), nullptr);
  }
  return nullptr;
}

// ---- Bullet ----------------------------------------------------------------------

// Bullet's shape of a throw, its size kept by shrinking it by its margin where Bullet
// adds the margin outside, and the radius of the biggest ball inside it.
std::unique_ptr<btCollisionShape> BulletShape(const Thrown& t, float& inner) {
  switch (t.shape) {
    case Shape::kBox:
      inner = std::min({t.x, t.y, t.z}) / 2;
      return std::make_unique<btBoxShape>(btVector3(t.x, t.y, t.z) / 2);
    case Shape::kCylinder:
      inner = std::min(t.x, t.y / 2);
      return std::make_unique<btCylinderShape>(btVector3(t.x, t.y / 2, t.x));
    case Shape::kCone: {
      inner = t.x * t.y / (t.x + std::hypot(t.x, t.y));
      auto cone = std::make_unique<btConeShape>(t.x - 0.02f, t.y - 0.04f);
      cone->setMargin(0.02f);
      return cone;
    }
    case Shape::kSphere: inner = t.x; return std::make_unique<btSphereShape>(t.x);
    case Shape::kHull: {
      inner = std::min({t.x, t.y, t.z}) / 2;
      const float m = inner / 2;
      auto hull = std::make_unique<btConvexHullShape>();
      for (int c = 0; c < 8; ++c)
        hull->addPoint(btVector3(c & 1 ? 1 : -1, c & 2 ? 1 : -1, c & 4 ? 1 : -1) *
                           (btVector3(t.x, t.y, t.z) / 2 - btVector3(m, m, m)),
                       false);
      hull->recalcLocalAabb();
      hull->setMargin(m);
      return hull;
    }
  }
  return nullptr;
}

constexpr int kTargetGroup = 1, kThrownGroup = 2;

// ---- The table -------------------------------------------------------------------

class Throws : public FastBodiesTest {
protected:
  // Builds the target on both sides (ours in the current world, Bullet's in `bullet`),
  // throws everything at it on both, and checks the table.
  void Run(const char* targetName, const Target& target, const std::function<void(BulletWorld&)>& bulletTarget,
           const std::vector<Thrown>& kinds = Table(false)) {
    const std::vector<Throw> throws = ThrowsAt(target, int(kinds.size()));
    std::vector<Outcome> ours(throws.size()), theirs(throws.size());
    std::vector<btTransform> starts;
    {
      std::vector<Ref<TBody>> bodies;
      for (const Throw& t : throws) {
        const Thrown& k = kinds[size_t(t.kind)];
        Ref<TBody> b = Typed(MakeOurs(k), 2);
        b->SetMass(1);
        b->SetElasticity(k.elasticity);
        b->SetRotationf(k.pitch, k.yaw, k.roll, 1);
        b->SetPositionf(t.x, t.y0, t.z, 1);
        const float v[3] = {0, -t.speed, 0};
        b->SetVelocity(v, 1);
        starts.push_back(PoseOf(b.get()));
        bodies.push_back(b);
      }
      std::vector<Watch> watches(throws.size());
      for (int step = 0; step < kSteps; ++step) {
        UpdateWorld(1);
        for (size_t i = 0; i < throws.size(); ++i) {
          const btVector3 p = Vector(bodies[i]->WorldPosition());
          watches[i].Step(p, VelocityOf(bodies[i].get()), TurningOf(bodies[i].get()),
                          BodyActive(bodies[i].get()) != 0);
          ours[i].through = ours[i].through || Through(target, p);
        }
      }
      const std::vector<bool> frozen = Watch::Frozen(watches);
      for (size_t i = 0; i < throws.size(); ++i) ours[i].frozen = frozen[i];
    }
    {
      BulletWorld bullet;
      bulletTarget(bullet);
      std::vector<btRigidBody*> bodies;
      for (size_t i = 0; i < throws.size(); ++i) {
        const Thrown& k = kinds[size_t(throws[i].kind)];
        float inner = 0;
        btCollisionShape* shape = bullet.Keep(BulletShape(k, inner));
        btRigidBody* b = bullet.Add(shape, 1, starts[i], kThrownGroup, kTargetGroup);
        b->setRestitution(k.elasticity);
        b->setLinearVelocity(btVector3(0, -throws[i].speed, 0));
        SweptInBullet(b, inner);
        bodies.push_back(b);
      }
      std::vector<Watch> watches(throws.size());
      for (int step = 0; step < kSteps; ++step) {
        bullet.Step();
        for (size_t i = 0; i < throws.size(); ++i) {
          const btVector3 p = bodies[i]->getWorldTransform().getOrigin();
          watches[i].Step(p, bodies[i]->getLinearVelocity(), bodies[i]->getAngularVelocity(), bodies[i]->isActive());
          theirs[i].through = theirs[i].through || Through(target, p);
        }
      }
      const std::vector<bool> frozen = Watch::Frozen(watches);
      for (size_t i = 0; i < throws.size(); ++i) theirs[i].frozen = frozen[i];
    }
    Report(targetName, kinds, throws, ours, theirs);
  }

  // A terrain of 128 samples a metre apart (x and z -64..63), its height a function of
  // x, on both sides.
  void TerrainTarget(const char* name, float altitude, const std::function<float(float x)>& height) {
    const MatchedTerrain terrain(128, 1, altitude, [&height](float x, float) { return height(x); });
    Target target{[height](float x, float z) { return std::abs(x) < 63 && std::abs(z) < 63 ? height(x) : NAN; }};
    Run(name, target, [&](BulletWorld& bullet) { terrain.AddTo(bullet, kTargetGroup, kTargetGroup | kThrownGroup); });
  }

  static bool Through(const Target& target, const btVector3& p) {
    if (target.inside && target.inside(p)) return true;
    const float top = target.top(p.x(), p.z());
    return std::isfinite(top) && p.y() < top - 0.3f;
  }

  static void Report(const char* targetName, const std::vector<Thrown>& kinds, const std::vector<Throw>& throws,
                     const std::vector<Outcome>& ours, const std::vector<Outcome>& theirs) {
    int through = 0;
    std::printf("%-18s %-20s %16s %16s\n", targetName, "thrown", "through ours/ccd", "frozen ours/ccd");
    for (int kind = 0; kind < int(kinds.size()); ++kind) {
      int row[4] = {0, 0, 0, 0};
      for (size_t i = 0; i < throws.size(); ++i) {
        if (throws[i].kind != kind) continue;
        row[0] += ours[i].through;
        row[1] += theirs[i].through;
        row[2] += ours[i].frozen;
        row[3] += theirs[i].frozen;
        EXPECT_FALSE(ours[i].frozen) << kinds[size_t(kind)].name << " at " << throws[i].speed << " m/s from "
                                     << throws[i].y0;
      }
      std::printf("%-18s %-20s %9d/%-6d %9d/%-6d\n", "", kinds[size_t(kind)].name.c_str(), row[0], row[1], row[2],
                  row[3]);
      EXPECT_LE(row[0], row[1]) << kinds[size_t(kind)].name << ": passed through more often than Bullet's";
      through += row[0];
    }
    EXPECT_LE(through, 1) << "of " << throws.size() << " passed through";
  }
};

TEST_F(Throws, OntoAFlatTerrain) {
  TerrainTarget("flat terrain", 10, [](float) { return 5.0f; });
}

TEST_F(Throws, OntoA32DegreeTerrain) {
  // A valley along z: what slides or rolls down comes to rest in its crease.
  const float slope = std::tan(32 * SIMD_PI / 180);
  TerrainTarget("32 degree terrain", 50, [slope](float x) { return 2 + std::abs(x) * slope; });
}

TEST_F(Throws, OntoAThinStaticBox) {
  Ref<TBody> slab = Typed(CreateBodyBox(160, 0.05f, 160, nullptr), 1);
  slab->SetPositionf(0, -0.025f, 0, 1);
  Target target{[](float x, float z) { return std::abs(x) < 79 && std::abs(z) < 79 ? 0.0f : NAN; }};
  Run(
      "0.05 m static box", target,
      [](BulletWorld& bullet) {
        bullet.Add(bullet.Keep(std::make_unique<btBoxShape>(btVector3(80, 0.025f, 80))), 0,
                   btTransform(btMatrix3x3::getIdentity(), btVector3(0, -0.025f, 0)), kTargetGroup,
                   kTargetGroup | kThrownGroup);
      },
      Table(true));
}

TEST_F(Throws, OntoAMeshFloor) {
  // Squares of 20 m, two triangles each, x and z -80..80.
  Ref<TSurface> grid = MakeGrid(8);
  const float squares[3] = {20, 1, 20};
  grid->Scale(squares);
  Ref<TBody> floor = Typed(CreateBodyTree(grid.get(), nullptr), 1);
  floor->SetPositionf(-80, 0, -80, 1);
  Target target{[](float x, float z) { return std::abs(x) < 79 && std::abs(z) < 79 ? 0.0f : NAN; }};
  Run(
      "mesh floor", target,
      [](BulletWorld& bullet) {
        auto mesh = std::make_unique<btTriangleMesh>();
        for (int z = 0; z < 8; ++z)
          for (int x = 0; x < 8; ++x) {
            auto at = [](int x, int z) { return btVector3(float(x) * 20 - 80, 0, float(z) * 20 - 80); };
            mesh->addTriangle(at(x, z), at(x, z + 1), at(x + 1, z + 1));
            mesh->addTriangle(at(x, z), at(x + 1, z + 1), at(x + 1, z));
          }
        auto shape = std::make_unique<btBvhTriangleMeshShape>(mesh.get(), true);
        bullet.Add(bullet.Keep(std::move(shape)), 0, btTransform::getIdentity(), kTargetGroup,
                   kTargetGroup | kThrownGroup);
        bullet.Keep(std::move(mesh));
      },
      Table(true));
}

TEST_F(Throws, OntoAHeavyBoxOnAFloor) {
  // Under every throw a box of 3 x 1 x 3 m and 1,000 kg, resting on a floor.
  Ref<TBody> floor = Typed(CreateBodyBox(100, 1, 100, nullptr), 1);
  floor->SetPositionf(0, -0.5f, 0, 1);
  Target where{[](float, float) { return 1.0f; }};
  std::vector<Ref<TBody>> boxes;
  std::vector<btVector3> places;
  for (const Throw& t : ThrowsAt(where, int(std::size(kThrown)))) {
    places.emplace_back(t.x, 0.5f, t.z);
    boxes.push_back(Typed(CreateBodyBox(3, 1, 3, nullptr), 1));
    boxes.back()->SetMass(1000);
    boxes.back()->SetPositionf(t.x, 0.5f, t.z, 1);
  }
  // Through: on the floor under a box's top, or under the floor.
  Target target{[](float x, float z) { return std::abs(x) < 49 && std::abs(z) < 49 ? 0.0f : NAN; }, 1,
                [places](const btVector3& p) {
                  for (const btVector3& c : places) {
                    const btVector3 d = p - c;
                    if (std::abs(d.x()) < 1.4f && std::abs(d.z()) < 1.4f && d.y() < 0.2f) return true;
                  }
                  return false;
                }};
  Run("1,000 kg box on a floor", target, [&places](BulletWorld& bullet) {
    bullet.Add(bullet.Keep(std::make_unique<btBoxShape>(btVector3(50, 0.5f, 50))), 0,
               btTransform(btMatrix3x3::getIdentity(), btVector3(0, -0.5f, 0)), kTargetGroup,
               kTargetGroup | kThrownGroup);
    btCollisionShape* box = bullet.Keep(std::make_unique<btBoxShape>(btVector3(1.5f, 0.5f, 1.5f)));
    for (const btVector3& c : places)
      bullet.Add(box, 1000, btTransform(btMatrix3x3::getIdentity(), c), kTargetGroup, kTargetGroup | kThrownGroup);
  });
}

}  // namespace
}  // namespace gh::test
