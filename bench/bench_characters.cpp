// The character controller's step and the tire cast against raw Bullet doing the same
// queries, in one process, alternating rounds on the same scene:
// - a controller step (50 controllers walking among 500 boxes, each its own way, 4
//   push-out iterations) against the same step made with Bullet's queries on a
//   kinematic object: the same ground sweep, move, box walks and pair contact tests,
//   and the same push-out from their contacts; every controller's feet must end where
//   Bullet's step puts them, on the ground it found with the same normal, over at least
//   kCheckedSteps steps (a short round goes on, untimed, until it has compared as many);
// - a tire cast (20 four-wheeled vehicles on a floor among the boxes) against Bullet's
//   sweep of the same box from the same start to the same end.
// Heap allocations are counted for the whole process (malloc itself, so Bullet's and the
// physics library's count too) over the engine's rounds.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "allocation_count.h"
#include "alternating_rounds.h"
#include "bench_world_fixture.h"
#include "foundation/engine_globals.h"
#include "physics/body.h"
#include "physics/body_commands.h"
#include "physics/collision_types.h"
#include "physics/controller.h"
#include "physics/vehicle.h"
#include "physics/world_creation.h"
#include "scene/pick_result.h"
#include "scene/world.h"
#include "scene/world_commands.h"

namespace gh {
namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

constexpr int kBoxes = 500, kControllers = 50, kIterations = 4, kVehicles = 20;
// The controllers' cylinder and what their step reaches for (CreateController's, and the
// controller's own limits of hits and contacts).
constexpr float kHeight = 2, kRadius = 0.5f, kStepHeight = 0.51f, kStepExtra = 0.05f, kMaxSlope = 45;
constexpr int kMaxGroundHits = 10, kMaxContacts = 64;
// How far a controller's feet may end from where the same step made with Bullet's
// queries puts them (m). The two agree to 6 mm over 2,500 rounds, most of them to 3 mm
// (the controller's cylinder lies along x in the physics library, turned upright, and
// the pair tests round its contacts apart, most at a box's corner); a controller that
// misses a box it walks into ends up to the box's width away.
constexpr float kFeetApart = 0.01f;
// How far the ground normal the controller's snap found may turn from the one Bullet's
// sweep found (the length of their difference; found on one side only counts as 2).
// Both find the floor's or a box top's, straight up (measured: 0).
constexpr float kGroundNormalApart = 0.01f;
// The fewest steps whose answers are compared: a push-out that gives up after one pass
// ends a controller pressed into a box's corner 12 mm from Bullet's feet, which a few
// steps may not meet. Four seconds: each controller walks a whole circle.
constexpr int kCheckedSteps = 240;
constexpr float kStep = 1.0f / 60.0f;

btVector3 V(const Vec3f& v) { return btVector3(v.x, v.y, v.z); }

// 500 boxes in a grid 2 m apart on a floor, and the controllers between them.
Vec3f BoxAt(int i) { return Vec3f{(i % 25) * 2.0f - 24, 0.5f, (i / 25) * 2.0f - 20}; }
Vec3f ControllerAt(int i) { return Vec3f{(i % 10) * 4.0f - 19, 0, (i / 10) * 4.0f - 15}; }
Vec3f VehicleAt(int i) { return Vec3f{(i % 5) * 8.0f - 16, 0.8f, 30 + (i / 5) * 8.0f}; }

// The raw Bullet side: the same floor and boxes as static objects of a collision world.
struct RawScene {
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher{&configuration};
  btDbvtBroadphase broadphase;
  btCollisionWorld world{&dispatcher, &broadphase, &configuration};
  btBoxShape floorShape{btVector3(50, 0.5f, 50)};
  btBoxShape boxShape{btVector3(0.5f, 0.5f, 0.5f)};
  btCylinderShape cylinder{btVector3(kRadius, kHeight / 2, kRadius)};
  btBoxShape tireBox{btVector3(0.05f, 0.05f, 0.05f)};
  std::vector<std::unique_ptr<btCollisionObject>> objects;
  std::vector<btCollisionObject*> walkers;

  btCollisionObject* Add(btCollisionShape* shape, const btTransform& at) {
    objects.push_back(std::make_unique<btCollisionObject>());
    objects.back()->setCollisionShape(shape);
    objects.back()->setWorldTransform(at);
    world.addCollisionObject(objects.back().get());
    return objects.back().get();
  }
  ~RawScene() {
    for (auto& o : objects) world.removeCollisionObject(o.get());
  }
};

// Keeps every hit of a sweep, as the physics library does, skipping the caster.
struct AllHits : btCollisionWorld::ConvexResultCallback {
  const btCollisionObject* self = nullptr;
  struct Hit {
    btVector3 point, normal;
  };
  Hit hits[kMaxGroundHits];
  int count = 0;
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return ConvexResultCallback::needsCollision(proxy) && proxy->m_clientObject != self;
  }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
    if (count < kMaxGroundHits) {
      const btVector3 n = normalInWorldSpace
                              ? r.m_hitNormalLocal
                              : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
      hits[count++] = {r.m_hitPointLocal, n};
    }
    return m_closestHitFraction;
  }
};

// The contacts of a pair that overlap, as the physics library hands them out: the point
// on the second object, its normal, the depth.
struct Contacts : btCollisionWorld::ContactResultCallback {
  struct Contact {
    btVector3 point, normal;
    btScalar depth;
  };
  Contact contacts[kMaxContacts];
  int count = 0;
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper*, int, int,
                           const btCollisionObjectWrapper*, int, int) override {
    if (count < kMaxContacts && cp.getDistance() < 0)
      contacts[count++] = {cp.getPositionWorldOnB(), cp.m_normalWorldOnB, -cp.getDistance()};
    return 0;
  }
};

struct InBox : btBroadphaseAabbCallback {
  std::vector<btCollisionObject*>* out;
  bool process(const btBroadphaseProxy* proxy) override {
    out->push_back(static_cast<btCollisionObject*>(proxy->m_clientObject));
    return true;
  }
};

// A slope in degrees from horizontal, of a face whose normal rises by ny.
btScalar Slope(btScalar ny) { return 90 - std::asin(std::min(ny, btScalar(1))) * btScalar(57.29578); }

// One controller's step made with Bullet alone, as the controller makes it: a sweep of
// its cylinder from the step height down puts the feet on the highest walkable ground
// it hits; the move; then passes that walk the objects whose boxes overlap the
// cylinder's, test their pair contacts and push it out by the most negative and the most
// positive push per axis (walkable ground pushing straight up, a wall sideways). Where
// the feet end; groundNormal is the normal of the ground the sweep put them on (zero
// for none).
btVector3 RawControllerStep(RawScene& raw, btCollisionObject* walker, btVector3 feet, btVector3 move,
                            const btMatrix3x3& turn, std::vector<btCollisionObject*>& near, btVector3& groundNormal) {
  const btVector3 up(0, kHeight / 2, 0);
  AllHits sweep;
  sweep.self = walker;
  raw.world.convexSweepTest(&raw.cylinder,
                            btTransform(btQuaternion::getIdentity(), feet + up + btVector3(0, kStepHeight, 0)),
                            btTransform(btQuaternion::getIdentity(), feet + up - btVector3(0, kStepExtra, 0)), sweep);
  btScalar ground = -BT_LARGE_FLOAT;
  groundNormal.setZero();
  for (int i = 0; i < sweep.count; ++i) {
    const btScalar y = sweep.hits[i].point.y(), ny = sweep.hits[i].normal.y();
    if (y >= feet.y() + kStepHeight || y < feet.y() - 2 * kStepExtra || !(ny > 0) || Slope(ny) > kMaxSlope) continue;
    if (y > ground) groundNormal = sweep.hits[i].normal;
    ground = std::max(ground, y);
  }
  // Off the ground it falls: a step's gravity from rest.
  if (ground > -BT_LARGE_FLOAT) {
    feet.setY(ground);
  } else {
    move.setY(btScalar(-9.81 / 60 / 60));
  }
  btVector3 t = feet + move;
  for (int pass = 0; pass < kIterations; ++pass) {
    walker->setWorldTransform(btTransform(turn, t + up));
    raw.world.updateSingleAabb(walker);
    btVector3 lo, hi;
    walker->getCollisionShape()->getAabb(walker->getWorldTransform(), lo, hi);
    near.clear();
    InBox collect;
    collect.out = &near;
    raw.broadphase.aabbTest(lo, hi, collect);
    btVector3 least(0, 0, 0), most(0, 0, 0);
    for (btCollisionObject* other : near) {
      if (other == walker) continue;
      // Boxes apart hold no contact: the pair test only where they overlap, as the
      // physics library tests a pair.
      btVector3 otherLo, otherHi;
      other->getCollisionShape()->getAabb(other->getWorldTransform(), otherLo, otherHi);
      if (!TestAabbAgainstAabb2(lo, hi, otherLo, otherHi)) continue;
      Contacts pair;
      raw.world.contactPairTest(other, walker, pair);
      for (int i = 0; i < pair.count; ++i) {
        const Contacts::Contact& c = pair.contacts[i];
        btVector3 normal = c.normal;
        if (normal.dot(t + up - c.point) < 0) normal = -normal;
        if (normal.y() >= 0) {
          const btVector3 side(normal.x(), 0, normal.z());
          if (Slope(normal.y()) < kMaxSlope) {
            normal = btVector3(0, 1, 0);
          } else if (side.length() > btScalar(1e-4)) {
            normal = side.normalized();
          }
        }
        if (c.depth == 0) continue;
        least.setMin(normal * c.depth);
        most.setMax(normal * c.depth);
      }
    }
    t += least + most;
  }
  walker->setWorldTransform(btTransform(turn, t + up));
  raw.world.updateSingleAabb(walker);
  return t;
}

struct Totals {
  double engine = 0, bullet = 0;
  long long engineMallocs = 0, engineOps = 0;
};

void Report(benchmark::State& state, const Totals& t, double opsPerRound) {
  const double rounds = double(state.iterations());
  state.counters["engine_us"] = t.engine / rounds / opsPerRound * 1e6;
  state.counters["bullet_us"] = t.bullet / rounds / opsPerRound * 1e6;
  state.counters["ratio"] = t.bullet > 0 ? t.engine / t.bullet : 0;
  state.counters["allocs/op"] = t.engineOps ? double(t.engineMallocs) / double(t.engineOps) : 0;
}

// A world of a floor and 500 resting boxes; each box also stands in the raw scene.
Ref<TWorld> MakeWorld(RawScene& raw, std::vector<Ref<TBody>>& keep) {
  Ref<TWorld> world = bench::CreateWorldWithPhysics();
  if (!world) return nullptr;
  Collisions(1, 1, 1);
  Ref<TBody> floor = CreateBodyBox(100, 1, 100, nullptr);
  floor->SetPositionf(0, -0.5f, 0, 1);
  floor->collisiontype = 1;
  keep.push_back(floor);
  raw.Add(&raw.floorShape, btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)));
  for (int i = 0; i < kBoxes; ++i) {
    Ref<TBody> b = CreateBodyBox(1, 1, 1, nullptr);
    const Vec3f at = BoxAt(i);
    b->SetPositionf(at.x, at.y, at.z, 1);
    b->collisiontype = 1;
    b->SetMass(1);
    keep.push_back(b);
    raw.Add(&raw.boxShape, btTransform(btQuaternion::getIdentity(), V(at)));
  }
  return world;
}

void BM_ControllerStep(benchmark::State& state) {
  RawScene raw;
  std::vector<Ref<TBody>> keep;
  Ref<TWorld> world = MakeWorld(raw, keep);
  if (!world) {
    state.SkipWithError("no world: the physics library did not load");
    return;
  }
  std::vector<Ref<TController>> walkers;
  for (int i = 0; i < kControllers; ++i) {
    Ref<TController> c = CreateController(kHeight, kRadius, kStepHeight - 0.01f, kMaxSlope);
    const Vec3f at = ControllerAt(i);
    c->SetPositionf(at.x, at.y, at.z, 1);
    c->collisiontype = 1;
    c->SetMass(1);
    walkers.push_back(c);
    raw.walkers.push_back(raw.Add(&raw.cylinder,
                                  btTransform(btQuaternion::getIdentity(), V(at) + btVector3(0, 1, 0))));
  }
  // Walking in circles among the boxes, a quarter turn per second: each round's step
  // turns 1.5 degrees on. A second of it, the boxes pushed as the world steps, brings
  // them against the boxes; the raw scene's boxes then stand where the engine's do.
  int round = 0;
  auto walk = [&] {
    for (int i = 0; i < kControllers; ++i)
      walkers[size_t(i)]->Update(float(round) * 1.5f + float(i) * 37, 2, 0, 0, 1000, kIterations, 0);
    ++round;
  };
  for (int i = 0; i < 60; ++i) {
    walk();
    UpdateWorld(1);
  }
  for (int i = 1; i <= kBoxes; ++i) {
    btTransform at;
    at.setFromOpenGLMatrix(keep[size_t(i)]->nextmat.data());
    raw.objects[size_t(i)]->setWorldTransform(at);
    raw.world.updateSingleAabb(raw.objects[size_t(i)].get());
  }
  Totals totals;
  std::vector<btCollisionObject*> near;
  near.reserve(256);
  std::vector<btVector3> rawFeet(kControllers), rawGround(kControllers);
  float apart = 0;        // the most, over the rounds, by which a controller's feet ended apart
  float normalApart = 0;  // and their ground normals
  int checked = 0;        // rounds whose answers were compared
  // Each round both sides answer for the same move: the engine's step, then Bullet's
  // from where that step started, with the same turn and walking speed.
  auto engine = [&] {
    walk();
    const long long before = bench::g_allocations.load();
    const auto start = Clock::now();
    for (auto& c : walkers) c->Update_(1);
    totals.engine += Seconds(start);
    totals.engineMallocs += bench::g_allocations.load() - before;
    totals.engineOps += kControllers;
    return 0;
  };
  auto bullet = [&] {
    // Every walker where the step began (untimed): each then moves in turn, as the
    // engine's controllers do.
    for (int i = 0; i < kControllers; ++i) {
      const Mat4f& m = walkers[i]->prevmat;
      raw.walkers[i]->setWorldTransform(btTransform(btQuaternion::getIdentity(),
                                                    btVector3(m.tx, m.ty + kHeight / 2, m.tz)));
      raw.world.updateSingleAabb(raw.walkers[i]);
    }
    const auto start = Clock::now();
    for (int i = 0; i < kControllers; ++i) {
      const Mat4f& m = walkers[i]->prevmat;
      btTransform turned;
      turned.setFromOpenGLMatrix(walkers[i]->nextmat.data());
      const btVector3 move = turned.getBasis() * btVector3(0, 0, 2 * kStep);
      rawFeet[i] = RawControllerStep(raw, raw.walkers[i], btVector3(m.tx, m.ty, m.tz), move, turned.getBasis(), near,
                                     rawGround[i]);
    }
    totals.bullet += Seconds(start);
    for (int i = 0; i < kControllers; ++i) {
      apart = std::max(apart, float((V(walkers[i]->nextmat.Translation()) - rawFeet[i]).length()));
      const TVec3* normal = walkers[i]->groundnormal.get();
      const bool rawOnGround = !rawGround[i].isZero();
      normalApart = std::max(normalApart, normal && rawOnGround ? float((V(normal->Value()) - rawGround[i]).length())
                                          : normal || rawOnGround ? 2.0f
                                                                  : 0.0f);
    }
    ++checked;
    return 0;
  };
  // Bullet's side reads the step's start and move, so a round whose Bullet side goes
  // first repeats the previous round's step: the same work, the same answer.
  bench::AlternatingRounds(state, engine, bullet, [](int, int) {});
  Report(state, totals, kControllers);
  while (checked < kCheckedSteps) {  // after the figures: these steps are not timed
    engine();
    bullet();
  }
  state.counters["feet apart mm"] = apart * 1e3;
  state.counters["ground normals apart"] = normalApart;
  if (apart > kFeetApart || normalApart > kGroundNormalApart) {
    const std::string why = "answers differ: the controllers' feet end up to " + std::to_string(apart * 1e3) +
                            " mm from where Bullet's queries put them, their ground normals up to " +
                            std::to_string(normalApart) + " apart (2: ground found on one side only)";
    state.SkipWithError(why.c_str());
  }
  for (auto& c : walkers) c->Free();
  world->Free();
  GCCollect();
}
BENCHMARK(BM_ControllerStep)->Unit(benchmark::kMillisecond);

void BM_TireCast(benchmark::State& state) {
  RawScene raw;
  std::vector<Ref<TBody>> keep;
  Ref<TWorld> world = MakeWorld(raw, keep);
  if (!world) {
    state.SkipWithError("no world: the physics library did not load");
    return;
  }
  std::vector<Ref<TVehicle>> cars;
  std::vector<btCollisionObject*> chassisObjects;
  btBoxShape chassisShape(btVector3(1, 0.25f, 2));
  for (int i = 0; i < kVehicles; ++i) {
    Ref<TBody> chassis = CreateBodyBox(2, 0.5f, 4, nullptr);
    const Vec3f at = VehicleAt(i);
    chassis->SetPositionf(at.x, at.y, at.z, 1);
    chassis->collisiontype = 1;
    chassis->SetMass(100);
    keep.push_back(chassis);
    Ref<TVehicle> car = CreateVehicle(chassis.get());
    for (Vec3f mount : {Vec3f{-0.9f, -0.25f, 1.5f}, Vec3f{0.9f, -0.25f, 1.5f}, Vec3f{-0.9f, -0.25f, -1.5f},
                        Vec3f{0.9f, -0.25f, -1.5f}}) {
      Ref<TVec3> p = New<TVec3>(mount);
      car->AddTire(p.get(), 0.4f, 0.2f, 2000, 20000);
    }
    cars.push_back(car);
  }
  for (int i = 0; i < 120; ++i) UpdateWorld(1);
  for (size_t i = 0; i < cars.size(); ++i) {
    const Mat4f& m = cars[i]->parent->nextmat;
    btTransform t;
    t.setFromOpenGLMatrix(m.data());
    chassisObjects.push_back(raw.Add(&chassisShape, t));
  }
  // Where each tire casts from and to, as its suspension does.
  struct Cast {
    TTire* tire;
    btCollisionObject* chassis;
    Mat4f from;
    Vec3f to;
  };
  std::vector<Cast> casts;
  for (size_t i = 0; i < cars.size(); ++i) {
    const Mat4f& n = cars[i]->parent->nextmat;
    for (auto& t : cars[i]->tire) {
      const Vec3f mount = n.TimesPoint(t->position->Value());
      const Vec3f start = mount - n.J() * t->radius;
      Mat4f from = n;
      from.tx = start.x, from.ty = start.y + t->radius, from.tz = start.z;
      casts.push_back(Cast{t.get(), chassisObjects[i], from, start - n.J() * (t->suspensionlength + 0.1f)});
    }
  }
  struct SkipChassis : btCollisionWorld::ClosestConvexResultCallback {
    const btCollisionObject* chassis;
    SkipChassis(const btCollisionObject* c)
        : ClosestConvexResultCallback(btVector3(0, 0, 0), btVector3(0, 0, 0)), chassis(c) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
      return ClosestConvexResultCallback::needsCollision(proxy) && proxy->m_clientObject != chassis;
    }
  };
  Totals totals;
  auto engine = [&] {
    int hits = 0;
    const long long before = bench::g_allocations.load();
    const auto start = Clock::now();
    for (const Cast& c : casts) {
      currenttirebody = c.tire->vehicle->parent.get();
      currenttirecollisiontype = 1;
      hits += c.tire->ConvexCast(c.from, c.to, c.tire->shape) != nullptr;
      currenttirebody = nullptr;
    }
    totals.engine += Seconds(start);
    totals.engineMallocs += bench::g_allocations.load() - before;
    totals.engineOps += static_cast<long long>(casts.size());
    return hits;
  };
  auto bullet = [&] {
    int hits = 0;
    const auto start = Clock::now();
    for (const Cast& c : casts) {
      btTransform from, to;
      from.setFromOpenGLMatrix(c.from.data());
      from.setOrigin(from.getOrigin() + from.getBasis() * btVector3(0, 0.05f, 0));
      to = from;
      to.setOrigin(V(c.to) + from.getBasis() * btVector3(0, 0.05f, 0));
      SkipChassis result(c.chassis);
      raw.world.convexSweepTest(&raw.tireBox, from, to, result);
      hits += result.hasHit();
    }
    totals.bullet += Seconds(start);
    return hits;
  };
  int engineHits = 0, bulletHits = 0;
  bool same = true;
  bench::AlternatingRounds(state, engine, bullet, [&](int e, int b) {
    if (same) engineHits = e, bulletHits = b;
    same = same && e == b;
  });
  // Both sides must find the same grounds (the last row of cars stands off the floor).
  if (!same || engineHits == 0) {
    const std::string why = "answers differ: the engine's tire casts hit " + std::to_string(engineHits) +
                            ", Bullet's " + std::to_string(bulletHits) + " of " + std::to_string(casts.size()) +
                            (same ? " (neither side's casts reach the ground: the cars do not stand on the floor)"
                                  : "");
    state.SkipWithError(why.c_str());
  }
  Report(state, totals, double(casts.size()));
  world->Free();
  GCCollect();
}
BENCHMARK(BM_TireCast)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace gh

BENCHMARK_MAIN();
