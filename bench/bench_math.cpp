// Math hot paths in both forms: the script-visible classes (heap objects, results
// allocated per call and collected) against the value types (no allocation). Each
// benchmark reports the heap allocations per operation, counted by the replaced C
// library allocator (allocation_count.h); the class forms include their share of the
// collection.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "allocation_count.h"
#include "math/convex_solid.h"
#include "math/taabb.h"
#include "math/tmat.h"
#include "math/tquat.h"
#include "math/tsolid.h"
#include "math/tvec.h"

namespace {

using namespace gh;

using bench::AllocationCount;

// The class forms leave their results to the collector, as scripts do; collect as often
// as a frame would.
inline void CollectNow(int64_t i) {
  if ((i & 1023) == 0) GCCollect();
}

Mat4f SomeMatrix(float seed) {
  return Mat4f::FromTransRotScale({seed, 2, 3}, Quatf::FromAngleAxis(seed * 10, Vec3f{1, 2, 3}.Normalized()),
                                  {1.5f, 2, 0.5f});
}

void MatTimes_Value(benchmark::State& state) {
  Mat4f a = SomeMatrix(1), b = SomeMatrix(2);
  AllocationCount count(state);
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    Mat4f r = a.Times(b);
    benchmark::DoNotOptimize(r);
  }
}

void MatTimes_Class(benchmark::State& state) {
  Ref<TMat4> a = New<TMat4>(SomeMatrix(1)), b = New<TMat4>(SomeMatrix(2));
  AllocationCount count(state);
  int64_t i = 0;
  for (auto _ : state) {
    Ref<TMat4> r = a->Times(b.get());
    benchmark::DoNotOptimize(r.get());
    CollectNow(++i);
  }
  GCCollect();
}

void MatTimes_ClassIntoResult(benchmark::State& state) {
  Ref<TMat4> a = New<TMat4>(SomeMatrix(1)), b = New<TMat4>(SomeMatrix(2)), r = New<TMat4>();
  AllocationCount count(state);
  for (auto _ : state) {
    a->Times(b.get(), r.get());
    benchmark::DoNotOptimize(r->ix);
  }
}

void MatInverse_Value(benchmark::State& state) {
  Mat4f a = SomeMatrix(1);
  AllocationCount count(state);
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    Mat4f r = a.Inverse();
    benchmark::DoNotOptimize(r);
  }
}

void MatInverse_Class(benchmark::State& state) {
  Ref<TMat4> a = New<TMat4>(SomeMatrix(1));
  AllocationCount count(state);
  int64_t i = 0;
  for (auto _ : state) {
    Ref<TMat4> r = a->Inverse();
    benchmark::DoNotOptimize(r.get());
    CollectNow(++i);
  }
  GCCollect();
}

void QuatSlerp_Value(benchmark::State& state) {
  Quatf a = Quatf::FromAngleAxis(20, {0, 1, 0}), b = Quatf::FromAngleAxis(130, Vec3f{1, 1, 0}.Normalized());
  float t = 0.37f;
  AllocationCount count(state);
  for (auto _ : state) {
    benchmark::DoNotOptimize(t);
    Quatf r = a.Slerp(b, t);
    benchmark::DoNotOptimize(r);
  }
}

void QuatSlerp_Class(benchmark::State& state) {
  Ref<TQuat> a = New<TQuat>(Quatf::FromAngleAxis(20, {0, 1, 0}));
  Ref<TQuat> b = New<TQuat>(Quatf::FromAngleAxis(130, Vec3f{1, 1, 0}.Normalized()));
  AllocationCount count(state);
  int64_t i = 0;
  for (auto _ : state) {
    Ref<TQuat> r = a->Slerp(b.get(), 0.37f);
    benchmark::DoNotOptimize(r.get());
    CollectNow(++i);
  }
  GCCollect();
}

// A box carried from one entity's space into another's (both matrices given: the
// inverse of `to` is part of the work).
void BoxTForm_Value(benchmark::State& state) {
  AABBf box;
  box.x0 = -1, box.y0 = -2, box.z0 = -3, box.x1 = 1, box.y1 = 2, box.z1 = 3;
  box.Update();
  Mat4f from = SomeMatrix(1), to = SomeMatrix(2);
  AllocationCount count(state);
  for (auto _ : state) {
    benchmark::DoNotOptimize(box);
    AABBf r = box.Transformed(&from, &to);
    benchmark::DoNotOptimize(r);
  }
}

void BoxTForm_Class(benchmark::State& state) {
  AABBf value;
  value.x0 = -1, value.y0 = -2, value.z0 = -3, value.x1 = 1, value.y1 = 2, value.z1 = 3;
  value.Update();
  Ref<TAABB> box = New<TAABB>(value);
  Ref<TMat4> from = New<TMat4>(SomeMatrix(1)), to = New<TMat4>(SomeMatrix(2));
  AllocationCount count(state);
  int64_t i = 0;
  for (auto _ : state) {
    Ref<TAABB> r = box->TForm(from.get(), to.get());
    benchmark::DoNotOptimize(r.get());
    CollectNow(++i);
  }
  GCCollect();
}

// A camera-like frustum (near 1, far 200, 90° wide, turned and moved) against 100,000
// boxes scattered around it: some inside, many outside, some straddling.
constexpr int kBoxes = 100000;

template <class S>
void ShapeFrustum(S& s) {
  // Box vertices 0-3 are the bottom (y = -1), 4-7 the top; make y the depth axis.
  const float n = 1, f = 200;
  float xy[8][3] = {{-n, n, -n}, {n, n, -n}, {n, n, n}, {-n, n, n}, {-f, f, -f}, {f, f, -f}, {f, f, f}, {-f, f, f}};
  for (int v = 0; v < 8; ++v) s.SetVertex(v, xy[v][0], xy[v][1], xy[v][2], 0);
  s.Update();
  s.Rotate(-90, 30, 0);
  s.Translate(10, 5, -20);
}

std::vector<AABBf> RandomBoxes() {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> pos(-300, 300), size(0.5f, 8);
  std::vector<AABBf> boxes(kBoxes);
  for (AABBf& b : boxes) {
    b.x0 = pos(rng), b.y0 = pos(rng), b.z0 = pos(rng);
    b.x1 = b.x0 + size(rng), b.y1 = b.y0 + size(rng), b.z1 = b.z0 + size(rng);
    b.Update();
  }
  return boxes;
}

void FrustumBoxes_Value(benchmark::State& state) {
  ConvexSolid frustum = MakeSolidBox(2, 2, 2);
  ShapeFrustum(frustum);
  std::vector<AABBf> boxes = RandomBoxes();
  AllocationCount count(state);
  count.OperationsPerIteration(kBoxes);
  int hits = 0;
  for (auto _ : state) {
    hits = 0;
    for (const AABBf& b : boxes) hits += frustum.IntersectsAABB(b);
    benchmark::DoNotOptimize(hits);
  }
  state.counters["hit%"] = 100.0 * hits / kBoxes;
  state.SetItemsProcessed(state.iterations() * kBoxes);
}

void FrustumBoxes_Class(benchmark::State& state) {
  Ref<TSolid> frustum = CreateSolidBox(2, 2, 2);
  ShapeFrustum(*frustum);
  std::vector<Ref<TAABB>> boxes;
  for (const AABBf& b : RandomBoxes()) boxes.push_back(New<TAABB>(b));
  AllocationCount count(state);
  count.OperationsPerIteration(kBoxes);
  int hits = 0;
  for (auto _ : state) {
    hits = 0;
    for (const Ref<TAABB>& b : boxes) hits += frustum->IntersectsAABB(b.get());
    benchmark::DoNotOptimize(hits);
  }
  state.counters["hit%"] = 100.0 * hits / kBoxes;
  state.SetItemsProcessed(state.iterations() * kBoxes);
}

}  // namespace

BENCHMARK(MatTimes_Value);
BENCHMARK(MatTimes_Class);
BENCHMARK(MatTimes_ClassIntoResult);
BENCHMARK(MatInverse_Value);
BENCHMARK(MatInverse_Class);
BENCHMARK(QuatSlerp_Value);
BENCHMARK(QuatSlerp_Class);
BENCHMARK(BoxTForm_Value);
BENCHMARK(BoxTForm_Class);
BENCHMARK(FrustumBoxes_Value)->Unit(benchmark::kMillisecond);
BENCHMARK(FrustumBoxes_Class)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
