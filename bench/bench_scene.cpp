// Scene-graph hot paths: the transform setters (with their heap allocations counted),
// moving a root with 0, 10 and 100 descendants against the bare matrix and box work of
// the same entities, and octree upkeep and visibility walks over 10,000 and 100,000
// entities against testing every entity one by one.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "allocation_count.h"
#include "bench_world_fixture.h"
#include "foundation/engine_globals.h"
#include "math/matrix.h"
#include "physics/world_creation.h"
#include "scene/octree.h"
#include "scene/world.h"
#include "scene/world_commands.h"
#include "tests/scene/scene_test_objects.h"


namespace {

using namespace gh;
using gh::test::BoxCamera;
using gh::test::FrustumCamera;
using gh::test::MakeBox;
using gh::test::TestEntity;

using bench::AllocationCount;

using bench::BenchWorld;

// A root with `count` renderable children, each with its own box.
std::vector<Ref<TEntity>> MakeFamily(int count) {
  std::vector<Ref<TEntity>> family{MakeBox({0, 0, 0})};
  for (int n = 0; n < count; ++n) {
    Ref<TestEntity> kid = MakeBox({float(n % 7), float(n % 5), float(n % 3)}, 0.25f);
    kid->SetRotationf(float(n), float(2 * n), 0, 0);
    kid->SetParent(family[0].get(), 0);
    family.push_back(kid);
  }
  return family;
}

void BM_MoveRoot(benchmark::State& state) {
  BenchWorld w;
  std::vector<Ref<TEntity>> family = MakeFamily(int(state.range(0)));
  TEntity& root = *family[0];
  float x = 0;
  root.SetPositionf(x, 0, 0, 0);  // queued for the octree once, as during a frame
  AllocationCount allocations(state);
  for (auto _ : state) {
    x += 0.001f;
    root.SetPositionf(x, 1, 2, 0);
  }
}
BENCHMARK(BM_MoveRoot)->Arg(0)->Arg(10)->Arg(100);

// The baseline: the same matrices composed and boxes carried as plain values.
void BM_MoveRootBareMatrices(benchmark::State& state) {
  int count = int(state.range(0)) + 1;
  std::vector<Mat4f> world(static_cast<size_t>(count)), local(static_cast<size_t>(count));
  for (int n = 0; n < count; ++n)
    local[size_t(n)].MakeTransRotScale({float(n % 7), 1, 2}, Quatf::FromEuler({float(n), float(2 * n), 0}), {1, 1, 1});
  AABBf box;
  box.x0 = box.y0 = box.z0 = -0.5f;
  box.x1 = box.y1 = box.z1 = 0.5f;
  float x = 0;
  for (auto _ : state) {
    x += 0.001f;
    local[0].tx = x;
    world[0] = local[0];
    AABBf b = box.Transformed(&world[0], nullptr);
    benchmark::DoNotOptimize(b);
    for (int n = 1; n < count; ++n) {
      MultiplyAffine(world[0], local[size_t(n)], world[size_t(n)]);
      b = box.Transformed(&world[size_t(n)], nullptr);
      benchmark::DoNotOptimize(b);
    }
  }
}
BENCHMARK(BM_MoveRootBareMatrices)->Arg(0)->Arg(10)->Arg(100);

// Every setter kind on a child under a turned and scaled parent: none may allocate.
void BM_Setter(benchmark::State& state) {
  BenchWorld w;
  Ref<TPivot> parent = CreatePivot(nullptr);
  parent->SetRotationf(0, 90, 0, 0);
  parent->SetScalef(2, 2, 2);
  Ref<TestEntity> e = MakeBox({1, 0, 0});
  e->SetParent(parent.get(), 0);
  const int kind = int(state.range(0));
  static const char* const kNames[] = {"SetPosition local", "SetPosition global", "SetRotation local",
                                       "SetRotation global", "SetScale", "Move", "Turn local", "Turn global",
                                       "Translate global", "AlignToVector"};
  state.SetLabel(kNames[kind]);
  float t = 0;
  AllocationCount allocations(state);
  for (auto _ : state) {
    t += 0.01f;
    switch (kind) {
      case 0: e->SetPositionf(t, 1, 2, 0); break;
      case 1: e->SetPositionf(t, 1, 2, 1); break;
      case 2: e->SetRotationf(t, 20, 30, 0); break;
      case 3: e->SetRotationf(t, 20, 30, 1); break;
      case 4: e->SetScalef(1, 1 + t, 1); break;
      case 5: e->Movef(0, 0, 0.01f, 0); break;
      case 6: e->Turnf(0.1f, 0.2f, 0, 0); break;
      case 7: e->Turnf(0.1f, 0.2f, 0, 1); break;
      case 8: e->Translatef_(0.01f, 0, 0, 1); break;
      case 9: e->AlignToVectorf(1, t, 2, 1, 1, 0); break;
    }
  }
}
BENCHMARK(BM_Setter)->DenseRange(0, 9);

// A world of `count` boxes in 200 clusters (towns, forests) spread over the default
// extent, as a level is populated: dense in places, empty in between. Most stand on the
// ground, their boxes reaching just below y = 0 as models placed on a terrain do; one in
// seven floats above it (lamps, birds, platforms). View-range classes 0 to 3 in turn.
std::vector<Ref<TEntity>> Populate(int count, std::mt19937& rng) {
  std::uniform_real_distribution<float> place(-900, 900), size(0.2f, 4), sink(0, 0.3f), unit(0, 1);
  std::normal_distribution<float> spread(0, 40);
  std::vector<Vec3f> centres(200);
  for (Vec3f& c : centres) c = {place(rng), 0, place(rng)};
  std::vector<Ref<TEntity>> roots;
  roots.reserve(size_t(count));
  for (int n = 0; n < count; ++n) {
    const Vec3f& c = centres[size_t(n) % centres.size()];
    const float half = size(rng);
    const float y = n % 7 == 6 ? half + 30 * unit(rng) : half - sink(rng);
    Ref<TestEntity> e = MakeBox({c.x + spread(rng), y, c.z + spread(rng)}, half);
    e->viewdistance = n % 4;
    roots.push_back(e);
  }
  currentworld->UpdateOctree();
  GCCollect();
  return roots;
}

// One frame's upkeep after a tenth of the entities moved: UpdateOctree places them and
// GCCollect frees what the frame dropped. Each frame moves the next tenth, which go to
// and fro between two places 4 units apart (a steady world: its octree nodes exist after
// the first frames, yet entities change nodes and lists empty and fill). The moves are
// timed apart (the baseline: the transform work that made the upkeep necessary);
// allocations are counted over the whole frame, moves included.
void BM_OctreeUpkeep(benchmark::State& state) {
  BenchWorld w;
  std::mt19937 rng(7);
  std::vector<Ref<TEntity>> roots = Populate(int(state.range(0)), rng);
  const size_t moved = roots.size() / 10;
  int frame = 0;
  auto move = [&] {
    const size_t group = size_t(frame % 10);
    const float step = (frame / 10) % 2 ? -2.0f : 2.0f;
    for (size_t n = group; n < roots.size(); n += 10) {
      TEntity& e = *roots[n];
      const Vec3f p = e.WorldPosition();
      e.SetPositionf(p.x + step, p.y, p.z + step, 0);
    }
    ++frame;
  };
  for (int i = 0; i < 200; ++i) {  // both places of every entity have their nodes, lists their room
    move();
    w.world->UpdateOctree();
    GCCollect();
  }
  double moveSeconds = 0;
  long long allocations = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const long long before = bench::g_allocations.load();
    const auto start = std::chrono::steady_clock::now();
    move();
    moveSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.ResumeTiming();
    w.world->UpdateOctree();
    GCCollect();
    allocations += bench::g_allocations.load() - before;
  }
  const double count = double(moved) * double(state.iterations());
  state.counters["moved"] = double(moved);
  state.counters["upkeep ns/moved"] = benchmark::Counter(count, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["move ns/moved"] = moveSeconds * 1e9 / count;
  state.counters["allocs/moved"] = double(allocations) / count;
}
BENCHMARK(BM_OctreeUpkeep)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

int g_offered = 0;
int CountVisible(TEntity*, CullCamera*, Object*) { return ++g_offered; }

// A player's camera: 2 m above the ground in the middle of a town, looking along -z
// through a 60 x 40 degree frustum from 0.5 to 350 units, with the world's default cull
// ranges (50, 125, 500) and 350 for class 3. It sees about 1 % of the world's entities.
Ref<FrustumCamera> MakeGroundCamera(const std::vector<Ref<TEntity>>& roots) {
  // The town nearest the middle of the world.
  Vec3f best{1e9f, 0, 1e9f};
  for (size_t n = 0; n < std::min<size_t>(roots.size(), 200); ++n) {
    Vec3f p = roots[n]->WorldPosition();
    if (p.x * p.x + p.z * p.z < best.x * best.x + best.z * best.z) best = p;
  }
  Ref<FrustumCamera> camera = New<FrustumCamera>();
  camera->Aim({best.x, 2, best.z}, 0, 350, std::tan(30.0f * 3.14159265f / 180), std::tan(20.0f * 3.14159265f / 180));
  return camera;
}

// The renderer's walk: ForEachVisibleEntityDo from the root, one camera pass per
// iteration. Its goal: at most 3 ns per entity the octree holds, and time growing far
// slower than the world (100,000 entities at most 3.2 times 10,000).
void BM_VisibilityWalkOctree(benchmark::State& state) {
  BenchWorld w;
  std::mt19937 rng(11);
  std::vector<Ref<TEntity>> roots = Populate(int(state.range(0)), rng);
  Ref<FrustumCamera> camera = MakeGroundCamera(roots);
  ++CullTick;
  w.world->octree->ForEachVisibleEntityDo(camera.get(), &CountVisible, nullptr, 1);  // a frame before
  for (auto _ : state) {
    ++CullTick;
    g_offered = 0;
    w.world->octree->ForEachVisibleEntityDo(camera.get(), &CountVisible, nullptr, 1);
  }
  state.counters["offered"] = g_offered;
  state.counters["ns/entity"] = benchmark::Counter(double(roots.size()), benchmark::Counter::kIsIterationInvariantRate |
                                                                           benchmark::Counter::kInvert);

  int inRoot = 0;
  for (int c = 0; c < kViewRangeClasses; ++c)
    if (w.world->octree->entities[size_t(c)]) inRoot += w.world->octree->entities[size_t(c)]->Count();
  state.counters["in root"] = inRoot;
}
BENCHMARK(BM_VisibilityWalkOctree)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// For scale: the same cull test on every entity, in the order they were made (their
// memory order).
void BM_VisibilityEveryEntity(benchmark::State& state) {
  BenchWorld w;
  std::mt19937 rng(11);
  std::vector<Ref<TEntity>> roots = Populate(int(state.range(0)), rng);
  Ref<FrustumCamera> camera = MakeGroundCamera(roots);
  for (auto _ : state) {
    ++CullTick;
    g_offered = 0;
    for (const Ref<TEntity>& e : roots)
      if (e->Culled(camera.get()) == 0) CountVisible(e.get(), camera.get(), nullptr);
  }
  state.counters["offered"] = g_offered;
  state.counters["ns/entity"] = benchmark::Counter(double(roots.size()), benchmark::Counter::kIsIterationInvariantRate |
                                                                           benchmark::Counter::kInvert);
}
BENCHMARK(BM_VisibilityEveryEntity)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
