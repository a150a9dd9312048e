// Terrain hot paths, each against a baseline in the same process, alternating rounds:
// - GetElevation at 10^6 random points of a 1024 terrain against a plain bilinear loop
//   over the same sample array;
// - DetermineVisibleSectors of a ground-level camera (far range 1000) on terrains of
//   1024, 2048 and 4096 samples per side: time per call and allocations (no baseline:
//   the time must not grow with the sector count);
// - LoadHeightmap of a 4096 raw file split into its parts: the read against one plain
//   read of the file, the full upload, the normal pass and the sector bounds.
#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "allocation_count.h"
#include "bench_world_fixture.h"
#include "engine/engine_module.h"
#include "foundation/abstract_file_system.h"
#include "platform/window.h"
#include "terrain/terrain.h"
#include "terrain/terrain_batch.h"
#include "terrain/terrain_commands.h"
#include "tests/scene/scene_test_objects.h"

namespace {

using namespace gh;
using Clock = std::chrono::steady_clock;

double Seconds(const std::function<void()>& work) {
  const auto t0 = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Both sides once per iteration, alternating which goes first; the engine's time is the
// benchmark's, the baseline's and the ratio are counters.
void Alternate(benchmark::State& state, const std::function<void()>& engine, const std::function<void()>& baseline,
               double operationsPerIteration) {
  double e = 0, b = 0;
  bool engineFirst = true;
  for (auto _ : state) {
    double te, tb;
    if (engineFirst) {
      te = Seconds(engine);
      tb = Seconds(baseline);
    } else {
      tb = Seconds(baseline);
      te = Seconds(engine);
    }
    engineFirst = !engineFirst;
    e += te;
    b += tb;
    state.SetIterationTime(te);
  }
  const double n = double(state.iterations()) * operationsPerIteration;
  state.counters["ns/op"] = e * 1e9 / n;
  state.counters["baseline_ns/op"] = b * 1e9 / n;
  state.counters["engine_over_baseline"] = e / b;
}

void RandomHeights(TTerrain& t) {
  std::mt19937 rng(7);
  unsigned short* s = t.Samples();
  for (size_t i = 0, n = size_t(t.resolution) * t.resolution; i < n; ++i) s[i] = static_cast<unsigned short>(rng());
}

void Elevation(benchmark::State& state) {
  bench::BenchWorld w;
  Ref<TTerrain> terrain = CreateTerrain(1024);
  RandomHeights(*terrain);
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> coord(-512, 512);
  std::vector<float> points(2'000'000);
  for (float& p : points) p = coord(rng);
  const unsigned short* samples = terrain->Samples();
  const int R = terrain->resolution;
  const float half = terrain->size / 2, m = terrain->meterspertile, altitude = terrain->scale->y;
  TTerrain& t = *terrain;
  volatile float sink = 0;
  Alternate(
      state,
      [&] {
        float sum = 0;
        for (size_t i = 0; i < points.size(); i += 2) sum += t.GetElevation(points[i], points[i + 1]);
        sink = sum;
      },
      [&] {
        float sum = 0;
        for (size_t i = 0; i < points.size(); i += 2) {
          const float gx = (points[i] + half) / m, gz = (points[i + 1] + half) / m;
          const int x0 = int(gx), z0 = int(gz);
          const int x1 = std::min(x0 + 1, R - 1), z1 = std::min(z0 + 1, R - 1);
          const float fx = gx - float(x0), fz = gz - float(z0);
          const float h00 = samples[size_t(z0) * R + x0], h10 = samples[size_t(z0) * R + x1];
          const float h01 = samples[size_t(z1) * R + x0], h11 = samples[size_t(z1) * R + x1];
          sum += ((h00 * (1 - fx) + h10 * fx) * (1 - fz) + (h01 * (1 - fx) + h11 * fx) * fz) / 65535.0f * altitude;
        }
        sink = sum;
      },
      double(points.size() / 2));
}
BENCHMARK(Elevation)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void VisibleSectors(benchmark::State& state) {
  bench::BenchWorld w;
  const int R = int(state.range(0));
  Ref<TTerrain> terrain = CreateTerrain(R);
  // A camera standing on the ground near one edge, looking across: its box reaches as
  // far as its far range, whatever the terrain's size.
  Ref<test::BoxCamera> camera = New<test::BoxCamera>();
  AABBf box;
  box.x0 = -1000, box.x1 = 1000, box.y0 = -10, box.y1 = 600;
  box.z0 = -float(R) / 2 + 10, box.z1 = box.z0 + 1000;
  box.Update();
  camera->SetPositionf(0, 2, box.z0, 1);
  camera->view = box;
  camera->aabb->Set(box);
  TTerrainBatch& batch = *terrain->terrainbatch;
  terrain->DetermineVisibleSectors(camera.get());  // the queues grow to their size once
  batch.Clear();
  bench::AllocationCount allocations(state);
  for (auto _ : state) {
    terrain->DetermineVisibleSectors(camera.get());
    benchmark::DoNotOptimize(batch.container[0].data());
    batch.Clear();
  }
  state.counters["sectors"] = double(terrain->sectors * terrain->sectors);
  state.counters["queued"] = double(terrain->DetermineVisibleSectors(camera.get())->Queued());
  batch.Clear();
}
BENCHMARK(VisibleSectors)->Arg(1024)->Arg(2048)->Arg(4096)->Unit(benchmark::kMicrosecond);

constexpr int kLargeResolution = 4096;

std::string LargeRawFile() {
  static const std::string path = [] {
    const std::string p = "/tmp/gh_bench_terrain_4096.raw";
    std::vector<unsigned short> s(size_t(kLargeResolution) * kLargeResolution);
    std::mt19937 rng(11);
    for (unsigned short& v : s) v = static_cast<unsigned short>(rng() & 0x3FFF);
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(s.data()), std::streamsize(s.size() * 2));
    return p;
  }();
  return path;
}

void LoadHeightmapParts(benchmark::State& state) {
  bench::BenchWorld w;
  Ref<TTerrain> terrain = CreateTerrain(kLargeResolution);
  const std::string path = LargeRawFile();
  const int64_t bytes = int64_t(kLargeResolution) * kLargeResolution * 2;
  std::vector<char> plain(static_cast<size_t>(bytes));
  double upload = 0, normals = 0, bounds = 0;
  Alternate(
      state, [&] { TTerrain::LoadRaw(path, terrain->Samples(), bytes); },
      [&] {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        benchmark::DoNotOptimize(std::fread(plain.data(), 1, plain.size(), f));
        std::fclose(f);
      },
      1);
  for (int i = 0; i < 3; ++i) {
    upload += Seconds([&] {
      terrain->UpdateHeightmap(-1, -1, 1, 1);
      glFinish();
    });
    normals += Seconds([&] {
      terrain->UpdateNormals(-1, -1, 1, 1);
      glFinish();
    });
    bounds += Seconds([&] { terrain->UpdateSectorAABBs(); });
  }
  state.counters["upload_ms"] = upload / 3 * 1e3;
  state.counters["normals_ms"] = normals / 3 * 1e3;
  state.counters["bounds_ms"] = bounds / 3 * 1e3;
}
BENCHMARK(LoadHeightmapParts)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

}  // namespace

int main(int argc, char** argv) {
  if (Graphics(1360, 768) != 1) {
    std::fprintf(stderr, "bench_terrain: no GL window: %s\n", GraphicsError().c_str());
    return 1;
  }
  InitEngineModule();
  RegisterAbstractPath(GH_SOURCE_DIR "/data/app/Shaders");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
