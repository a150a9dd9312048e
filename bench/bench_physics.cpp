// Boxes falling onto a plane, stepped through the physics library (loaded at run time,
// with the callbacks the engine registers) and through Bullet directly, in one run.
// Each round runs every variant of a scene, starting one variant later than the round
// before; each variant builds the scene (untimed), then times 120 steps: the fall, the
// landing and two seconds of resting contact, and must leave the bodies resting where
// Bullet's do (Disagreement: the mean height, the bodies stepped, each body's pose, and
// each body's pose while all still fall, taken between two timed stretches).
// The ratios are printed at the end (fastest and median of the runs: every variant runs
// each scene kRuns times), against Bullet with multipoint contacts as the layer makes
// them and against Bullet's default single-point contacts; the goal is a layer that
// adds under 10 % to multipoint Bullet's own step. Both sides run the solver
// iterations of the engine's two settings scripts meet: physics quality 0, which the
// application sets before its start script (20 iterations), and the engine's initial
// quality 1 (10 iterations).
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "physics/physics_library.h"
#include "physics_library_choice.h"
#include "pose_apart.h"

namespace {

constexpr int kSteps = 120;
// After this many steps every body still falls (the lowest has 0.9 m left): free fall is
// the same on both sides, so each body's pose must match its twin's, where resting poses
// match whether a side made every step or one in two.
constexpr int kInFlightStep = 20;
constexpr int kRuns = 4;  // rounds per scene, each running every variant: the figures are over these
constexpr float kStep = 1.0f / 60.0f;
constexpr float kGravity = -9.81f;
// The layer's solver iterations per model (physics quality).
int Iterations(int model) { return model == 0 ? 20 : 10; }
constexpr float kSleep = 0.15f;  // the layer's sleeping thresholds
// How far a body of the layer may rest from its twin in multipoint Bullet (Disagreement),
// for boxes and cylinders: height and place in metres, tilt and turn in degrees. Boxes
// land as Bullet's do (measured: 0.0 mm in height and tilt, up to 10.4 mm over the floor
// and 0.97 degrees turned with the contact processor's materials); cylinders hop and
// wander on their multipoint contacts on both sides, each its own way (up to 12.8 mm in
// height, 0.68 m over the floor, tilted 1.8 degrees, spun about their axis): their place
// and their spin are not compared. A body that never fell stands a metre and more above
// its twin.
constexpr bench::PoseApart kTolerance[2] = {{0.005f, 0.05f, 2, 5}, {0.04f, 2, 5, 180}};
// In flight (kInFlightStep) bodies of either shape fall as their twins do (measured: 0
// apart; an angle reads up to 0.04 degrees from the rounding of its cosine); one step
// less is 5 cm lower.
constexpr bench::PoseApart kInFlightTolerance{0.001f, 0.001f, 0.5f, 0.5f};

// How far the mean height of a variant's bodies may end from Bullet's (m): every variant
// rests within 0.1 mm of it, boxes and cylinders. Cylinders given half their contact
// points rest 4 to 10 mm off, their place and spin too wild to show it.
constexpr double kMeanHeightTolerance = 0.002;

std::vector<float> poses;     // what the transform callback copies, as the engine does
std::vector<float> inFlight;  // the poses after kInFlightStep steps
long long stepped = 0;        // poses handed out in the run: one per awake body and step

struct Timing {
  std::vector<double> msPerStep;  // one per run
  double restingHeight = 0;       // mean height of the boxes after the last run: the same scene?
  long long stepped = 0;          // bodies stepped in the last run
  std::vector<float> poses;       // every box's pose after the last run
  std::vector<float> inFlight;    // and after kInFlightStep steps of it
  // The fastest run: the one least disturbed by the rest of the machine.
  double Best() const { return *std::min_element(msPerStep.begin(), msPerStep.end()); }
  double Median() const {
    std::vector<double> v = msPerStep;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  }
};
std::map<std::tuple<std::string, int, int, int>, Timing> timings;

// Mean height of the boxes in the copied poses.
double MeanHeight(int boxes) {
  double sum = 0;
  for (int b = 0; b < boxes; ++b) sum += poses[size_t(b) * 16 + 13];
  return sum / boxes;
}

void Record(const char* variant, int shape, int boxes, int model, double seconds) {
  Timing& t = timings[{variant, shape, boxes, model}];
  t.msPerStep.push_back(seconds / kSteps * 1e3);
  t.restingHeight = MeanHeight(boxes);
  t.stepped = stepped;
  t.poses.assign(poses.begin(), poses.begin() + ptrdiff_t(boxes) * 16);
  t.inFlight.assign(inFlight.begin(), inFlight.begin() + ptrdiff_t(boxes) * 16);
}

// Seconds of steps first to last - 1 (step(i) makes step i), timed.
template <class Step>
double TimeSteps(int first, int last, Step step) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = first; i < last; ++i) step(i);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Seconds of a run's kSteps steps, timed in two stretches: between them, untimed, the
// poses in flight are kept.
template <class Step>
double TimeRun(Step step) {
  double seconds = TimeSteps(0, kInFlightStep, step);
  inFlight = poses;
  seconds += TimeSteps(kInFlightStep, kSteps, step);
  return seconds;
}

// Box centres: a square grid, 1.5 m apart, 2 m up.
std::vector<btVector3> Grid(int boxes) {
  const int side = static_cast<int>(std::ceil(std::sqrt(double(boxes))));
  std::vector<btVector3> out;
  for (int i = 0; i < boxes; ++i) {
    out.emplace_back((i % side - side / 2) * 1.5f, 2.0f + 0.25f * (i % 3), (i / side - side / 2) * 1.5f);
  }
  return out;
}

float GroundSize(int boxes) { return std::ceil(std::sqrt(double(boxes))) * 1.5f + 10; }

// ---- Through the library ---------------------------------------------------------


void ForceCallback(const TNewtonBody* body, float, int) {
  const float force[3] = {0, kGravity, 0};  // every box weighs 1 kg
  gh::NewtonBodyAddForce(body, force);
}

void TransformCallback(const TNewtonBody* body, const float* matrix, int) {
  const size_t slot = reinterpret_cast<size_t>(gh::NewtonBodyGetUserData(body));
  std::copy(matrix, matrix + 16, &poses[slot * 16]);
  ++stepped;
}

int PairFilter(const TNewtonMaterial*, const TNewtonBody* a, const TNewtonBody* b, int) {
  return gh::NewtonBodyGetUserData(a) != gh::NewtonBodyGetUserData(b);
}

int ContactsProcess(const TNewtonJoint* joint, float, int) {
  // What the engine's contact processor asks of every contact.
  for (void* c = gh::NewtonContactJointGetFirstContact(joint); c;) {
    void* next = gh::NewtonContactJointGetNextContact(joint, c);
    TNewtonMaterial* m = gh::NewtonContactGetMaterial(c);
    gh::NewtonMaterialSetContactElasticity(m, 0.09f);
    gh::NewtonMaterialSetContactSoftness(m, 0.25f);
    gh::NewtonMaterialSetContactFrictionCoef(m, 0.25f, 0.25f, 0);
    gh::NewtonMaterialSetContactFrictionCoef(m, 0.25f, 0.25f, 1);
    float position[3], normal[3], force[3];
    gh::NewtonMaterialGetContactPositionAndNormal(m, position, normal);
    gh::NewtonMaterialGetContactForce(m, force);
    benchmark::DoNotOptimize(gh::NewtonMaterialGetContactNormalSpeed(m));
    c = next;
  }
  return 1;
}

// The bodies of a scene: 1 m boxes, or upright cylinders 0.5 m across and 1 m high.
enum Shape { kBoxes = 0, kCylinders = 1 };
const char* ShapeName(int shape) { return shape == kCylinders ? "cylinders" : "boxes"; }

struct Scene {
  int boxes, shape, model;
};

// One run through the library: the scene built (untimed), then 120 steps timed.
double StepThroughLibrary(const Scene& scene, const char* variant, bool engineCallbacks) {
  const int boxes = scene.boxes, shape = scene.shape, model = scene.model;
  {
    TNewtonWorld* world = gh::NewtonCreate();
    gh::NewtonSetSolverModel(world, model);
    if (engineCallbacks) gh::NewtonMaterialSetCollisionCallback(world, 0, 0, nullptr, PairFilter, ContactsProcess);
    const float size = GroundSize(boxes);
    TNewtonCollision* ground = gh::NewtonCreateBox(world, size, 1, size, 0, nullptr);
    TNewtonBody* plane = gh::NewtonCreateBody(world, ground);
    const float down[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -0.5f, 0, 1};
    gh::NewtonBodySetMatrix(plane, down);
    gh::NewtonBodySetUserData(plane, reinterpret_cast<void*>(size_t(boxes)));
    // The library's cylinder lies along x: the engine stands it up with this matrix.
    const float upright[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    TNewtonCollision* box = shape == kCylinders ? gh::NewtonCreateCylinder(world, 0.5f, 1, 0, upright)
                                                : gh::NewtonCreateBox(world, 1, 1, 1, 0, nullptr);
    float inertia[3], origin[3];
    gh::NewtonConvexCollisionCalculateInertialMatrix(box, inertia, origin);
    poses.assign(size_t(boxes + 1) * 16, 0);
    stepped = 0;
    size_t slot = 0;
    for (const btVector3& at : Grid(boxes)) {
      TNewtonBody* body = gh::NewtonCreateBody(world, box);
      float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, at.x(), at.y(), at.z(), 1};
      gh::NewtonBodySetMatrix(body, m);
      gh::NewtonBodySetMassMatrix(body, 1, inertia[0], inertia[1], inertia[2]);
      gh::NewtonBodySetUserData(body, reinterpret_cast<void*>(slot++));
      gh::NewtonBodySetForceAndTorqueCallback(body, ForceCallback);
      gh::NewtonBodySetTransformCallback(body, TransformCallback);
    }
    gh::NewtonReleaseCollision(world, box);
    gh::NewtonReleaseCollision(world, ground);
    const double seconds = TimeRun([world](int) { gh::NewtonUpdate(world, kStep); });
    Record(variant, shape, boxes, model, seconds);
    gh::NewtonDestroy(world);
    return seconds;
  }
}

// ---- Bullet directly --------------------------------------------------------------

// Bullet with its default contact generation (one new point per convex pair and step),
// or with several points per convex pair and step (multipoint), as the layer has it.
double StepBullet(const Scene& scene, const char* variant, bool multipoint) {
  const int boxes = scene.boxes, shape = scene.shape, model = scene.model;
  {
    auto configuration = std::make_unique<btDefaultCollisionConfiguration>();
    if (multipoint) {
      configuration->setConvexConvexMultipointIterations();
      configuration->setPlaneConvexMultipointIterations();
    }
    auto dispatcher = std::make_unique<btCollisionDispatcher>(configuration.get());
    auto broadphase = std::make_unique<btDbvtBroadphase>();
    auto solver = std::make_unique<btSequentialImpulseConstraintSolver>();
    auto world = std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), broadphase.get(), solver.get(),
                                                           configuration.get());
    world->setGravity(btVector3(0, kGravity, 0));
    world->getSolverInfo().m_numIterations = Iterations(model);
    const float size = GroundSize(boxes);
    btBoxShape groundShape(btVector3(size / 2, 0.5f, size / 2));
    btBoxShape cube(btVector3(0.5f, 0.5f, 0.5f));
    btCylinderShape cylinder(btVector3(0.5f, 0.5f, 0.5f));
    btCollisionShape& boxShape = shape == kCylinders ? static_cast<btCollisionShape&>(cylinder) : cube;
    btVector3 inertia;
    boxShape.calculateLocalInertia(1, inertia);
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    btRigidBody plane(0, nullptr, &groundShape);
    plane.setWorldTransform(btTransform(btMatrix3x3::getIdentity(), btVector3(0, -0.5f, 0)));
    world->addRigidBody(&plane);
    for (const btVector3& at : Grid(boxes)) {
      btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, &boxShape, inertia);
      bodies.push_back(std::make_unique<btRigidBody>(info));
      bodies.back()->setWorldTransform(btTransform(btMatrix3x3::getIdentity(), at));
      bodies.back()->setSleepingThresholds(kSleep, kSleep);
      world->addRigidBody(bodies.back().get());
    }
    poses.assign(size_t(boxes + 1) * 16, 0);
    stepped = 0;
    const double seconds = TimeRun([&](int) {
      world->stepSimulation(kStep, 0, kStep);
      // The same copy of the poses of moving bodies as the layer's transform callback.
      for (size_t b = 0; b < bodies.size(); ++b) {
        if (!bodies[b]->isActive()) continue;
        bodies[b]->getWorldTransform().getOpenGLMatrix(&poses[b * 16]);
        ++stepped;
      }
    });
    for (size_t b = 0; b < bodies.size(); ++b) bodies[b]->getWorldTransform().getOpenGLMatrix(&poses[b * 16]);
    Record(variant, shape, boxes, model, seconds);
    for (auto& body : bodies) world->removeRigidBody(body.get());
    world->removeRigidBody(&plane);
    return seconds;
  }
}

// The four variants of one scene in every round, each round starting one variant later,
// so that no variant always meets the caches and the allocator as the one before left
// them. Every variant must leave the bodies resting where Bullet's do, or the benchmark
// fails.
const char* const kVariants[] = {"bullet", "bullet multipoint", "layer", "layer+contacts"};

double RunVariant(const Scene& scene, int variant) {
  switch (variant) {
    case 0: return StepBullet(scene, kVariants[0], false);
    case 1: return StepBullet(scene, kVariants[1], true);
    case 2: return StepThroughLibrary(scene, kVariants[2], false);
    default: return StepThroughLibrary(scene, kVariants[3], true);
  }
}

// How far the layer's bodies stand from multipoint Bullet's after the last run of a
// variant (the same contact generation: each body lands alone, so each should rest as
// its twin does), per scene and variant.
std::map<std::tuple<std::string, int, int, int>, bench::PoseApart> apart, inFlightApart;

// Why the variants' last runs of a scene disagree, or nothing: every variant must leave
// the bodies at Bullet's mean height; the layer must have stepped as many bodies as
// multipoint Bullet (one per awake body and step) and left each body where Bullet left
// its twin, within kTolerance.
std::string Disagreement(const Scene& scene) {
  auto of = [&](const char* variant) -> const Timing& {
    return timings[{variant, scene.shape, scene.boxes, scene.model}];
  };
  const double bullet = of(kVariants[0]).restingHeight;
  for (const char* variant : kVariants) {
    const double height = of(variant).restingHeight;
    if (std::fabs(height - bullet) > kMeanHeightTolerance)
      return "answers differ: " + std::string(variant) + " leaves the bodies at a mean height of " +
             std::to_string(height) + " m, Bullet at " + std::to_string(bullet) + " m";
  }
  const Timing& multipoint = of(kVariants[1]);
  for (const char* variant : {kVariants[2], kVariants[3]}) {
    const Timing& layer = of(variant);
    if (layer.stepped != multipoint.stepped)
      return "answers differ: " + std::string(variant) + " stepped " + std::to_string(layer.stepped) +
             " bodies, multipoint Bullet " + std::to_string(multipoint.stepped);
    bench::PoseApart& falling = inFlightApart[{variant, scene.shape, scene.boxes, scene.model}];
    falling = {};
    for (int b = 0; b < scene.boxes; ++b)
      falling.Add(&layer.inFlight[size_t(b) * 16], &multipoint.inFlight[size_t(b) * 16]);
    if (!falling.Within(kInFlightTolerance))
      return "answers differ: " + std::string(variant) + " after " + std::to_string(kInFlightStep) +
             " steps leaves the falling bodies apart from multipoint Bullet's: " + falling.Say();
    bench::PoseApart& a = apart[{variant, scene.shape, scene.boxes, scene.model}];
    a = {};
    for (int b = 0; b < scene.boxes; ++b) a.Add(&layer.poses[size_t(b) * 16], &multipoint.poses[size_t(b) * 16]);
    if (!a.Within(kTolerance[scene.shape]))
      return "answers differ: " + std::string(variant) + " leaves bodies apart from multipoint Bullet's: " + a.Say();
  }
  return "";
}

void BM_Scene(benchmark::State& state) {
  bench::ChoosePhysicsLibrary();
  if (!gh::LoadNewton()) {
    state.SkipWithError("the physics library cannot be loaded");
    return;
  }
  const Scene scene{static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                    static_cast<int>(state.range(2))};
  int round = 0;
  for (auto _ : state) {
    double layerSeconds = 0;
    for (int k = 0; k < 4; ++k) {
      const int variant = (round + k) % 4;
      const double seconds = RunVariant(scene, variant);
      if (variant == 2) layerSeconds = seconds;
    }
    ++round;
    state.SetIterationTime(layerSeconds);
  }
  if (const std::string why = Disagreement(scene); !why.empty()) state.SkipWithError(why.c_str());
  state.counters["steps"] = benchmark::Counter(double(kSteps), benchmark::Counter::kIsIterationInvariantRate);
}

// Boxes (their own box-box contacts) and cylinders (convex contacts, where multipoint
// adds work), 1,000 and 5,000 of them, at both physics qualities.
void Scenes(benchmark::internal::Benchmark* b) {
  for (int model : {0, 1}) {
    for (int shape : {kBoxes, kCylinders}) {
      for (int n : {1000, 5000}) b->Args({n, shape, model});
    }
  }
}
BENCHMARK(BM_Scene)->Apply(Scenes)->Iterations(kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf(
      "\nms per step (fastest and median run); the layer's ratios (fastest, median) over multipoint Bullet, the\n"
      "same contact generation and the goal's baseline, then over Bullet's default single-point contacts; how far\n"
      "the layer's bodies rest from multipoint Bullet's (most over the bodies):\n");
  for (int model : {0, 1}) {
    std::printf(" physics quality %d (%d solver iterations)\n", model, Iterations(model));
    for (int shape : {0, 1}) {
      for (int boxes : {1000, 5000}) {
        const Timing& single = timings[{"bullet", shape, boxes, model}];
        const Timing& multipoint = timings[{"bullet multipoint", shape, boxes, model}];
        if (single.msPerStep.empty() || multipoint.msPerStep.empty()) continue;
        for (const Timing* t : {&single, &multipoint}) {
          std::printf("  %5d %-9s %-17s best %8.3f  median %8.3f  resting at %.4f m\n", boxes, ShapeName(shape),
                      t == &single ? "bullet" : "bullet multipoint", t->Best(), t->Median(), t->restingHeight);
        }
        for (const char* variant : {"layer", "layer+contacts"}) {
          const Timing& t = timings[{variant, shape, boxes, model}];
          if (t.msPerStep.empty()) continue;
          const bench::PoseApart& a = apart[{variant, shape, boxes, model}];
          const bench::PoseApart& f = inFlightApart[{variant, shape, boxes, model}];
          std::printf(
              "  %5d %-9s %-17s best %8.3f  median %8.3f  resting at %.4f m  ratio %.3f / %.3f  (single point "
              "%.3f / %.3f)  apart %.1f mm high, %.1f mm over the floor, tilted %.2f, turned %.2f degrees; in flight "
              "%.2f mm, %.2f degrees\n",
              boxes, ShapeName(shape), variant, t.Best(), t.Median(), t.restingHeight, t.Best() / multipoint.Best(),
              t.Median() / multipoint.Median(), t.Best() / single.Best(), t.Median() / single.Median(),
              double(a.height) * 1e3, double(a.place) * 1e3, double(a.tilt), double(a.turn),
              double(std::max(f.height, f.place)) * 1e3, double(std::max(f.tilt, f.turn)));
        }
      }
    }
  }
  return 0;
}
