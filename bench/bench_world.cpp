// The world update against its baselines:
// - UpdateWorld(1) of a world of N boxes, half resting on a floor and half falling onto
//   it, against the same scene in a bare btDiscreteDynamicsWorld with the same contact
//   materials, solver iterations and contact generation, stepped once per update and
//   handing out the poses of the bodies that moved. Each round runs in a process of its
//   own (fresh_process.h), which builds both scenes (untimed) and steps them in
//   alternation, so that the machine's load falls on both alike and neither side meets
//   a heap the rounds before left behind; the ratio of the rounds' sums is reported.
//   After each round both worlds must hold as many bodies, have stepped as many, and
//   every box must stand where and as Bullet's does, or the benchmark fails. A second
//   run of the same rounds times Bullet's profile zones on both sides, to show where the
//   gap lies;
// - a steady frame (UpdateWorld(1), UpdateOctree, GCCollect) of a world with moving
//   bodies, collision callbacks and Lua world hooks: its heap allocations, which must
//   be none;
// - the heap allocations of frames 61 to 160 of boxes landing and falling asleep, against
//   the same boxes in Bullet alone;
// - the memory a world of boxes holds after stepping, per box, against Bullet alone;
// - UpdateWorld(0) of a world of 1,000 entities with update callbacks, against calling
//   the same callbacks on the same entities from a plain array, in alternating rounds.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "allocation_count.h"
#include "alternating_rounds.h"
#include "bench_world_fixture.h"
#include "bullet_scene.h"
#include "engine/engine_boundaries.h"
#include "foundation/engine_globals.h"
#include "fresh_process.h"
#include "physics/body.h"
#include "physics/body_commands.h"
#include "physics/collision_types.h"
#include "physics/world_creation.h"
#include "pose_apart.h"
#include "scene/pivot.h"
#include "scene/world.h"
#include "scene/world_commands.h"
#include "script/glue.h"
#include "script/lua_state.h"
#include "short_round.h"

namespace gh {
namespace {

constexpr float kBoxSize = 1.0f;
constexpr float kSpacing = 1.5f;
constexpr float kStep = 1.0f / 60.0f;
// How far each box may stand from Bullet's after a round (CompareWorlds): height and
// place in metres, tilt and turn in degrees. The resting half settle as Bullet's do
// (measured: 0.03 um in height, 0.55 mm over the floor, turned 0.04 degrees apart at
// 1,000 to 10,000 boxes); a box that was never stepped stays the 1 cm it started above
// the floor. The landing half land square on the engine's side, where Bullet's landings
// turn them and move them a few centimetres (26 mm in height, 53 mm over the floor, 9.0
// degrees at most); a box still in the air stands metres apart.
constexpr bench::PoseApart kTolerance[2] = {{0.001f, 0.005f, 1, 1}, {0.05f, 0.1f, 15, 15}};
// The cases that count allocations or memory compare their world with a twin in Bullet
// alone once they are done (CompareWithTwin), after 90 to a few hundred updates: by then
// the landing half has come to rest, up to 134 mm over the floor and 10.4 degrees
// turned from Bullet's (1,000 boxes: a few boxes slide on after landing). Where they
// rest does not tell a side that stepped every update from one that stepped every
// second: the landing half's poses after kInFlightUpdate updates, while every one
// still falls (the lowest has 0.44 m to go), must match too (measured: 0 apart; one
// update's fall less is 5 cm).
constexpr bench::PoseApart kSettledTolerance[2] = {kTolerance[0], {0.05f, 0.3f, 15, 30}};
constexpr int kInFlightUpdate = 20;
constexpr bench::PoseApart kInFlightTolerance{0.001f, 0.001f, 0.5f, 0.5f};  // an angle's rounding reads 0.04

// Where box i of n starts: a square grid over the floor. Even boxes rest on it, odd
// ones fall onto it from 1.5 to 5.4 m, landing over the first second.
btVector3 BoxPosition(int i, int n) {
  int side = 1;
  while (side * side < n) ++side;
  const float half = side * kSpacing / 2;
  const float height = i % 2 == 0 ? kBoxSize / 2 + 0.01f : 1.5f + 0.1f * float((i * 7) % 40);
  return btVector3((i % side) * kSpacing - half, height, (i / side) * kSpacing - half);
}

float FloorSize(int n) {
  int side = 1;
  while (side * side < n) ++side;
  return side * kSpacing + 10;
}

// ---- The engine's scene -------------------------------------------------------------------

class EngineScene {
public:
  // Boxes stay awake unless sleeping is asked for (the engine's default).
  explicit EngineScene(int n, int collisionCallbackEvery = 0, bool sleeping = false)
      : world(bench::CreateWorldWithPhysics()) {
    if (!world) return;
    Collisions(1, 1, 1);
    const float floor = FloorSize(n);
    Ref<TBody> ground = CreateBodyBox(floor, 1, floor, nullptr);
    ground->SetPositionf(0, -0.5f, 0, 1);
    ground->collisiontype = 1;
    for (int i = 0; i < n; ++i) {
      Ref<TBody> b = CreateBodyBox(kBoxSize, kBoxSize, kBoxSize, nullptr);
      boxes.push_back(b.get());
      const btVector3 p = BoxPosition(i, n);
      b->SetPositionf(p.x(), p.y(), p.z(), 1);
      b->collisiontype = 1;
      b->SetMass(1);
      if (!sleeping) b->SetAutoSleepMode(0);  // every box stays active
      if (collisionCallbackEvery > 0 && i % collisionCallbackEvery == 0)
        b->SetCallback(AsEntityCallback(&EngineScene::CountCollision), kCollisionCallback);
    }
    world->UpdateOctree();
    GCCollect();
  }
  ~EngineScene() {
    if (world) world->Free();
    world = nullptr;
    currentworld = nullptr;
    GCCollect();
  }
  // One update; the bodies it brought up to date and the physics steps it made are
  // counted, and after kInFlightUpdate updates the boxes' poses kept in inFlight, when
  // given (sized for them by the caller: the copy allocates nothing).
  void Step() {
    const int before = world->updatePhysicsTicks;
    world->Update(1);
    ++updates;
    stepped += world->LastUpdateActiveBodiesCount;
    physicsSteps += static_cast<unsigned>(world->updatePhysicsTicks) - static_cast<unsigned>(before);
    if (inFlight && updates == kInFlightUpdate) {
      for (size_t i = 0; i < boxes.size(); ++i) {
        const Mat4f m = boxes[i]->Matrix();
        std::copy(m.data(), m.data() + 16, inFlight->begin() + ptrdiff_t(i) * 16);
      }
    }
  }

  int CountBodies() const { return world ? world->bodies->Count() : 0; }

  static int CountCollision(TEntity*, TEntity*, TVec3*, TVec3*, TVec3*, float) {
    ++collisions;
    return 0;
  }
  static inline long long collisions = 0;
  Ref<TWorld> world;
  std::vector<TBody*> boxes;  // in the order of BoxPosition (the world holds them)
  long long stepped = 0, updates = 0, physicsSteps = 0;
  std::vector<float>* inFlight = nullptr;
};

// ---- The same scene in Bullet alone ---------------------------------------------------------

class BulletScene {
public:
  explicit BulletScene(int n, bool sleeping = false)
      : scene_(10) {  // the layer's solver model 1 (the default quality)
    const float floor = FloorSize(n);
    scene_.Add(scene_.Keep(new btBoxShape(btVector3(floor / 2, 0.5f, floor / 2))), btVector3(0, -0.5f, 0), 0);
    btCollisionShape* box = scene_.Keep(new btBoxShape(btVector3(kBoxSize / 2, kBoxSize / 2, kBoxSize / 2)));
    for (int i = 0; i < n; ++i) scene_.Add(box, BoxPosition(i, n), 1, sleeping);
  }
  void Step() {
    scene_.Step(kStep);
    ++steps;
  }
  // Box i's pose (16 floats, the engine's matrix layout) and the bodies in the world.
  void BoxPose(int i, float pose[16]) const {
    scene_.Bodies()[size_t(i) + 1]->getWorldTransform().getOpenGLMatrix(pose);
  }
  int CountBodies() { return scene_.Dynamics().getNumCollisionObjects(); }
  long long BodiesStepped() const { return scene_.BodiesStepped(); }
  long long steps = 0;

private:
  bench::BulletScene scene_;
};

// ---- UpdateWorld(1) against Bullet, alternating ------------------------------------------

constexpr int kStepsPerRound = 90;  // the falling boxes land in the first second

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// How far the two worlds' boxes stand apart after a round, for the resting half and the
// landing half apart, and the bodies each side stepped.
struct Apart {
  bench::PoseApart boxes[2];       // [0] the resting half, [1] the landing half
  long long stepped[2] = {};       // [0] the engine, [1] Bullet
  long long physicsSteps[2] = {};  // likewise
};

Apart Measure(const EngineScene& engine, BulletScene& bullet) {
  Apart a;
  for (size_t i = 0; i < engine.boxes.size(); ++i) {
    float b[16];
    bullet.BoxPose(int(i), b);
    a.boxes[i % 2].Add(engine.boxes[i]->Matrix().data(), b);
  }
  a.stepped[0] = engine.stepped;
  a.stepped[1] = bullet.BodiesStepped();
  a.physicsSteps[0] = engine.physicsSteps;
  a.physicsSteps[1] = bullet.steps;
  return a;
}

// The two worlds after a round must hold as many bodies, have made as many physics steps
// and stepped as many bodies (every box stays awake on both sides: one per box and
// update; with sleeping on, the engine's islands fall asleep sooner, and the counts may
// differ by kSleepingSteppedTolerance of Bullet's), and every box must stand where
// Bullet's does, within kTolerance. Empty when they agree, else what differs.
constexpr double kSleepingSteppedTolerance = 0.25;
std::string CompareWorlds(const EngineScene& engine, BulletScene& bullet, const Apart& a, bool sleeping = false,
                          const bench::PoseApart (&tolerance)[2] = kTolerance) {
  const int engineBodies = engine.world->bodies->Count(), bulletBodies = bullet.CountBodies();
  if (engineBodies != bulletBodies)
    return "answers differ: the engine's world holds " + std::to_string(engineBodies) + " bodies, Bullet's " +
           std::to_string(bulletBodies);
  if (a.physicsSteps[0] != a.physicsSteps[1])
    return "answers differ: the engine made " + std::to_string(a.physicsSteps[0]) + " physics steps, Bullet " +
           std::to_string(a.physicsSteps[1]);
  const double steppedApart = std::fabs(double(a.stepped[0] - a.stepped[1]));
  if (sleeping ? steppedApart > kSleepingSteppedTolerance * double(a.stepped[1]) : steppedApart > 0)
    return "answers differ: the engine stepped " + std::to_string(a.stepped[0]) + " bodies over the round, Bullet " +
           std::to_string(a.stepped[1]);
  for (int half = 0; half < 2; ++half) {
    if (!a.boxes[half].Within(tolerance[half]))
      return std::string("answers differ: the engine's ") + (half == 0 ? "resting" : "landing") +
             " boxes stand apart from Bullet's: " + a.boxes[half].Say();
  }
  return "";
}

// How far the landing half of the engine's boxes stood from Bullet's after
// kInFlightUpdate updates (inFlight: the engine's poses then), or nothing when they agree.
std::string CompareInFlight(const std::vector<float>& inFlight, const BulletScene& bullet, bench::PoseApart& apart) {
  for (size_t i = 1; i * 16 < inFlight.size(); i += 2) {
    float b[16];
    bullet.BoxPose(int(i), b);
    apart.Add(&inFlight[i * 16], b);
  }
  if (apart.Within(kInFlightTolerance)) return "";
  return "answers differ: after " + std::to_string(kInFlightUpdate) +
         " updates the falling boxes stand apart from Bullet's: " + apart.Say();
}

// The engine's scene of n boxes, its updates done, against the same scene in Bullet
// alone, built now and stepped as many times: the boxes in flight (the engine's kept in
// engine.inFlight) and CompareWorlds at the end, for the cases that count the engine's
// allocations or memory. How far the boxes stood apart goes to apart.
std::string CompareWithTwin(const EngineScene& engine, int n, Apart& apart, bench::PoseApart& inFlightApart) {
  BulletScene bullet(n);
  for (long long i = 0; i < engine.updates; ++i) {
    bullet.Step();
    if (i + 1 != kInFlightUpdate) continue;
    if (std::string why = CompareInFlight(*engine.inFlight, bullet, inFlightApart); !why.empty()) return why;
  }
  apart = Measure(engine, bullet);
  return CompareWorlds(engine, bullet, apart, false, kSettledTolerance);
}

// How far the boxes stood from their twins' (the tolerances' measure), as counters.
void ReportApart(benchmark::State& state, const Apart& apart, const bench::PoseApart& inFlight) {
  state.counters["landing place apart mm"] = apart.boxes[1].place * 1e3;
  state.counters["landing degrees turned apart"] = apart.boxes[1].turn;
  state.counters["in flight apart mm"] = std::max(inFlight.height, inFlight.place) * 1e3;
}

// ---- Where the step's time goes, on both sides ----------------------------------------------

// Bullet's own profile zones, timed per side: the same phases of the same step on both,
// so a difference shows which phase the engine's side makes longer. Whatever runs in
// the step outside Bullet's zones is the engine's (the force and transform callbacks
// around the step, the manifold order); whatever runs outside the step is the update's
// own (body synchronisation, hooks) or the baseline's pose copy.
enum Phase { kPairs, kBounds, kBodyPasses, kSolver, kStepOutsideZones, kOutsideStep, kPhaseCount };
const char* const kPhaseNames[kPhaseCount] = {"pairs",  "bounds",         "body passes",
                                              "solver", "step callbacks", "outside step"};

struct PhaseClock {
  using Clock = std::chrono::steady_clock;
  static inline int side = 0;
  static inline double seconds[2][kPhaseCount + 1] = {};  // the last: whole internal steps
  static inline double stepChildren = 0;
  static inline std::vector<std::pair<const char*, Clock::time_point>> open;

  static int PhaseOf(const char* zone) {
    const std::string_view z(zone);
    if (z == "dispatchAllCollisionPairs") return kPairs;
    if (z == "updateAabbs") return kBounds;
    if (z == "solveConstraints") return kSolver;
    if (z == "predictUnconstraintMotion" || z == "integrateTransforms" || z == "calculateSimulationIslands" ||
        z == "updateActivationState" || z == "createPredictiveContacts")
      return kBodyPasses;
    return -1;
  }
  static void Enter(const char* zone) { open.emplace_back(zone, Clock::now()); }
  static void Leave() {
    if (open.empty()) return;
    const double t = std::chrono::duration<double>(Clock::now() - open.back().second).count();
    const char* zone = open.back().first;
    open.pop_back();
    if (std::string_view(zone) == "internalSingleStepSimulation") {
      seconds[side][kPhaseCount] += t;
      seconds[side][kStepOutsideZones] += t - stepChildren;
      stepChildren = 0;
      return;
    }
    if (open.size() == 1 && std::string_view(open[0].first) == "internalSingleStepSimulation") stepChildren += t;
    if (const int phase = PhaseOf(zone); phase >= 0) seconds[side][phase] += t;
  }
};

// What a round's process hands back: each side's seconds (0 the engine, 1 Bullet), its
// seconds per phase when the phases are timed, and why the worlds differ (empty when
// they agree).
struct RoundResult {
  double seconds[2] = {0, 0};
  double phases[2][kPhaseCount + 1] = {};
  Apart apart;
  char why[512] = {};
};

// One round in a process of its own (fresh_process.h): both scenes built (untimed) and
// stepped kStepsPerRound times, which side steps first alternating from step to step;
// before each step, beforeStep learns which side steps.
RoundResult OneRound(int n, void (*beforeStep)(int side)) {
  RoundResult r;
  for (auto& side : PhaseClock::seconds)  // the parent's sums, copied with its memory
    for (double& s : side) s = 0;
  auto engine = std::make_unique<EngineScene>(n);
  if (!engine->world) {
    std::snprintf(r.why, sizeof r.why, "no world: the physics or audio library did not load");
    return r;
  }
  auto bullet = std::make_unique<BulletScene>(n);
  for (int i = 0; i < kStepsPerRound; ++i) {
    for (int turn = 0; turn < 2; ++turn) {
      const int side = (i + turn) % 2;
      if (beforeStep) beforeStep(side);
      const auto start = std::chrono::steady_clock::now();
      if (side == 0) {
        engine->Step();
      } else {
        bullet->Step();
      }
      r.seconds[side] += Seconds(start);
    }
  }
  r.apart = Measure(*engine, *bullet);
  std::snprintf(r.why, sizeof r.why, "%s", CompareWorlds(*engine, *bullet, r.apart).c_str());
  std::copy(&PhaseClock::seconds[0][0], &PhaseClock::seconds[0][0] + 2 * (kPhaseCount + 1), &r.phases[0][0]);
  return r;
}

// Rounds of kStepsPerRound steps on both scenes, each round in a fresh process: each
// side's time is added to seconds[0] (the engine) and seconds[1] (Bullet), and its phase
// times to PhaseClock::seconds, and how far the boxes stood apart to widest (the most over
// the rounds). The iteration's time is the engine's. False when a round failed or the
// worlds differed.
bool AlternateRounds(benchmark::State& state, double seconds[2], Apart& widest,
                     void (*beforeStep)(int side) = nullptr) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    const bench::ChildOutcome<RoundResult> round = bench::InFreshProcess([&] { return OneRound(n, beforeStep); });
    const std::string why = !round.failure.empty() ? round.failure : std::string(round.result.why);
    if (!why.empty()) {
      state.SkipWithError(why.c_str());
      return false;
    }
    for (int side = 0; side < 2; ++side) {
      seconds[side] += round.result.seconds[side];
      for (int phase = 0; phase <= kPhaseCount; ++phase)
        PhaseClock::seconds[side][phase] += round.result.phases[side][phase];
    }
    for (int half = 0; half < 2; ++half) widest.boxes[half].Widen(round.result.apart.boxes[half]);
    state.SetIterationTime(round.result.seconds[0]);
  }
  return true;
}

void BM_UpdateWorldAgainstBullet(benchmark::State& state) {
  double seconds[2] = {0, 0};
  Apart widest;
  if (!AlternateRounds(state, seconds, widest)) return;
  const double engineSeconds = seconds[0], bulletSeconds = seconds[1];
  const double steps = double(state.iterations()) * kStepsPerRound;
  state.counters["engine ms/step"] = engineSeconds / steps * 1e3;
  state.counters["bullet ms/step"] = bulletSeconds / steps * 1e3;
  state.counters["ratio"] = engineSeconds / bulletSeconds;
  // How far apart the boxes stood at most (the tolerances' measure).
  for (int half = 0; half < 2; ++half) {
    const std::string which = half == 0 ? "resting " : "landing ";
    state.counters[which + "height apart mm"] = widest.boxes[half].height * 1e3;
    state.counters[which + "place apart mm"] = widest.boxes[half].place * 1e3;
    state.counters[which + "degrees tilted apart"] = widest.boxes[half].tilt;
    state.counters[which + "degrees turned apart"] = widest.boxes[half].turn;
  }
}
// 10,000 and 20,000 boxes only in a measuring run: the short round of `make test` stops
// at 5,000.
void WorldSizes(benchmark::internal::Benchmark* b) {
  b->Arg(1000)->Arg(5000);
  if (!bench::ShortRound()) b->Arg(10000)->Arg(20000);
}
BENCHMARK(BM_UpdateWorldAgainstBullet)
    ->Apply(WorldSizes)
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_UpdateWorldPhases(benchmark::State& state) {
  auto* enter = btGetCurrentEnterProfileZoneFunc();
  auto* leave = btGetCurrentLeaveProfileZoneFunc();
  btSetCustomEnterProfileZoneFunc(&PhaseClock::Enter);
  btSetCustomLeaveProfileZoneFunc(&PhaseClock::Leave);
  double total[2] = {0, 0};
  for (auto& side : PhaseClock::seconds)
    for (double& s : side) s = 0;
  Apart widest;
  const bool ran = AlternateRounds(state, total, widest, [](int side) { PhaseClock::side = side; });
  btSetCustomEnterProfileZoneFunc(enter);
  btSetCustomLeaveProfileZoneFunc(leave);
  if (!ran) return;
  const double steps = double(state.iterations()) * kStepsPerRound;
  for (int side = 0; side < 2; ++side) {
    double* s = PhaseClock::seconds[side];
    s[kOutsideStep] = total[side] - s[kPhaseCount];
    const std::string who = side == 0 ? "engine " : "bullet ";
    for (int phase = 0; phase < kPhaseCount; ++phase)
      state.counters[who + kPhaseNames[phase]] = s[phase] / steps * 1e3;
    state.counters[who + "ms/step"] = total[side] / steps * 1e3;
  }
}
BENCHMARK(BM_UpdateWorldPhases)->Arg(1000)->Arg(5000)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- A steady frame's allocations ---------------------------------------------------------

void BM_SteadyFrame(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  static bool glue = (RegisterEngineGlue(), RegisterAppGlue(), ConnectScriptAnswers(), true);
  (void)glue;
  InitScripting(0);
  GlobalLuaState->DoString("function UpdatePhysicsHook(world) end function UpdateWorldHook(world) end");
  {
    EngineScene scene(n, 10);  // every tenth box has a collision callback
    if (!scene.world) {
      state.SkipWithError("no world: the physics or audio library did not load");
      return;
    }
    std::vector<float> inFlight(size_t(n) * 16);
    scene.inFlight = &inFlight;
    auto frame = [&] {
      scene.Step();
      scene.world->UpdateOctree();
      GCCollect();
    };
    for (int i = 0; i < 120; ++i) frame();  // the falling boxes land; capacities settle
    // Counted around the frames alone: the benchmark loop allocates a little of its own.
    long long allocations = 0;
    for (auto _ : state) {
      const long long before = bench::g_allocations.load();
      frame();
      allocations += bench::g_allocations.load() - before;
    }
    // Frames that allocate nothing because they step nothing would pass: the world must
    // have stepped as its twin in Bullet alone does.
    Apart apart;
    bench::PoseApart inFlightApart;
    if (const std::string why = CompareWithTwin(scene, n, apart, inFlightApart); !why.empty())
      state.SkipWithError(why.c_str());
    ReportApart(state, apart, inFlightApart);
    state.counters["allocs/frame"] = double(allocations) / double(state.iterations());
    state.counters["active"] = scene.world->LastUpdateActiveBodiesCount;
    state.counters["collisions/frame"] = double(EngineScene::collisions) / double(state.iterations() + 120);
  }
  GlobalLuaState = nullptr;
  GCCollect();
}
BENCHMARK(BM_SteadyFrame)->Arg(1000)->Unit(benchmark::kMillisecond);

// ---- Allocations while boxes land ------------------------------------------------------------

// Frames 61 to 160 of N boxes landing with the engine's default sleeping (the boxes
// settle and fall asleep), against the same boxes in Bullet alone: the heap allocations
// per frame of each, counted for the whole process.
void BM_LandingAllocations(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  long long engineAllocations = 0, bulletAllocations = 0, frames = 0;
  Apart apart;
  bench::PoseApart inFlightApart;
  std::vector<float> inFlight(size_t(n) * 16);
  for (auto _ : state) {
    EngineScene engine(n, 0, true);
    if (!engine.world) {
      state.SkipWithError("no world: the physics or audio library did not load");
      return;
    }
    BulletScene bullet(n, true);
    engine.inFlight = &inFlight;
    for (int frame = 1; frame <= 160; ++frame) {
      const bool counted = frame > 60;
      long long before = bench::g_allocations.load();
      engine.Step();
      engine.world->UpdateOctree();
      if (counted) engineAllocations += bench::g_allocations.load() - before;
      before = bench::g_allocations.load();
      bullet.Step();
      if (counted) bulletAllocations += bench::g_allocations.load() - before;
      frames += counted ? 1 : 0;
      if (frame != kInFlightUpdate) continue;
      if (const std::string why = CompareInFlight(inFlight, bullet, inFlightApart); !why.empty()) {
        state.SkipWithError(why.c_str());
        return;
      }
    }
    apart = Measure(engine, bullet);
    if (const std::string why = CompareWorlds(engine, bullet, apart, true, kSettledTolerance); !why.empty()) {
      state.SkipWithError(why.c_str());
      return;
    }
    int asleep = 0;
    for (Object* o : *engine.world->bodies)
      if (TBody* b = DownCast<TBody>(o); b && b->mass > 0 && b->Active() == 0) ++asleep;
    state.counters["engine bodies asleep at frame 160"] = asleep;
  }
  ReportApart(state, apart, inFlightApart);
  state.counters["engine allocs/frame"] = double(engineAllocations) / double(frames);
  state.counters["bullet allocs/frame"] = double(bulletAllocations) / double(frames);
}
BENCHMARK(BM_LandingAllocations)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- Memory per body -----------------------------------------------------------------------------

// What a scene of N boxes holds after 60 updates, each side in a process of its own:
// the heap's bytes in use (mallinfo2: every arena and mapped block), the resident pages
// it grew by (memory the physics library maps for itself counts there) and the heap
// allocations made, per box, against the same boxes in Bullet alone.
struct HeldMemory {
  double heapBytes = 0, residentBytes = 0, allocations = 0;
  char why[512] = {};
};

double HeapBytesInUse() {
  const struct mallinfo2 m = mallinfo2();
  return double(m.uordblks + m.hblkhd);
}

double ResidentBytes() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return double(resident) * double(sysconf(_SC_PAGESIZE));
}

// A held scene's answer check, once its memory is measured: the engine's world, updated
// on to a round's end, against its twin in Bullet alone (CompareWithTwin); Bullet's is
// the baseline.
std::string CheckHeld(EngineScene& scene, int n) {
  while (scene.updates < kStepsPerRound) scene.Step();
  Apart apart;
  bench::PoseApart inFlightApart;
  return CompareWithTwin(scene, n, apart, inFlightApart);
}
std::string CheckHeld(BulletScene&, int) { return ""; }

template <class Scene>
HeldMemory MeasureHeld(int n) {
  HeldMemory held;
  std::vector<float> inFlight(size_t(n) * 16);  // the engine's boxes in flight, kept outside what is measured
  const double heap = HeapBytesInUse(), resident = ResidentBytes();
  const long long allocations = bench::g_allocations.load();
  Scene scene(n);
  if constexpr (std::is_same_v<Scene, EngineScene>) scene.inFlight = &inFlight;
  for (int i = 0; i < 60; ++i) scene.Step();
  held.heapBytes = (HeapBytesInUse() - heap) / n;
  held.residentBytes = (ResidentBytes() - resident) / n;
  held.allocations = double(bench::g_allocations.load() - allocations) / n;
  if (scene.CountBodies() != n + 1) {
    std::snprintf(held.why, sizeof held.why, "answers differ: the scene holds no %d boxes", n);
  } else {
    std::snprintf(held.why, sizeof held.why, "%s", CheckHeld(scene, n).c_str());
  }
  return held;
}

void BM_MemoryPerBody(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  HeldMemory sides[2];
  for (auto _ : state) {
    const auto engine = bench::InFreshProcess([&] { return MeasureHeld<EngineScene>(n); });
    const auto bullet = bench::InFreshProcess([&] { return MeasureHeld<BulletScene>(n); });
    std::string why = !engine.failure.empty() ? engine.failure : std::string(engine.result.why);
    if (why.empty()) why = !bullet.failure.empty() ? bullet.failure : std::string(bullet.result.why);
    if (!why.empty()) {
      state.SkipWithError(why.c_str());
      return;
    }
    sides[0] = engine.result;
    sides[1] = bullet.result;
  }
  for (int side = 0; side < 2; ++side) {
    const std::string who = side == 0 ? "engine " : "bullet ";
    state.counters[who + "heap B/body"] = sides[side].heapBytes;
    state.counters[who + "resident B/body"] = sides[side].residentBytes;
    state.counters[who + "allocs/body"] = sides[side].allocations;
  }
  state.counters["heap ratio"] = sides[0].heapBytes / sides[1].heapBytes;
  state.counters["resident ratio"] = sides[0].residentBytes / sides[1].residentBytes;
}
// 10,000 boxes only in a measuring run, as for the update.
void MemorySizes(benchmark::internal::Benchmark* b) {
  b->Arg(1000);
  if (!bench::ShortRound()) b->Arg(10000);
}
BENCHMARK(BM_MemoryPerBody)->Apply(MemorySizes)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- Update callbacks -------------------------------------------------------------------------

int counter = 0;
int CountUpdate(TEntity*) {
  ++counter;
  return 0;
}

// UpdateWorld(0) of 1,000 entities with update callbacks, against the same callbacks
// called from a plain array with the same entities as arguments, in alternating rounds;
// each side must call every callback once a round.
void BM_UpdateCallbacks(benchmark::State& state) {
  Ref<TWorld> world = bench::CreateWorldWithPhysics();
  if (!world) {
    state.SkipWithError("no world: the physics or audio library did not load");
    return;
  }
  constexpr int kEntities = 1000;
  struct Call {
    int (*callback)(TEntity*);
    TEntity* entity;
  };
  std::vector<Ref<TEntity>> entities;
  std::vector<Call> calls;
  for (int i = 0; i < kEntities; ++i) {
    entities.push_back(CreatePivot(nullptr));
    entities.back()->SetCallback(AsEntityCallback(CountUpdate), kUpdateCallback);
    calls.push_back({CountUpdate, entities.back().get()});
  }
  auto side = [](auto work) {
    bench::Timed<int> r;
    const int before = counter;
    r.seconds = bench::SecondsOf(work);
    r.answer = counter - before;
    return r;
  };
  const bench::RoundSeconds t = bench::AgreeingRounds(
      state, [&] { return side([] { UpdateWorld(0); }); },
      [&] {
        return side([&] {
          for (const Call& c : calls) c.callback(c.entity);
          benchmark::ClobberMemory();
        });
      },
      [](int engine, int array) -> std::string {
        if (engine == kEntities && array == kEntities) return {};
        return "a round made " + std::to_string(engine) + " update callbacks in the world and " +
               std::to_string(array) + " from the array, not " + std::to_string(kEntities);
      });
  bench::ReportPair(state, t, "world", "array", 1, bench::kMicroseconds);
  entities.clear();
  world->Free();
  world = nullptr;
  currentworld = nullptr;
  GCCollect();
}
BENCHMARK(BM_UpdateCallbacks)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace gh

BENCHMARK_MAIN();
