// Math hot paths in both forms, one benchmark per operation: the script-visible classes
// (heap objects as arguments, results allocated per call and collected) against the
// value types they call (no allocation). Each iteration runs a round of the operation on
// each side over the same inputs, and which side goes first alternates; every round's
// results must agree (a checksum of each result, and all of every result once before
// the rounds). The class form's time is the benchmark's; its time over the value
// form's is the ratio. Allocations per operation are counted by the replaced C library
// allocator (allocation_count.h), each side apart; the class forms include their share
// of the collection.
#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "allocation_count.h"
#include "alternating_rounds.h"
#include "math/convex_solid.h"
#include "math/taabb.h"
#include "math/tmat.h"
#include "math/tquat.h"
#include "math/tsolid.h"
#include "math/tvec.h"

namespace {

using namespace gh;

using bench::Timed;

// Operations per side and round: the class forms leave their results to the collector,
// as scripts do, and each class round ends with a collection, as often as a frame would
// collect.
constexpr int kRound = 1024;
// Inputs cycle through this many objects (and their values), as a script's calls meet
// different matrices.
constexpr int kInputs = 16;

Mat4f SomeMatrix(float seed) {
  return Mat4f::FromTransRotScale({seed, 2, 3}, Quatf::FromAngleAxis(seed * 10, Vec3f{1, 2, 3}.Normalized()),
                                  {1.5f, 2, 0.5f});
}

// Two fields of a result, read the same way from a value and from an object, as bits:
// an integer sum of them costs a side little and must match to the bit.
inline uint64_t Bits(float f) { return std::bit_cast<uint32_t>(f); }
template <class M>
uint64_t ProbeMatrix(const M& m) {
  return Bits(m.tx) + Bits(m.jz);
}
template <class Q>
uint64_t ProbeQuat(const Q& q) {
  return Bits(q.x) + Bits(q.w);
}
template <class B>
uint64_t ProbeBox(const B& b) {
  return Bits(b.x0) + Bits(b.y1);
}

std::string Disagree(uint64_t classSum, uint64_t valueSum) {
  if (classSum == valueSum) return {};
  return "the class form's results differ from the value type's (checksums " + std::to_string(classSum) + " and " +
         std::to_string(valueSum) + ")";
}

// Rounds of `calls` calls on each side. Each side's call(i) runs call i and returns its
// probe; the class side collects at the end of its round. Allocations are counted over
// each side's rounds; times and allocations are reported per operation (a call may do
// several).
template <class ClassCall, class ValueCall>
void RunPair(benchmark::State& state, ClassCall classCall, ValueCall valueCall, int calls = kRound,
             int operationsPerCall = 1) {
  long long classAllocations = 0, valueAllocations = 0;
  auto side = [&](auto& call, long long& allocations, bool collect) {
    Timed<uint64_t> t;
    const long long before = bench::g_allocations.load();
    t.seconds = bench::SecondsOf([&] {
      for (int i = 0; i < calls; ++i) t.answer += call(i);
      if (collect) GCCollect();
    });
    allocations += bench::g_allocations.load() - before;
    return t;
  };
  const bench::RoundSeconds t = bench::AgreeingRounds(
      state, [&] { return side(classCall, classAllocations, true); },
      [&] { return side(valueCall, valueAllocations, false); }, Disagree);
  GCCollect();
  const double perIteration = double(calls) * operationsPerCall;
  const double n = double(state.iterations()) * perIteration;
  bench::ReportPair(state, t, "class", "value", perIteration);
  state.counters["allocs/op"] = n > 0 ? double(classAllocations) / n : 0;
  state.counters["value allocs/op"] = n > 0 ? double(valueAllocations) / n : 0;
}

// The same kInputs matrices as values and as objects.
struct Matrices {
  std::vector<Mat4f> values;
  std::vector<Ref<TMat4>> objects;
  explicit Matrices(float firstSeed) {
    for (int n = 0; n < kInputs; ++n) {
      values.push_back(SomeMatrix(firstSeed + float(n)));
      objects.push_back(New<TMat4>(values.back()));
    }
  }
};

// Operation i's two inputs.
int First(int i) { return i % kInputs; }
int Second(int i) { return (i * 5 + 3) % kInputs; }

bool SameMatrix(const Mat4f& a, const Mat4f& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The value form of operation i's product, which both product benchmarks time against.
uint64_t ValueProduct(const Matrices& m, int i) {
  Mat4f r = m.values[size_t(First(i))].Times(m.values[size_t(Second(i))]);
  benchmark::DoNotOptimize(r);
  return ProbeMatrix(r);
}

void MatTimes(benchmark::State& state) {
  Matrices m(1);
  for (int i = 0; i < kInputs; ++i) {
    if (!SameMatrix(m.objects[size_t(First(i))]->Times(m.objects[size_t(Second(i))].get())->Value(),
                    m.values[size_t(First(i))].Times(m.values[size_t(Second(i))])))
      return state.SkipWithError("answers differ: a product differs between the forms");
  }
  RunPair(
      state,
      [&](int i) {
        Ref<TMat4> r = m.objects[size_t(First(i))]->Times(m.objects[size_t(Second(i))].get());
        benchmark::DoNotOptimize(r.get());
        return ProbeMatrix(*r);
      },
      [&](int i) { return ValueProduct(m, i); });
}

// The class method that writes into a result object: no allocation.
void MatTimesIntoResult(benchmark::State& state) {
  Matrices m(1);
  Ref<TMat4> result = New<TMat4>();
  RunPair(
      state,
      [&](int i) {
        m.objects[size_t(First(i))]->Times(m.objects[size_t(Second(i))].get(), result.get());
        benchmark::DoNotOptimize(result->ix);
        return ProbeMatrix(*result);
      },
      [&](int i) { return ValueProduct(m, i); });
}

void MatInverse(benchmark::State& state) {
  Matrices m(1);
  for (int i = 0; i < kInputs; ++i) {
    if (!SameMatrix(m.objects[size_t(i)]->Inverse()->Value(), m.values[size_t(i)].Inverse()))
      return state.SkipWithError("answers differ: an inverse differs between the forms");
  }
  RunPair(
      state,
      [&](int i) {
        Ref<TMat4> r = m.objects[size_t(First(i))]->Inverse();
        benchmark::DoNotOptimize(r.get());
        return ProbeMatrix(*r);
      },
      [&](int i) {
        Mat4f r = m.values[size_t(First(i))].Inverse();
        benchmark::DoNotOptimize(r);
        return ProbeMatrix(r);
      });
}

void QuatSlerp(benchmark::State& state) {
  std::vector<Quatf> values;
  std::vector<Ref<TQuat>> objects;
  for (int n = 0; n < kInputs; ++n) {
    values.push_back(Quatf::FromAngleAxis(20 + 15 * float(n), Vec3f{1, float(n % 3), 0.5f}.Normalized()));
    objects.push_back(New<TQuat>(values.back()));
  }
  const float t = 0.37f;
  for (int i = 0; i < kInputs; ++i) {
    const Quatf a = objects[size_t(First(i))]->Slerp(objects[size_t(Second(i))].get(), t)->Value();
    const Quatf b = values[size_t(First(i))].Slerp(values[size_t(Second(i))], t);
    if (std::memcmp(&a, &b, sizeof a) != 0)
      return state.SkipWithError("answers differ: a slerp differs between the forms");
  }
  RunPair(
      state,
      [&](int i) {
        Ref<TQuat> r = objects[size_t(First(i))]->Slerp(objects[size_t(Second(i))].get(), t);
        benchmark::DoNotOptimize(r.get());
        return ProbeQuat(*r);
      },
      [&](int i) {
        Quatf r = values[size_t(First(i))].Slerp(values[size_t(Second(i))], t);
        benchmark::DoNotOptimize(r);
        return ProbeQuat(r);
      });
}

// A box carried from one entity's space into another's (both matrices given: the
// inverse of `to` is part of the work).
void BoxTForm(benchmark::State& state) {
  std::vector<AABBf> values;
  std::vector<Ref<TAABB>> objects;
  for (int n = 0; n < kInputs; ++n) {
    AABBf box;
    box.x0 = -1 - float(n), box.y0 = -2, box.z0 = -3, box.x1 = 1, box.y1 = 2 + float(n), box.z1 = 3;
    box.Update();
    values.push_back(box);
    objects.push_back(New<TAABB>(box));
  }
  Matrices from(1), to(20);
  for (int i = 0; i < kInputs; ++i) {
    const AABBf a =
        objects[size_t(i)]->TForm(from.objects[size_t(i)].get(), to.objects[size_t(Second(i))].get())->Value();
    const AABBf b = values[size_t(i)].Transformed(&from.values[size_t(i)], &to.values[size_t(Second(i))]);
    if (!(a == b)) return state.SkipWithError("answers differ: a carried box differs between the forms");
  }
  RunPair(
      state,
      [&](int i) {
        Ref<TAABB> r = objects[size_t(First(i))]->TForm(from.objects[size_t(First(i))].get(),
                                                        to.objects[size_t(Second(i))].get());
        benchmark::DoNotOptimize(r.get());
        return ProbeBox(*r);
      },
      [&](int i) {
        AABBf r = values[size_t(First(i))].Transformed(&from.values[size_t(First(i))], &to.values[size_t(Second(i))]);
        benchmark::DoNotOptimize(r);
        return ProbeBox(r);
      });
}

// A camera-like frustum (near 1, far 200, 90° wide, turned and moved) against 100,000
// boxes scattered around it: some inside, many outside, some straddling. One round is
// the whole set; the answer is the number of boxes met.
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

void FrustumBoxes(benchmark::State& state) {
  ConvexSolid valueFrustum = MakeSolidBox(2, 2, 2);
  ShapeFrustum(valueFrustum);
  Ref<TSolid> classFrustum = CreateSolidBox(2, 2, 2);
  ShapeFrustum(*classFrustum);
  const std::vector<AABBf> values = RandomBoxes();
  std::vector<Ref<TAABB>> objects;
  for (const AABBf& b : values) objects.push_back(New<TAABB>(b));
  int hits = 0;
  RunPair(
      state,
      [&](int) {
        int met = 0;
        for (const Ref<TAABB>& b : objects) met += classFrustum->IntersectsAABB(b.get());
        benchmark::DoNotOptimize(met);
        return uint64_t(met);
      },
      [&](int) {
        int met = 0;
        for (const AABBf& b : values) met += valueFrustum.IntersectsAABB(b);
        benchmark::DoNotOptimize(met);
        hits = met;
        return uint64_t(met);
      },
      1, kBoxes);
  state.counters["hit%"] = 100.0 * hits / kBoxes;
}

}  // namespace

BENCHMARK(MatTimes)->UseManualTime();
BENCHMARK(MatTimesIntoResult)->UseManualTime();
BENCHMARK(MatInverse)->UseManualTime();
BENCHMARK(QuatSlerp)->UseManualTime();
BENCHMARK(BoxTForm)->UseManualTime();
BENCHMARK(FrustumBoxes)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
