// Picks and scene loading against plain code doing the same work, in one process,
// alternating rounds on the same scene:
// - PhysicsLinePick against 10,000 box bodies on the ground vs Bullet's closest-hit ray
//   test over the same boxes in a collision world of its own;
// - LinePick over 1,000 and 10,000 cube meshes on the ground vs the same surface ray
//   casts over every mesh (the segment carried into each mesh's space);
// - the scene reader over a 4 MB scene text vs a plain loop splitting the same bytes
//   into lines and key=value pairs;
// - model blocks per second: 1,000 model blocks of one model, loaded from its cache after
//   the first.
// Heap allocations are counted for the whole process (malloc itself) over the engine's
// rounds, per operation.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "allocation_count.h"
#include "alternating_rounds.h"
#include "assets/asset_answers.h"
#include "assets/mesh.h"
#include "assets/primitives.h"
#include "bench_world_fixture.h"
#include "engine/engine_module.h"
#include "foundation/abstract_file_system.h"
#include "foundation/engine_globals.h"
#include "physics/body.h"
#include "physics/body_commands.h"
#include "physics/body_pick.h"
#include "physics/world_creation.h"
#include "scene/pick_walk.h"
#include "scene/scene_file.h"
#include "scene/scene_text.h"
#include "scene/world.h"
#include "scene/world_commands.h"
#include "tests/support/boundaries.h"
#include "tools/gmf_writer.h"
#include "tools/scene_file_writer.h"

namespace gh {
namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// A field of objects 3 m apart on the ground, 100 to a row.
Vec3f FieldAt(int i) { return Vec3f{(i % 100) * 3.0f - 150, 0.5f, (i / 100) * 3.0f - 150}; }

// Segments at the objects' height across the field, 40 m long, in every direction.
std::vector<std::pair<Vec3f, Vec3f>> Segments(int count) {
  std::mt19937 random(1234);
  std::uniform_real_distribution<float> across(-150, 150), angle(0, 6.2831853f);
  std::vector<std::pair<Vec3f, Vec3f>> out;
  for (int i = 0; i < count; ++i) {
    const Vec3f a{across(random), 0.5f, across(random)};
    const float t = angle(random);
    out.push_back({a, a + Vec3f{std::cos(t), 0, std::sin(t)} * 40});
  }
  return out;
}

struct Totals {
  double engine = 0, baseline = 0;
  long long engineMallocs = 0, engineOps = 0, hits = 0;
};

void Report(benchmark::State& state, const Totals& t, double opsPerRound) {
  const double rounds = double(state.iterations());
  state.counters["engine_us"] = t.engine / rounds / opsPerRound * 1e6;
  state.counters["baseline_us"] = t.baseline / rounds / opsPerRound * 1e6;
  state.counters["ratio"] = t.baseline > 0 ? t.engine / t.baseline : 0;
  state.counters["allocs/op"] = t.engineOps ? double(t.engineMallocs) / double(t.engineOps) : 0;
  state.counters["hits/op"] = t.engineOps ? double(t.hits) / double(t.engineOps) : 0;
}

// Both sides in alternating rounds, each returning its hit count; a round whose counts
// differ fails the benchmark.
template <class Engine, class Baseline>
void SameHits(benchmark::State& state, Totals& totals, Engine engine, Baseline baseline) {
  bool same = true;
  int engineHits = 0, baselineHits = 0;
  bench::AlternatingRounds(state, engine, baseline, [&](int e, int b) {
    totals.hits += e;
    if (e != b && same) {
      same = false;
      engineHits = e, baselineHits = b;
    }
  });
  if (!same) {
    const std::string why = "answers differ: " + std::to_string(engineHits) + " hits against " +
                            std::to_string(baselineHits);
    state.SkipWithError(why.c_str());
  }
}

// ---- PhysicsLinePick vs Bullet's closest-hit ray test --------------------------------------

void BM_PhysicsLinePick(benchmark::State& state) {
  constexpr int kBodies = 10000, kRays = 200;
  Ref<TWorld> world = bench::CreateWorldWithPhysics();
  if (!world) {
    state.SkipWithError("no world: the physics library did not load");
    return;
  }
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher(&configuration);
  btDbvtBroadphase broadphase;
  btCollisionWorld raw(&dispatcher, &broadphase, &configuration);
  btBoxShape boxShape(btVector3(0.5f, 0.5f, 0.5f));
  std::vector<std::unique_ptr<btCollisionObject>> objects;
  std::vector<Ref<TBody>> bodies;
  for (int i = 0; i < kBodies; ++i) {
    const Vec3f at = FieldAt(i);
    Ref<TBody> b = CreateBodyBox(1, 1, 1, nullptr);
    b->SetPositionf(at.x, at.y, at.z, 1);
    bodies.push_back(b);
    objects.push_back(std::make_unique<btCollisionObject>());
    objects.back()->setCollisionShape(&boxShape);
    objects.back()->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(at.x, at.y, at.z)));
    raw.addCollisionObject(objects.back().get());
  }
  const auto segments = Segments(kRays);
  Totals totals;
  auto engine = [&] {
    int hits = 0;
    const long long before = bench::g_allocations.load();
    const auto start = Clock::now();
    for (const auto& [a, b] : segments) hits += PhysicsLinePick(a, b, 0, 0) ? 1 : 0;
    totals.engine += Seconds(start);
    totals.engineMallocs += bench::g_allocations.load() - before;
    totals.engineOps += kRays;
    return hits;
  };
  auto baseline = [&] {
    int hits = 0;
    const auto start = Clock::now();
    for (const auto& [a, b] : segments) {
      const btVector3 from(a.x, a.y, a.z), to(b.x, b.y, b.z);
      btCollisionWorld::ClosestRayResultCallback closest(from, to);
      raw.rayTest(from, to, closest);
      hits += closest.hasHit();
    }
    totals.baseline += Seconds(start);
    return hits;
  };
  SameHits(state, totals, engine, baseline);
  Report(state, totals, kRays);
  for (auto& o : objects) raw.removeCollisionObject(o.get());
  bodies.clear();
  world->Free();
  currentworld = nullptr;
  GCCollect();
}
BENCHMARK(BM_PhysicsLinePick)->Unit(benchmark::kMillisecond);

// ---- LinePick vs the surface casts over every mesh -------------------------------------------

void BM_LinePick(benchmark::State& state) {
  const int meshes = int(state.range(0));
  constexpr int kRays = 100;
  Ref<TWorld> world = bench::CreateWorldWithPhysics();
  if (!world) {
    state.SkipWithError("no world: the physics library did not load");
    return;
  }
  AssetAnswers assets;  // the mesh surfaces a pick tests
  test::UseAnswers<AssetBoundary> useAssets(assets);
  std::vector<Ref<TMesh>> cubes;
  for (int i = 0; i < meshes; ++i) {
    Ref<TMesh> cube = CreateCube(nullptr);
    const Vec3f at = FieldAt(i);
    cube->SetPositionf(at.x, at.y, at.z, 1);
    cubes.push_back(cube);
  }
  world->UpdateOctree();
  const auto segments = Segments(kRays);
  LinePick(segments[0].first, segments[0].second, 0, 0);  // collisions built before timing
  Totals totals;
  auto engine = [&] {
    int hits = 0;
    const long long before = bench::g_allocations.load();
    const auto start = Clock::now();
    for (const auto& [a, b] : segments) hits += LinePick(a, b, 0, 0) ? 1 : 0;
    totals.engine += Seconds(start);
    totals.engineMallocs += bench::g_allocations.load() - before;
    totals.engineOps += kRays;
    return hits;
  };
  // Every mesh's surfaces against the segment in its space, keeping the nearest.
  auto baseline = [&] {
    int hits = 0;
    const auto start = Clock::now();
    for (const auto& [a, b] : segments) {
      float best = 2;
      for (const Ref<TMesh>& cube : cubes) {
        const Mat4f inverse = cube->Matrix().Inverse();
        const Vec3f s = inverse.TimesPoint(a), t = inverse.TimesPoint(b);
        for (const Ref<TSurface>& surface : cube->surfaces_) {
          Vec3f at, normal;
          if (surface->RayCast(s, t, at, normal) > 0) best = std::min(best, (at - s).Length() / (t - s).Length());
        }
      }
      hits += best <= 1;
    }
    totals.baseline += Seconds(start);
    return hits;
  };
  SameHits(state, totals, engine, baseline);
  Report(state, totals, kRays);
  cubes.clear();
  world->Free();
  currentworld = nullptr;
  GCCollect();
}
BENCHMARK(BM_LinePick)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// ---- The scene reader vs a plain split into lines and key=value pairs ---------------------------

std::string Id(const char* prefix, int n) {
  std::string id = prefix;
  id += std::to_string(n);
  return id;
}

std::string SceneText(size_t bytes) {
  tools::SceneFileWriter w;
  w.Key("name", "benchmark level");
  for (int i = 0; w.Bytes().size() < bytes; ++i) {
    const Vec3f at = FieldAt(i % 10000);
    w.Open("model").Key("path", "props/crate.gmf").Vector("position", at.x, at.y, at.z);
    w.Vector("rotation", 0, float(i % 360), 0).Vector("scale", 1, 1, 1).Key("id", Id("crate", i));
    w.Key("target0", Id("crate", i + 1)).QuotedKey("name", Id("Crate ", i)).Close();
  }
  return w.Bytes();
}

struct CountingVisitor : SceneTextVisitor {
  size_t keys = 0;
  void SceneKey(const std::string&, const std::string&) override { ++keys; }
  void Block(const SceneBlock& block) override { keys += block.keys.size(); }
};

// The same bytes cut into lines, and each line with "=" into a key and a value.
size_t PlainSplit(const std::string& text, std::vector<std::pair<std::string, std::string>>& pairs) {
  pairs.clear();
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + at, end - at);
    const size_t eq = line.find('=');
    if (eq != std::string_view::npos) pairs.emplace_back(line.substr(0, eq), line.substr(eq + 1));
    at = end + 1;
  }
  return pairs.size();
}

void BM_SceneReader(benchmark::State& state) {
  const std::string text = SceneText(4 << 20);
  std::vector<std::pair<std::string, std::string>> pairs;
  pairs.reserve(1 << 18);
  Totals totals;
  size_t keys = 0, plainPairs = 0;
  auto reader = [&] {
    const auto start = Clock::now();
    CountingVisitor visitor;
    ReadSceneText(text, "bench.vxs", visitor);
    totals.engine += Seconds(start);
    return visitor.keys;
  };
  auto plain = [&] {
    const auto start = Clock::now();
    const size_t n = PlainSplit(text, pairs);
    totals.baseline += Seconds(start);
    return n;
  };
  bench::AlternatingRounds(state, reader, plain, [&](size_t e, size_t b) { keys = e, plainPairs = b; });
  // Every line of the text is a key=value pair: both sides must find all of them.
  if (keys != plainPairs) {
    const std::string why = "answers differ: the reader found " + std::to_string(keys) + " keys, the plain split " +
                            std::to_string(plainPairs);
    state.SkipWithError(why.c_str());
  }
  const double rounds = double(state.iterations()), mb = double(text.size()) / (1 << 20);
  state.counters["reader_MB/s"] = mb * rounds / totals.engine;
  state.counters["plain_MB/s"] = mb * rounds / totals.baseline;
  state.counters["ratio"] = totals.engine / totals.baseline;
}
BENCHMARK(BM_SceneReader)->Unit(benchmark::kMillisecond);

// ---- Model blocks per second -----------------------------------------------------------------

void BM_SceneModelBlocks(benchmark::State& state) {
  constexpr int kBlocks = 1000;
  Ref<TWorld> world = bench::CreateWorldWithPhysics();
  if (!world) {
    state.SkipWithError("no world: the physics library did not load");
    return;
  }
  InitEngineModule();  // the loaders by extension and the asset hooks
  std::filesystem::create_directories("bench_scene");
  std::ofstream("bench_scene/crate.gmf", std::ios::binary) << tools::GMFTriangleModel().Write();
  RegisterAbstractPath("bench_scene");
  tools::SceneFileWriter w;
  for (int i = 0; i < kBlocks; ++i) {
    const Vec3f at = FieldAt(i);
    w.Model("crate.gmf").Vector("position", at.x, at.y, at.z).Vector("rotation", 0, float(i % 360), 0);
    w.Key("id", Id("c", i)).Key("target0", Id("c", (i + 1) % kBlocks)).Close();
  }
  const std::string path = "bench_scene/blocks.vxs";
  std::ofstream(path, std::ios::binary) << w.Bytes();
  double seconds = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    Ref<TPivot> root = LoadScene(path);
    seconds += Seconds(start);
    benchmark::DoNotOptimize(root.get());
    state.PauseTiming();
    world->Clear();
    GCCollect();
    state.ResumeTiming();
  }
  state.counters["blocks/s"] = double(kBlocks) * double(state.iterations()) / seconds;
  ClearAbstractPaths();
  std::filesystem::remove_all("bench_scene");
  world->Free();
  currentworld = nullptr;
  GCCollect();
}
BENCHMARK(BM_SceneModelBlocks)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace gh

BENCHMARK_MAIN();
