// The world update against its baselines:
// - UpdateWorld(1) of a world of N active boxes resting on a floor, against the same
//   scene stepped by Bullet directly (one 1/60 s step per update, no engine callbacks);
// - UpdateWorld(0) of a world of 1,000 entities with update callbacks, against calling
//   the same callbacks from a plain array.
#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

#include "foundation/engine_globals.h"
#include "physics/body.h"
#include "physics/body_commands.h"
#include "physics/collision_types.h"
#include "physics/world_creation.h"
#include "scene/pivot.h"
#include "scene/world.h"
#include "scene/world_commands.h"

namespace gh {
namespace {

constexpr float kBoxSize = 1.0f;
constexpr float kSpacing = 1.5f;

// Where box i of n stands: a square grid on the floor, just above it.
btVector3 BoxPosition(int i, int n) {
  int side = 1;
  while (side * side < n) ++side;
  const float half = side * kSpacing / 2;
  return btVector3((i % side) * kSpacing - half, kBoxSize / 2 + 0.01f, (i / side) * kSpacing - half);
}

float FloorSize(int n) {
  int side = 1;
  while (side * side < n) ++side;
  return side * kSpacing + 10;
}

constexpr int kSettleSteps = 60;

void BM_UpdateWorld_ActiveBodies(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Ref<TWorld> world = CreateWorld();
  if (!world) {
    state.SkipWithError("no world: the physics or audio library did not load");
    return;
  }
  Collisions(1, 1, 1);
  const float floor = FloorSize(n);
  Ref<TBody> ground = CreateBodyBox(floor, 1, floor, nullptr);
  ground->SetPositionf(0, -0.5f, 0, 1);
  ground->collisiontype = 1;
  for (int i = 0; i < n; ++i) {
    Ref<TBody> b = CreateBodyBox(kBoxSize, kBoxSize, kBoxSize, nullptr);
    const btVector3 p = BoxPosition(i, n);
    b->SetPositionf(p.x(), p.y(), p.z(), 1);
    b->collisiontype = 1;
    b->SetMass(1);
    b->SetAutoSleepMode(0);  // every box stays active
  }
  for (int i = 0; i < kSettleSteps; ++i) UpdateWorld(1);
  for (auto _ : state) UpdateWorld(1);
  state.counters["active"] = world->LastUpdateActiveBodiesCount;
  world->Free();
  world = nullptr;
  GCCollect();
}
BENCHMARK(BM_UpdateWorld_ActiveBodies)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_Bullet_ActiveBodies(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher(&configuration);
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld dynamics(&dispatcher, &broadphase, &solver, &configuration);
  dynamics.setGravity(btVector3(0, -9.81f, 0));
  std::vector<std::unique_ptr<btCollisionShape>> shapes;
  std::vector<std::unique_ptr<btRigidBody>> bodies;
  std::vector<std::unique_ptr<btMotionState>> states;
  auto add = [&](btCollisionShape* shape, const btVector3& at, float mass) {
    btVector3 inertia(0, 0, 0);
    if (mass > 0) shape->calculateLocalInertia(mass, inertia);
    states.emplace_back(new btDefaultMotionState(btTransform(btQuaternion::getIdentity(), at)));
    bodies.emplace_back(new btRigidBody(mass, states.back().get(), shape, inertia));
    if (mass > 0) bodies.back()->setActivationState(DISABLE_DEACTIVATION);
    dynamics.addRigidBody(bodies.back().get());
  };
  const float floor = FloorSize(n);
  shapes.emplace_back(new btBoxShape(btVector3(floor / 2, 0.5f, floor / 2)));
  add(shapes.back().get(), btVector3(0, -0.5f, 0), 0);
  shapes.emplace_back(new btBoxShape(btVector3(kBoxSize / 2, kBoxSize / 2, kBoxSize / 2)));
  btCollisionShape* box = shapes.back().get();
  for (int i = 0; i < n; ++i) add(box, BoxPosition(i, n), 1);
  for (int i = 0; i < kSettleSteps; ++i) dynamics.stepSimulation(1.0f / 60.0f, 0);
  for (auto _ : state) dynamics.stepSimulation(1.0f / 60.0f, 0);
  for (auto& b : bodies) dynamics.removeRigidBody(b.get());
}
BENCHMARK(BM_Bullet_ActiveBodies)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

int counter = 0;
int CountUpdate(TEntity*) {
  ++counter;
  return 0;
}

void BM_UpdateWorld_UpdateCallbacks(benchmark::State& state) {
  Ref<TWorld> world = CreateWorld();
  if (!world) {
    state.SkipWithError("no world: the physics or audio library did not load");
    return;
  }
  for (int i = 0; i < 1000; ++i) {
    Ref<TEntity> e = CreatePivot(nullptr);
    e->SetCallback(AsEntityCallback(CountUpdate), kUpdateCallback);
  }
  for (auto _ : state) UpdateWorld(0);
  benchmark::DoNotOptimize(counter);
  world->Free();
  world = nullptr;
  GCCollect();
}
BENCHMARK(BM_UpdateWorld_UpdateCallbacks)->Unit(benchmark::kMicrosecond);

void BM_PlainArray_UpdateCallbacks(benchmark::State& state) {
  std::vector<int (*)(TEntity*)> callbacks(1000, CountUpdate);
  for (auto _ : state) {
    for (auto* f : callbacks) f(nullptr);
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(counter);
}
BENCHMARK(BM_PlainArray_UpdateCallbacks)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace gh

BENCHMARK_MAIN();
