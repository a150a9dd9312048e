// Piles: 1,000, 5,000 and 10,000 boxes (1 m) or spheres (1 m across) of 1 kg poured
// onto a floor from a block of ten layers whose lowest starts 12 m up, so the lower
// layers reach the floor fast enough to be swept (15 m/s, over a quarter of a body per
// step). The engine's side is UpdateWorld(1) of a world made as
// a script makes it (CreateBodyBox or CreateBodySphere per body, collision type 1,
// SetMass(1), sleeping on); the baseline is the same scene in a bare
// btDiscreteDynamicsWorld with Bullet's own continuous collision on every body (a
// motion threshold of a quarter of the body's size, as the layer's, and a swept sphere
// of the body's inner radius), the same contact materials, contact generation, solver
// iterations, sleeping thresholds and drag (bullet_scene.h). Each round runs in a
// process of its own (fresh_process.h), so that neither side meets a heap the rounds
// before left behind: it builds both scenes (untimed) and steps them in turns, which
// side steps first alternating from step to step and round to round. The landing is
// the first 2.5 s (150 steps): every layer lands; the late phase the next 2.5 s, in
// which the pile settles and falls asleep. After each round the answers must agree:
// every body over the floor on both sides, none through it, the two piles about as high
// at their top and on the mean, about as many bodies in their lowest layer, and about
// as many asleep. Every heap allocation of each side's steps is counted too (per step,
// by phase).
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
#include "bench_world_fixture.h"
#include "bullet_scene.h"
#include "foundation/engine_globals.h"
#include "fresh_process.h"
#include "physics/body.h"
#include "physics/body_commands.h"
#include "physics/collision_types.h"
#include "physics/world_creation.h"
#include "scene/world.h"
#include "short_round.h"

namespace gh {
namespace {

constexpr int kLandingSteps = 150, kLateSteps = 150;
constexpr float kSpacing = 1.1f;  // between body centres, in every direction
constexpr float kLowest = 12;     // the lowest layer's height
constexpr int kLayers = 10;
constexpr float kFloor = 200;    // side of the floor, whose top is at 0
constexpr int kIterations = 10;  // the solver's, at the engine's initial physics quality
// A share of the bodies by which the two sides' counts of sleeping bodies may differ:
// two piles fall alike, not body for body.
constexpr double kAsleepTolerance = 0.1;
// How far apart the two piles' highest bodies and their mean heights may be (m), and by
// what share of Bullet's count the counts in the lowest layer (centres within 1 m of
// the floor) may differ. Piles of boxes settle differently on the two sides: the
// engine's boxes come down square on the ones below and leave more columns standing
// (200 boxes: up to 7.5 m against Bullet's 2.5 m, a mean of 2.5 m against 0.8, 70
// bodies in the lowest layer against 151); bodies left where they started stand 12 m
// higher on the mean and none in the lowest layer.
constexpr float kHighestTolerance = 8, kMeanTolerance = 3;
constexpr double kLowestLayerTolerance = 0.75;

enum Shape { kBoxes = 0, kSpheres = 1 };
const char* ShapeName(int shape) { return shape == kSpheres ? "spheres" : "boxes"; }

// Body i of n: a block of kLayers layers of side x side bodies.
btVector3 Place(int i, int n) {
  int side = 1;
  while (side * side * kLayers < n) ++side;
  const int layer = i / (side * side), cell = i % (side * side);
  return btVector3((float(cell % side) - float(side) / 2) * kSpacing, kLowest + float(layer) * kSpacing,
                   (float(cell / side) - float(side) / 2) * kSpacing);
}

// What a side's pile came to.
struct Answer {
  int onFloor = 0;  // centres above the floor's top, over the floor
  int through = 0;  // centres below the floor's top
  int lowest = 0;   // centres within 1 m of the floor's top
  int asleep = 0;
  float highest = -INFINITY;
  double sum = 0;  // of the heights
  void Count(const btVector3& at, bool sleeping) {
    if (at.y() < 0) {
      ++through;
    } else if (std::fabs(at.x()) < kFloor / 2 && std::fabs(at.z()) < kFloor / 2) {
      ++onFloor;
    }
    if (at.y() < 1) ++lowest;
    highest = std::max(highest, float(at.y()));
    sum += double(at.y());
    if (sleeping) ++asleep;
  }
  float Mean(int n) const { return n > 0 ? float(sum / n) : 0; }
};

// ---- The engine's pile ------------------------------------------------------------------

class EnginePile {
public:
  EnginePile(int n, int shape) : world(bench::CreateWorldWithPhysics()) {
    if (!world) return;
    Collisions(1, 1, 1);
    Ref<TBody> floor = CreateBodyBox(kFloor, 1, kFloor, nullptr);
    floor->SetPositionf(0, -0.5f, 0, 1);
    floor->collisiontype = 1;
    for (int i = 0; i < n; ++i) {
      Ref<TBody> b = shape == kSpheres ? CreateBodySphere(0.5f, nullptr) : CreateBodyBox(1, 1, 1, nullptr);
      const btVector3 at = Place(i, n);
      b->SetPositionf(at.x(), at.y(), at.z(), 1);
      b->collisiontype = 1;
      b->SetMass(1);
      bodies.push_back(b);
    }
    world->UpdateOctree();
    GCCollect();
  }
  ~EnginePile() {
    bodies.clear();
    if (world) world->Free();
    world = nullptr;
    currentworld = nullptr;
    GCCollect();
  }
  void Step() { world->Update(1); }
  Answer Result() const {
    Answer a;
    for (const Ref<TBody>& b : bodies) {
      const Vec3f at = b->WorldPosition();
      a.Count(btVector3(at.x, at.y, at.z), b->Active() == 0);
    }
    return a;
  }

  Ref<TWorld> world;
  std::vector<Ref<TBody>> bodies;
};

// ---- Bullet's pile ---------------------------------------------------------------------------

class BulletPile {
public:
  BulletPile(int n, int shape) : scene_(kIterations) {
    scene_.Add(scene_.Keep(new btBoxShape(btVector3(kFloor / 2, 0.5f, kFloor / 2))), btVector3(0, -0.5f, 0), 0);
    btCollisionShape* body = scene_.Keep(shape == kSpheres ? static_cast<btCollisionShape*>(new btSphereShape(0.5f))
                                                           : new btBoxShape(btVector3(0.5f, 0.5f, 0.5f)));
    for (int i = 0; i < n; ++i) {
      btRigidBody& b = scene_.Add(body, Place(i, n), 1, true);
      // Swept when a step would carry it farther than a quarter of its size.
      b.setCcdMotionThreshold(0.25f);
      b.setCcdSweptSphereRadius(0.5f);
    }
  }
  void Step() { scene_.Step(); }
  Answer Result() const {
    Answer a;
    const auto& bodies = scene_.Bodies();
    for (size_t i = 1; i < bodies.size(); ++i)
      a.Count(bodies[i]->getWorldTransform().getOrigin(), !bodies[i]->isActive());
    return a;
  }

private:
  bench::BulletScene scene_;
};

// ---- Rounds ------------------------------------------------------------------------------------

std::string Disagreement(const Answer& e, const Answer& b, int n) {
  auto say = [n](const char* side, const Answer& a) {
    char heights[96];
    std::snprintf(heights, sizeof heights, "highest at %.2f m, mean %.2f m, ", double(a.highest), double(a.Mean(n)));
    return std::string(side) + " " + std::to_string(a.onFloor) + " over the floor, " + std::to_string(a.through) +
           " through it, " + heights + std::to_string(a.lowest) + " in the lowest metre, " +
           std::to_string(a.asleep) + " asleep";
  };
  const bool agree = e.onFloor == n && b.onFloor == n && e.through == 0 && b.through == 0 &&
                     std::fabs(e.highest - b.highest) <= kHighestTolerance &&
                     std::fabs(e.Mean(n) - b.Mean(n)) <= kMeanTolerance &&
                     std::abs(e.lowest - b.lowest) <= kLowestLayerTolerance * b.lowest &&
                     std::abs(e.asleep - b.asleep) <= kAsleepTolerance * n;
  return agree ? std::string() : say("engine", e) + "; " + say("bullet", b) + " (of " + std::to_string(n) + ")";
}

// What a round's process hands back: seconds and allocations per side (0 the engine, 1
// Bullet) and phase (0 landing, 1 late), each side's pile, and why there is none.
struct PileRound {
  double seconds[2][2] = {};
  long long allocations[2][2] = {};
  Answer answers[2];
  char failure[128] = {};
};

// One round in a process of its own (fresh_process.h): both piles built (untimed) and
// stepped in turns, which side steps first alternating from step to step and, by the
// round's number, from round to round.
PileRound OneRound(int n, int shape, int round) {
  PileRound r;
  auto engine = std::make_unique<EnginePile>(n, shape);
  if (!engine->world) {
    std::snprintf(r.failure, sizeof r.failure, "no world: the physics or audio library did not load");
    return r;
  }
  auto bullet = std::make_unique<BulletPile>(n, shape);
  for (int i = 0; i < kLandingSteps + kLateSteps; ++i) {
    const int phase = i < kLandingSteps ? 0 : 1;
    for (int turn = 0; turn < 2; ++turn) {
      const int side = (i + round + turn) % 2;
      const long long allocated = bench::g_allocations.load();
      const auto start = std::chrono::steady_clock::now();
      if (side == 0) {
        engine->Step();
      } else {
        bullet->Step();
      }
      r.seconds[side][phase] += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      r.allocations[side][phase] += bench::g_allocations.load() - allocated;
    }
  }
  r.answers[0] = engine->Result();
  r.answers[1] = bullet->Result();
  return r;
}

void BM_Pile(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0)), shape = static_cast<int>(state.range(1));
  double seconds[2][2] = {};
  long long allocations[2][2] = {};
  Answer last[2];
  int round = 0;
  for (auto _ : state) {
    const bench::ChildOutcome<PileRound> child = bench::InFreshProcess([&] { return OneRound(n, shape, round); });
    const PileRound& r = child.result;
    std::string why = !child.failure.empty() ? child.failure : std::string(r.failure);
    if (why.empty()) why = Disagreement(r.answers[0], r.answers[1], n);
    if (!why.empty()) {
      state.SkipWithError(why.c_str());
      break;
    }
    for (int side = 0; side < 2; ++side) {
      for (int phase = 0; phase < 2; ++phase) {
        seconds[side][phase] += r.seconds[side][phase];
        allocations[side][phase] += r.allocations[side][phase];
      }
      last[side] = r.answers[side];
    }
    state.SetIterationTime(r.seconds[0][0] + r.seconds[0][1]);
    ++round;
  }
  const double rounds = double(state.iterations());
  if (rounds <= 0) return;
  const char* phases[2] = {"landing", "late"};
  const int steps[2] = {kLandingSteps, kLateSteps};
  for (int phase = 0; phase < 2; ++phase) {
    const double e = seconds[0][phase] / (rounds * steps[phase]) * 1e3;
    const double b = seconds[1][phase] / (rounds * steps[phase]) * 1e3;
    state.counters[std::string("engine ") + phases[phase] + " ms/step"] = e;
    state.counters[std::string("bullet ") + phases[phase] + " ms/step"] = b;
    state.counters[std::string("ratio ") + phases[phase]] = b > 0 ? e / b : 0;
    for (int side = 0; side < 2; ++side) {
      state.counters[std::string(side == 0 ? "engine " : "bullet ") + phases[phase] + " allocs/step"] =
          double(allocations[side][phase]) / (rounds * steps[phase]);
    }
  }
  state.counters["engine asleep"] = last[0].asleep;
  state.counters["bullet asleep"] = last[1].asleep;
  state.counters["engine highest"] = last[0].highest;
  state.counters["bullet highest"] = last[1].highest;
  state.counters["engine mean height"] = last[0].Mean(n);
  state.counters["bullet mean height"] = last[1].Mean(n);
  state.counters["engine lowest metre"] = last[0].lowest;
  state.counters["bullet lowest metre"] = last[1].lowest;
  state.SetLabel(ShapeName(shape));
}

// The short round of `make test` pours 200 of each.
void Piles(benchmark::internal::Benchmark* b) {
  for (int shape : {kBoxes, kSpheres}) {
    if (bench::ShortRound()) {
      b->Args({200, shape});
      continue;
    }
    for (int n : {1000, 5000, 10000}) b->Args({n, shape});
  }
}
BENCHMARK(BM_Pile)->Apply(Piles)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace gh

BENCHMARK_MAIN();
