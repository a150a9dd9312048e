// Piles: 1,000, 5,000 and 10,000 boxes (1 m) or spheres (1 m across) of 1 kg poured
// onto a floor from a block of ten layers whose lowest starts 12 m up, so the lower
// layers reach the floor fast enough to be swept (15 m/s, over a quarter of a body per
// step); each body turned by up to 4 degrees and shifted by up to 1.5 cm, the same on
// both sides, as no real pour lines its bodies up. The engine's side is UpdateWorld(1) of
// a world made as a script makes it (CreateBodyBox or CreateBodySphere per body,
// collision type 1, SetMass(1), sleeping on); the baseline is the same scene in a bare
// btDiscreteDynamicsWorld with Bullet's own continuous collision on every body (a
// motion threshold of a quarter of the body's size, as the layer's, and a swept sphere
// of the body's inner radius), the same contact materials, contact generation, solver
// iterations, sleeping thresholds and drag (bullet_scene.h). Each round runs in a
// process of its own (fresh_process.h), so that neither side meets a heap the rounds
// before left behind: it builds both scenes (untimed) and steps them in turns, which
// side steps first alternating from step to step and round to round. The landing is
// the first 2.5 s (150 steps): every layer lands; the late phase the next 7.5 s, in
// which the pile settles and boxes begin to fall asleep. After each round the answers
// must agree (Disagreement): the steps each side made and the bodies it stepped, every
// body's pose against its twin's while the pour is still in the air (kInFlightStep,
// outside the timed steps), every body over the floor on both sides and none through it, the two piles about as high at their top and on the
// mean, about as many bodies in their lowest layer, and the sleepers. Every heap
// allocation of each side's steps is counted too (per step, by phase).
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
#include "math/tmat.h"
#include "physics/body.h"
#include "physics/body_commands.h"
#include "physics/collision_types.h"
#include "physics/world_creation.h"
#include "pose_apart.h"
#include "scene/world.h"
#include "short_round.h"

namespace gh {
namespace {

constexpr int kLandingSteps = 150, kLateSteps = 450;
// After this many steps (1 s) every body is still falling: the lowest layer has 6.6 m
// left to fall. Free fall is the same on both sides, so each body's pose must match its
// twin's; only a step makes it, and one update in two without a step leaves the pour
// metres higher (a quarter of the fall).
constexpr int kInFlightStep = 60;
constexpr float kSpacing = 1.1f;  // between body centres, in every direction
constexpr float kLowest = 12;     // the lowest layer's height
constexpr int kLayers = 10;
// Side of the floor, whose top is at 0: spheres thrown off the pile roll on, out to
// 106 m from its middle by the end of a round of 10,000 (on both sides).
constexpr float kFloor = 400;
constexpr int kIterations = 10;  // the solver's, at the engine's initial physics quality
// How far a body is turned (degrees) and shifted over the floor (m) where it starts, at
// most: a turn of 4 degrees keeps a box clear of its neighbours 10 cm away.
constexpr float kSpawnTurn = 4, kSpawnShift = 0.015f;

// What the two piles may differ by (Disagreement), with what was measured after a round
// (engine / Bullet; boxes at 1,000, 5,000, 10,000) and what a broken engine gives. Two
// piles fall alike, not body for body, and one difference is Bullet's: its continuous
// collision stops a fast body for the rest of a step where its swept sphere first
// touches something, so at 5,000 and 10,000 boxes the bodies arriving fast on the pile
// come to rest higher on Bullet's side than on the engine's, or on Bullet's without it
// (bench/README.md, the piles).
// - Bodies stepped in the landing: every body is awake on both sides (none can rest the
//   two seconds sleeping takes), so the counts are equal; in the late phase the engine's
//   islands, joined by contacts alone where Bullet's are joined by overlapping boxes,
//   fall asleep sooner (0.967, 0.990, 0.995 of Bullet's count; 0.84 in the short round's
//   pile of 200). An engine that steps every second update steps half as many, one that
//   never steps none.
constexpr double kLateSteppedTolerance = 0.25;  // share of Bullet's count
// - The highest bodies (m): 5.50 / 5.50, 9.51 / 9.51, 9.55 / 9.93; spheres 0.50 / 0.50 to
//   3.00 / 3.29. A box's top rests at a whole metre and a half, so a column one box taller
//   is a metre higher: in the short round's pile of 200, one column stands seven high on
//   the engine's side (6.50) and falls to five on Bullet's (4.50) at about step 280, and
//   at 2 m a millimetre of sinking decided the check. Two boxes either way pass; a world
//   that never steps leaves its highest box at 19.7 m.
// - The mean heights (m): 1.20 / 1.17, 2.81 / 3.08, 3.15 / 3.54; spheres within 0.01.
//   Bodies left out of the world stay 12 m up and more: half of them lift the mean 6 m.
// - The bodies in the lowest metre, as a share of Bullet's count: 561 / 559, 1,505 /
//   1,418, 2,466 / 2,300; spheres within 1.5 %.
constexpr float kHighestTolerance = 2.5f, kMeanTolerance = 0.6f;
constexpr double kLowestLayerTolerance = 0.15;
// - Sleepers: at least this share of Bullet's count on the engine's side, which has 2.3
//   to 3.2 times as many (175 / 77, 255 / 80, 292 / 107: its islands again); an engine
//   whose bodies never sleep has none. Spheres roll on each other without losing their
//   speed: none sleeps on either side in any time a benchmark runs, and the check has
//   nothing to compare.
constexpr double kLeastAsleepShare = 0.5;
// - Each body's pose in flight against its twin's (kInFlightStep): measured 0 mm apart,
//   turned 0.04 degrees (the rounding of the angle's cosine, at 1,000); a fall of one
//   step less is 16 cm.
constexpr bench::PoseApart kInFlightTolerance{0.001f, 0.001f, 0.5f, 0.5f};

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

// Body i's pose where it starts: its place in the block, turned about an axis and
// shifted over the floor by amounts drawn from a hash of i.
btTransform Pose(int i, int n) {
  unsigned h = unsigned(i) * 2654435761u;
  auto next = [&h] {  // in -1..1
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return float(h % 20001) / 10000.0f - 1;
  };
  // (Braces: the draws in the order written, whatever the compiler.)
  btVector3 axis{next(), next(), next()};
  if (axis.length2() < 1e-6f) axis = btVector3(1, 0, 0);
  const float angle = next() * kSpawnTurn * SIMD_RADS_PER_DEG;
  const btVector3 shift{next() * kSpawnShift, 0, next() * kSpawnShift};
  const btQuaternion turn(axis.normalized(), angle);
  return btTransform(turn, Place(i, n) + shift);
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
      Mat4f m;
      Pose(i, n).getOpenGLMatrix(m.data());
      Ref<TMat4> pose = New<TMat4>();
      pose->Set(m);
      b->SetMatrix(pose.get());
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
  // One update; the bodies it brought up to date. Its physics steps are counted.
  long long Step() {
    const int before = world->updatePhysicsTicks;
    world->Update(1);
    physicsSteps += static_cast<unsigned>(world->updatePhysicsTicks) - static_cast<unsigned>(before);
    return world->LastUpdateActiveBodiesCount;
  }
  Mat4f BodyPose(size_t i) const { return bodies[i]->Matrix(); }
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
  long long physicsSteps = 0;
};

// ---- Bullet's pile ---------------------------------------------------------------------------

class BulletPile {
public:
  BulletPile(int n, int shape) : scene_(kIterations) {
    scene_.Add(scene_.Keep(new btBoxShape(btVector3(kFloor / 2, 0.5f, kFloor / 2))), btVector3(0, -0.5f, 0), 0);
    btCollisionShape* body = scene_.Keep(shape == kSpheres ? static_cast<btCollisionShape*>(new btSphereShape(0.5f))
                                                           : new btBoxShape(btVector3(0.5f, 0.5f, 0.5f)));
    for (int i = 0; i < n; ++i) {
      btRigidBody& b = scene_.Add(body, Pose(i, n), 1, true);
      // Swept when a step would carry it farther than a quarter of its size.
      b.setCcdMotionThreshold(0.25f);
      b.setCcdSweptSphereRadius(0.5f);
    }
  }
  // One step; the bodies it brought up to date.
  long long Step() {
    const long long before = scene_.BodiesStepped();
    scene_.Step();
    return scene_.BodiesStepped() - before;
  }
  // Body i's pose (16 floats, the engine's matrix layout).
  void BodyPose(size_t i, float pose[16]) const { scene_.Bodies()[i + 1]->getWorldTransform().getOpenGLMatrix(pose); }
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

// What a round's process hands back: seconds, allocations and bodies stepped per side
// (0 the engine, 1 Bullet) and phase (0 landing, 1 late), the physics steps each side
// made, how far the bodies stood from their twins in flight, each side's pile, and why
// there is none.
struct PileRound {
  double seconds[2][2] = {};
  long long allocations[2][2] = {};
  long long stepped[2][2] = {};
  long long physicsSteps[2] = {};
  bench::PoseApart inFlight;
  Answer answers[2];
  char failure[128] = {};
};

// Why the two sides' piles of a round disagree (the tolerances above), or nothing.
std::string Disagreement(const PileRound& r, int n) {
  const Answer &e = r.answers[0], &b = r.answers[1];
  auto say = [n](const char* side, const Answer& a, const long long* stepped) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "%s %d over the floor, %d through it, highest at %.2f m, mean %.2f m, %d in the lowest metre, %d "
                  "asleep, %lld and %lld bodies stepped in the landing and late",
                  side, a.onFloor, a.through, double(a.highest), double(a.Mean(n)), a.lowest, a.asleep, stepped[0],
                  stepped[1]);
    return std::string(text);
  };
  if (r.physicsSteps[0] != r.physicsSteps[1])
    return "answers differ: the engine made " + std::to_string(r.physicsSteps[0]) + " physics steps, Bullet " +
           std::to_string(r.physicsSteps[1]);
  if (!r.inFlight.Within(kInFlightTolerance))
    return "answers differ: after " + std::to_string(kInFlightStep) +
           " steps the falling bodies stand apart from Bullet's: " + r.inFlight.Say();
  const long long* se = r.stepped[0];
  const long long* sb = r.stepped[1];
  const bool agree = se[0] == sb[0] && std::llabs(se[1] - sb[1]) <= kLateSteppedTolerance * double(sb[1]) &&
                     e.onFloor == n && b.onFloor == n && e.through == 0 && b.through == 0 &&
                     std::fabs(e.highest - b.highest) <= kHighestTolerance &&
                     std::fabs(e.Mean(n) - b.Mean(n)) <= kMeanTolerance &&
                     std::abs(e.lowest - b.lowest) <= kLowestLayerTolerance * b.lowest &&
                     e.asleep >= kLeastAsleepShare * b.asleep;
  if (agree) return "";
  return "answers differ: " + say("engine", e, se) + "; " + say("bullet", b, sb) + " (of " + std::to_string(n) + ")";
}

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
      const long long stepped = side == 0 ? engine->Step() : bullet->Step();
      r.seconds[side][phase] += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      r.allocations[side][phase] += bench::g_allocations.load() - allocated;
      r.stepped[side][phase] += stepped;
    }
    if (i + 1 == kInFlightStep) {
      float twin[16];
      for (size_t b = 0; b < engine->bodies.size(); ++b) {
        bullet->BodyPose(b, twin);
        r.inFlight.Add(engine->BodyPose(b).data(), twin);
      }
    }
  }
  r.physicsSteps[0] = engine->physicsSteps;
  r.physicsSteps[1] = kLandingSteps + kLateSteps;
  r.answers[0] = engine->Result();
  r.answers[1] = bullet->Result();
  return r;
}

void BM_Pile(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0)), shape = static_cast<int>(state.range(1));
  double seconds[2][2] = {};
  long long allocations[2][2] = {};
  Answer last[2];
  double lateStepped = 0;     // the engine's bodies stepped in the late phase over Bullet's
  bench::PoseApart inFlight;  // the most, over the rounds, by which bodies in flight stood apart
  int round = 0;
  for (auto _ : state) {
    const bench::ChildOutcome<PileRound> child = bench::InFreshProcess([&] { return OneRound(n, shape, round); });
    const PileRound& r = child.result;
    std::string why = !child.failure.empty() ? child.failure : std::string(r.failure);
    if (why.empty()) why = Disagreement(r, n);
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
    lateStepped = double(r.stepped[0][1]) / double(std::max(r.stepped[1][1], 1LL));
    inFlight.Widen(r.inFlight);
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
  state.counters["late stepped engine/bullet"] = lateStepped;
  state.counters["in flight apart mm"] = std::max(inFlight.height, inFlight.place) * 1e3;
  state.counters["in flight apart degrees"] = std::max(inFlight.tilt, inFlight.turn);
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
