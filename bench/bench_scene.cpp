// Scene-graph hot paths: the transform setters (with their heap allocations counted),
// moving a root with 0, 10 and 100 descendants against the bare matrix and box work of
// the same entities, octree upkeep against the moves that call for it, and visibility
// walks over 10,000 and 100,000 entities against testing every entity one by one. Each
// pair runs in the same rounds, and both sides' answers must agree.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "allocation_count.h"
#include "alternating_rounds.h"
#include "bench_world_fixture.h"
#include "checksum.h"
#include "foundation/engine_globals.h"
#include "math/matrix.h"
#include "physics/world_creation.h"
#include "scene/octree.h"
#include "scene/world.h"
#include "scene/world_commands.h"
#include "short_round.h"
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

// Both sides' answers as one number: the bits of every world matrix and box, in order.
void AddTo(bench::Checksum& sum, const Mat4f& m) { sum.AddFloats(m.data(), 16); }
void AddTo(bench::Checksum& sum, const AABBf& b) {
  const float corners[6] = {b.x0, b.y0, b.z0, b.x1, b.y1, b.z1};
  sum.AddFloats(corners, 6);
}

std::string Disagree(uint64_t engine, uint64_t baseline) {
  if (engine == baseline) return {};
  return "the entities' world matrices and boxes differ from the bare ones (checksums " + std::to_string(engine) +
         " and " + std::to_string(baseline) + ")";
}

// Moves of the root per side and round.
constexpr int kMovesPerRound = 64;

// Moving a root with `count` descendants (SetPosition), against the baseline: the same
// matrices composed (the root's local, the affine products) and boxes carried as plain
// values, from the entities' own locals and boxes. After each round both sides' world
// matrices and boxes must be the same to the bit.
void BM_MoveRoot(benchmark::State& state) {
  BenchWorld w;
  const std::vector<Ref<TEntity>> family = MakeFamily(int(state.range(0)));
  TEntity& root = *family[0];
  float engineX = 0, bareX = 0;
  root.SetPositionf(engineX, 1, 2, 0);  // queued for the octree once, as during a frame

  const size_t count = family.size();
  std::vector<Mat4f> local(count), world(count);
  std::vector<AABBf> localBox(count), box(count);
  for (size_t n = 0; n < count; ++n) {
    const TEntity& e = *family[n];
    local[n].MakeTransRotScale(e.position->Value(), e.quaternion, e.scale->Value());
    world[n] = e.Matrix();  // the w entries the products leave as they are
    localBox[n] = e.localaabb->Value();
  }

  long long allocations = 0;
  const bench::RoundSeconds t = bench::AgreeingRounds(
      state,
      [&] {
        bench::Timed<uint64_t> r;
        const long long before = bench::g_allocations.load();
        r.seconds = bench::SecondsOf([&] {
          for (int i = 0; i < kMovesPerRound; ++i) {
            engineX += 0.001f;
            root.SetPositionf(engineX, 1, 2, 0);
          }
        });
        allocations += bench::g_allocations.load() - before;
        bench::Checksum sum;
        for (const Ref<TEntity>& e : family) {
          AddTo(sum, e->Matrix());
          AddTo(sum, e->aabb->Value());
        }
        r.answer = sum.Value();
        return r;
      },
      [&] {
        bench::Timed<uint64_t> r;
        r.seconds = bench::SecondsOf([&] {
          for (int i = 0; i < kMovesPerRound; ++i) {
            bareX += 0.001f;
            local[0].tx = bareX;
            world[0] = local[0];
            box[0] = localBox[0].Transformed(&world[0], nullptr);
            for (size_t n = 1; n < count; ++n) {
              MultiplyAffine(world[0], local[n], world[n]);
              box[n] = localBox[n].Transformed(&world[n], nullptr);
            }
            benchmark::DoNotOptimize(box.data());
          }
        });
        bench::Checksum sum;
        for (size_t n = 0; n < count; ++n) {
          AddTo(sum, world[n]);
          AddTo(sum, box[n]);
        }
        r.answer = sum.Value();
        return r;
      },
      Disagree);
  bench::ReportPair(state, t, "entity", "bare", kMovesPerRound);
  const double moves = double(state.iterations()) * kMovesPerRound;
  state.counters["allocs/op"] = moves > 0 ? double(allocations) / moves : 0;
}
BENCHMARK(BM_MoveRoot)->Arg(0)->Arg(10)->Arg(100)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Every setter kind on a child under a turned and scaled parent: none may allocate.
void BM_Setter(benchmark::State& state) {
  BenchWorld w;
  Ref<TPivot> parent = CreatePivot(nullptr);
  parent->SetRotationf(0, 90, 0, 0);
  parent->SetScalef(2, 2, 2);
  Ref<TestEntity> e = MakeBox({1, 0, 0});
  e->SetParent(parent.get(), 0);
  const int kind = int(state.range(0));
  static const char* const kNames[] = {
      "SetPosition local", "SetPosition global", "SetRotation local", "SetRotation global", "SetScale", "Move",
      "Turn local",        "Turn global",        "Translate global",  "AlignToVector"};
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

// Page faults of this process so far: the first touch of each page the heap hands out.
long PageFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt + usage.ru_majflt;
}

// A chain of pivots, each the child of the one before, at three depths: building it,
// moving its root (every matrix below recomposed) and copying it. The time per entity
// stays the same from one depth to the next when the work grows linearly. A copy is
// timed twice: into memory the process has never touched (each iteration's copy stays
// until the end), where the kernel's first touch of every page the copy fills costs
// more than the copy itself on some machines, and into the memory of a copy freed and
// collected before it. "faults" counts the page faults per entity.
void BM_DeepChain(benchmark::State& state) {
  BenchWorld w;
  const int depth = int(state.range(0));
  const int step = int(state.range(1));
  static const char* const kSteps[] = {"build", "move", "copy", "copy, memory reused"};
  state.SetLabel(kSteps[step]);
  Ref<TPivot> root;
  auto build = [&] {
    root = CreatePivot(nullptr);
    TEntity* leaf = root.get();
    for (int i = 1; i < depth; ++i) leaf = CreatePivot(leaf).get();
  };
  auto freeAndCollect = [](Ref<TEntity>& copy) {
    copy->Free();
    copy = nullptr;
    GCCollect();
  };
  std::vector<Ref<TEntity>> kept;  // the fresh-memory copies, freed after the timing
  if (step != 0) build();
  if (step == 3) {
    Ref<TEntity> first = root->Copy(1);
    freeAndCollect(first);
  }
  float x = 0;
  long faults = 0;
  for (auto _ : state) {
    const long faultsBefore = PageFaults();
    Ref<TEntity> copy;
    if (step == 0) {
      build();
    } else if (step == 1) {
      root->SetPositionf(x += 1, 0, 0, 1);
    } else {
      copy = root->Copy(1);
    }
    faults += PageFaults() - faultsBefore;
    state.PauseTiming();
    if (step == 0) {
      root->Free();
      root = nullptr;
      GCCollect();
    } else if (step == 2) {
      kept.push_back(copy);
    } else if (step == 3) {
      freeAndCollect(copy);
    }
    state.ResumeTiming();
  }
  for (Ref<TEntity>& copy : kept) copy->Free();
  // Seconds per entity of the chain.
  state.counters["per entity"] = benchmark::Counter(double(depth), benchmark::Counter::kIsIterationInvariantRate |
                                                                       benchmark::Counter::kInvert);
  state.counters["faults"] = double(faults) / double(depth) / double(state.iterations());
}
BENCHMARK(BM_DeepChain)
    ->Apply([](benchmark::internal::Benchmark* b) {
      // The short round of `make test` leaves out the deepest chain.
      for (int depth : {20000, 80000, 200000}) {
        if (depth > 80000 && bench::ShortRound()) continue;
        for (int step = 0; step < 4; ++step) b->Args({depth, step});
      }
    })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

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

// Whether every entity of the world sits in the octree, below the root only in a node
// whose cube holds its box, and none waits for placement: what an upkeep must leave.
bool AllPlaced(const TWorld& world, const std::vector<Ref<TEntity>>& roots) {
  if (!world.octreeupdatelist->IsEmpty()) return false;
  for (const Ref<TEntity>& e : roots) {
    if (!e->octreenode) return false;
    if (e->octreenode == world.octree) continue;  // the root holds what no cube of the tree does
    const AABBf& cube = e->octreenode->aabb->Value();
    const AABBf box = e->recursiveaabb->Value();
    if (box.x0 < cube.x0 || box.y0 < cube.y0 || box.z0 < cube.z0 || box.x1 > cube.x1 || box.y1 > cube.y1 ||
        box.z1 > cube.z1)
      return false;
  }
  return true;
}

// One frame's upkeep after a tenth of the entities moved: UpdateOctree places them and
// GCCollect frees what the frame dropped. Each frame moves the next tenth, which go to
// and fro between two places 4 units apart (a steady world: its octree nodes exist after
// the first frames, yet entities change nodes and lists empty and fill). The baseline
// is the moves (the transform work that made the upkeep necessary), timed in the same
// frames. The upkeep depends on the moves, so in every frame they come first: no order
// to alternate. Each frame's moves must queue every moved root, and its upkeep must
// leave every entity in a node holding its box; allocations are counted over the whole
// frame, moves included.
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
  // Both places of every entity have their nodes, lists their room; a short round needs
  // only the first few frames' answers.
  const int warmFrames = bench::ShortRound() ? 20 : 200;
  for (int i = 0; i < warmFrames; ++i) {
    move();
    w.world->UpdateOctree();
    GCCollect();
  }
  double moveSeconds = 0, upkeepSeconds = 0;
  long long allocations = 0;
  for (auto _ : state) {
    const long long before = bench::g_allocations.load();
    moveSeconds += bench::SecondsOf(move);
    const size_t queued = size_t(w.world->octreeupdatelist->Count());
    const double upkeep = bench::SecondsOf([&] {
      w.world->UpdateOctree();
      GCCollect();
    });
    allocations += bench::g_allocations.load() - before;
    upkeepSeconds += upkeep;
    state.SetIterationTime(upkeep);
    if (queued != moved) {
      state.SkipWithError(("answers differ: the moves queued " + std::to_string(queued) + " roots, not " +
                           std::to_string(moved))
                              .c_str());
      break;
    }
    if (!AllPlaced(*w.world, roots)) {
      state.SkipWithError("answers differ: after the upkeep an entity is unplaced or outside its node");
      break;
    }
  }
  bench::ReportPair(state, {upkeepSeconds, moveSeconds}, "upkeep", "move", double(moved));
  const double count = double(moved) * double(state.iterations());
  state.counters["moved"] = double(moved);
  state.counters["allocs/moved"] = count > 0 ? double(allocations) / count : 0;
}
BENCHMARK(BM_OctreeUpkeep)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMicrosecond);

// What a visibility pass met: how many entities, and which (a sum of their addresses).
struct Offered {
  int count = 0;
  uintptr_t sum = 0;
};
Offered* g_offered = nullptr;  // the pass under way
int CountVisible(TEntity* e, CullCamera*, Object*) {
  ++g_offered->count;
  g_offered->sum += reinterpret_cast<uintptr_t>(e);
  return 1;
}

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

// The renderer's walk, ForEachVisibleEntityDo from the root (one camera pass per
// round), against the same cull test on every entity in the order they were made (their
// memory order), in alternating rounds; both must offer the same entities. The walk's
// goal: at most 3 ns per entity the octree holds, and time growing far slower than the
// world (100,000 entities at most 3.2 times 10,000).
void BM_VisibilityWalk(benchmark::State& state) {
  BenchWorld w;
  std::mt19937 rng(11);
  std::vector<Ref<TEntity>> roots = Populate(int(state.range(0)), rng);
  Ref<FrustumCamera> camera = MakeGroundCamera(roots);
  Offered walked;
  g_offered = &walked;
  ++CullTick;
  w.world->octree->ForEachVisibleEntityDo(camera.get(), &CountVisible, nullptr, 1);  // a frame before
  const bench::RoundSeconds t = bench::AgreeingRounds(
      state,
      [&] {
        bench::Timed<Offered> r;
        g_offered = &r.answer;
        r.seconds = bench::SecondsOf([&] {
          ++CullTick;
          w.world->octree->ForEachVisibleEntityDo(camera.get(), &CountVisible, nullptr, 1);
        });
        return r;
      },
      [&] {
        bench::Timed<Offered> r;
        g_offered = &r.answer;
        r.seconds = bench::SecondsOf([&] {
          ++CullTick;
          for (const Ref<TEntity>& e : roots)
            if (e->Culled(camera.get()) == 0) CountVisible(e.get(), camera.get(), nullptr);
        });
        walked = r.answer;
        return r;
      },
      [](const Offered& octree, const Offered& every) -> std::string {
        if (octree.count == every.count && octree.sum == every.sum) return {};
        return "the octree walk offered " + std::to_string(octree.count) + " entities, the test of every entity " +
               std::to_string(every.count) + (octree.count == every.count ? " (other ones)" : "");
      });
  bench::ReportPair(state, t, "octree", "every", 1, bench::kMicroseconds);
  state.counters["offered"] = walked.count;
  state.counters["octree ns/entity"] = t.engine * 1e9 /
                                       std::max(1.0, double(state.iterations()) * double(roots.size()));
  state.counters["every ns/entity"] = t.baseline * 1e9 /
                                      std::max(1.0, double(state.iterations()) * double(roots.size()));
  int inRoot = 0;
  for (int c = 0; c < kViewRangeClasses; ++c)
    if (w.world->octree->entities[size_t(c)]) inRoot += w.world->octree->entities[size_t(c)]->Count();
  state.counters["in root"] = inRoot;
}
BENCHMARK(BM_VisibilityWalk)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
