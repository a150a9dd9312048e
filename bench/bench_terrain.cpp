// Terrain hot paths, each against a baseline in the same process, alternating rounds:
// - GetElevation at 10^6 random points of a 1024 terrain against a plain bilinear loop
//   over the same sample array (both sums must agree), and the loop against itself as
//   a control of the machine's noise;
// - DetermineVisibleSectors of a ground-level camera (far range 1000) on terrains of
//   1024, 2048 and 4096 samples per side: time per call and allocations (no baseline:
//   the time must not grow with the sector count);
// - LoadHeightmap of a 4096 raw file split into its parts: the read against one plain
//   read of the file, the full upload, the normal pass and the sector bounds;
// - a terrain's draw in a camera's pass into the window (64 sectors of a 512 terrain of
//   hills at three levels of detail): the time of issuing the calls, the GPU's earlier
//   work finished before it, against raw GL issuing the same program, uniforms, texture
//   bindings, instance matrices and instanced draws; both must leave the same picture.
#include <GL/glew.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "allocation_count.h"
#include "alternating_rounds.h"
#include "assets/shader.h"
#include "assets/shader_commands.h"
#include "assets/surface.h"
#include "assets/texture.h"
#include "bench_world_fixture.h"
#include "checksum.h"
#include "engine/engine_module.h"
#include "foundation/abstract_file_system.h"
#include "frame_checksum.h"
#include "gl_bench_main.h"
#include "platform/window.h"
#include "render/buffer_commands.h"
#include "render/camera.h"
#include "render/camera_commands.h"
#include "terrain/patch_surfaces.h"
#include "terrain/sector.h"
#include "terrain/terrain.h"
#include "terrain/terrain_batch.h"
#include "terrain/terrain_commands.h"
#include "terrain/terrain_layer.h"
#include "terrain/terrain_shaders.h"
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
  const auto [e, b] = bench::AlternatingRounds(
      state, [&] { return Seconds(engine); }, [&] { return Seconds(baseline); });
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

// 10^6 random points inside a 1024 terrain of random heights, and the plain loop over
// its samples with the same arithmetic as the engine's (one multiply to metres), so that
// both give the same sum: what differs is the engine's test for points outside.
struct ElevationCase {
  bench::BenchWorld w;
  Ref<TTerrain> terrain = CreateTerrain(1024);
  std::vector<float> points = std::vector<float>(2'000'000);

  ElevationCase() {
    RandomHeights(*terrain);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> coord(-512, 512);
    for (float& p : points) p = coord(rng);
  }
  float Engine() const {
    TTerrain& t = *terrain;
    float sum = 0;
    for (size_t i = 0; i < points.size(); i += 2) sum += t.GetElevation(points[i], points[i + 1]);
    return sum;
  }
  float Plain() const {
    const unsigned short* samples = terrain->Samples();
    const int R = terrain->resolution;
    const float half = terrain->size / 2, m = terrain->meterspertile, metres = terrain->scale->y * (1.0f / 65535.0f);
    float sum = 0;
    for (size_t i = 0; i < points.size(); i += 2) {
      const float gx = (points[i] + half) / m, gz = (points[i + 1] + half) / m;
      const int x0 = int(gx), z0 = int(gz);
      const int x1 = std::min(x0 + 1, R - 1), z1 = std::min(z0 + 1, R - 1);
      const float fx = gx - float(x0), fz = gz - float(z0);
      const float h00 = samples[size_t(z0) * R + x0], h10 = samples[size_t(z0) * R + x1];
      const float h01 = samples[size_t(z1) * R + x0], h11 = samples[size_t(z1) * R + x1];
      sum += ((h00 * (1 - fx) + h10 * fx) * (1 - fz) + (h01 * (1 - fx) + h11 * fx) * fz) * metres;
    }
    return sum;
  }
};

void Elevation(benchmark::State& state) {
  const ElevationCase c;
  float engineSum = 0, plainSum = 0;
  Alternate(
      state, [&] { engineSum = c.Engine(); }, [&] { plainSum = c.Plain(); }, double(c.points.size() / 2));
  if (engineSum != plainSum) state.SkipWithError("answers differ: the engine and the plain loop disagree");
}
BENCHMARK(Elevation)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(5);

// The plain loop against itself: how far the ratio strays on this machine at this load.
void ElevationControl(benchmark::State& state) {
  const ElevationCase c;
  float a = 0, b = 0;
  Alternate(
      state, [&] { a = c.Plain(); }, [&] { b = c.Plain(); }, double(c.points.size() / 2));
  benchmark::DoNotOptimize(a + b);
}
BENCHMARK(ElevationControl)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(5);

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
    // Written aside and renamed over the shared name: another run reading the file
    // meanwhile sees the whole of it, never a file cut short by this one's rewrite.
    const std::string part = p + "." + std::to_string(getpid()) + ".part";
    std::ofstream(part, std::ios::binary)
        .write(reinterpret_cast<const char*>(s.data()), std::streamsize(s.size() * 2));
    std::rename(part.c_str(), p.c_str());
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
  // Each side reads into zeroed memory, and both must hold the file's bytes after.
  auto read = [&](void* into, const std::function<void()>& load) {
    std::memset(into, 0, size_t(bytes));
    bench::Timed<uint64_t> r;
    r.seconds = Seconds(load);
    bench::Checksum sum;
    sum.AddBytes(into, size_t(bytes));
    r.answer = sum.Value();
    return r;
  };
  const bench::RoundSeconds t = bench::AgreeingRounds(
      state, [&] { return read(terrain->Samples(), [&] { TTerrain::LoadRaw(path, terrain->Samples(), bytes); }); },
      [&] {
        return read(plain.data(), [&] {
          std::FILE* f = std::fopen(path.c_str(), "rb");
          benchmark::DoNotOptimize(std::fread(plain.data(), 1, plain.size(), f));
          std::fclose(f);
        });
      },
      [](uint64_t e, uint64_t b) -> std::string {
        if (e == b) return {};
        return "the heightmap loaded holds other bytes than the file read plainly";
      });
  if (state.iterations() > 0) {
    state.counters["ns/op"] = t.engine * 1e9 / double(state.iterations());
    state.counters["baseline_ns/op"] = t.baseline * 1e9 / double(state.iterations());
    state.counters["engine_over_baseline"] = t.engine / t.baseline;
  }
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
BENCHMARK(LoadHeightmapParts)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);

// A terrain as a script shows it: 512 samples of rolling hills (up to about 80 m) whose
// ground (layer 0) is painted in patches with a second layer, seen by a default camera
// (perspective, default level-of-detail distance) from 250 m above a point outside its
// near edge, looking across it, into the window. All 64 sectors are in view, at levels 2
// to 4 (three instanced draws), with sky above the far edge.
struct TerrainDrawScene {
  static constexpr int kResolution = 512, kWidth = 1360, kHeight = 768;
  static constexpr float kGround[4] = {0.30f, 0.50f, 0.20f, 1}, kPainted[4] = {0.60f, 0.50f, 0.35f, 1};
  static constexpr float kSky[4] = {0.50f, 0.70f, 0.90f, 1};

  bench::BenchWorld w;
  Ref<TTerrain> terrain = CreateTerrain(kResolution);
  Ref<TCamera> camera = CreateCamera(nullptr);

  TerrainDrawScene() {
    TTerrain& t = *terrain;
    std::vector<unsigned short> heights(size_t(kResolution) * kResolution);
    std::vector<unsigned char> alpha(heights.size() * 4, 0);
    for (int y = 0; y < kResolution; ++y) {
      for (int x = 0; x < kResolution; ++x) {
        const double h = 0.08 + 0.05 * std::sin(x * 0.031) * std::cos(y * 0.027) +
                         0.03 * std::sin((x + 2 * y) * 0.013);
        heights[size_t(y) * kResolution + x] = static_cast<unsigned short>(h * 65535);
        // Red weighs layer 1; texel (column c, row r) weighs sample (r, c).
        const double paint = 0.5 + 0.5 * std::sin(x * 0.05) * std::cos(y * 0.04);
        alpha[(size_t(x) * kResolution + y) * 4] = static_cast<unsigned char>(paint * 255);
      }
    }
    t.SetHeightData(heights.data());
    t.SetAlphaData(alpha.data());
    t.layer[0]->color->Set(Vec4f{kGround[0], kGround[1], kGround[2], kGround[3]});
    t.layer[1]->color->Set(Vec4f{kPainted[0], kPainted[1], kPainted[2], kPainted[3]});
    TVec4 sky(Vec4f{kSky[0], kSky[1], kSky[2], kSky[3]});
    CameraClearColor(camera.get(), &sky);
    camera->SetPositionf(0, 250, -450, 1);
    camera->SetRotationf(30, 0, 0, 1);
    // One frame as a script draws it: the world's render sets what its camera passes draw.
    SetBuffer(BackBuffer());
    w.world->Render(0);
  }

  // The camera's pass up to its draws, as the world's render runs it: the window cleared
  // to the sky, the camera's projection and view loaded, the terrain's sectors queued.
  void BeginPass() {
    SetBuffer(BackBuffer());
    camera->DrawBegin();
  }
  // The rest of the pass, and the picture left in the window.
  uint64_t EndPass() {
    camera->DrawEnd();
    return bench::FrameChecksum(kWidth, kHeight);
  }
};

// The same draw in raw GL: the engine's variant program and patch buffers, the uniforms,
// maps and instance matrices of the scene's terrain, one instanced draw per level.
class RawTerrainDraw {
public:
  using Queues = std::array<std::vector<TSector*>, TTerrainBatch::kContainers>;

  explicit RawTerrainDraw(TTerrain& t)
      : terrain_(t), program_(GLuint(GetTerrainShader(TerrainFlags(t, 0))->reference->program)) {
    auto at = [&](const char* name) { return glGetUniformLocation(program_, name); };
    uScale_ = at("terrainscale"), uSize_ = at("terrainsize"), uAltitude_ = at("terrainaltitude");
    uLayerScale_ = at("layerscale"), uRotation_ = at("layerrotation"), uConstraints_ = at("layerconstraints");
    uColour_ = at("layercolor"), uBlend_ = at("layerblend"), uSpecular_ = at("specular"), uGloss_ = at("gloss");
    uMatrices_ = at("instancematrix");
    // Layers 1 to 4 on every slope and height; layers 2 to 4 white and unpainted.
    for (int n = 0; n < 4; ++n) {
      const float row[4] = {-10, 100, -10, kAltitude + 10};
      std::copy(row, row + 4, constraints_ + 4 * n);
    }
    for (int n = 0; n < 5; ++n)
      for (int k = 0; k < 4; ++k)
        colours_[4 * n + k] = n == 0 ? TerrainDrawScene::kGround[k] : n == 1 ? TerrainDrawScene::kPainted[k] : 1;
  }

  void Draw(const Queues& queued) {
    glUseProgram(program_);
    const float scale[3] = {1, kAltitude, 1};
    glUniform3fv(uScale_, 1, scale);
    glUniform1f(uSize_, TerrainDrawScene::kResolution);
    glUniform1f(uAltitude_, kAltitude);
    glUniform1fv(uLayerScale_, 5, kOnes);
    glUniform2fv(uRotation_, 5, kUnturned);
    glUniform4fv(uConstraints_, 5, constraints_);
    glUniform4fv(uColour_, 5, colours_);
    glUniform1fv(uBlend_, 5, kOnes);
    glUniform1f(uSpecular_, 1);
    glUniform1f(uGloss_, 0.5f);
    TTexture* const maps[3] = {terrain_.alphatexture.get(), terrain_.normaltexture.get(), terrain_.heightmap.get()};
    for (int unit = 13; unit <= 15; ++unit) {
      glActiveTexture(GLenum(GL_TEXTURE0 + unit));
      glBindTexture(GL_TEXTURE_2D, GLuint(maps[unit - 13]->Index()));
    }
    // The vertices read whole heightmap texels (the same sampling work as the engine's),
    // and the map is linear again for its other readers afterwards.
    SetHeightmapFilter(GL_NEAREST);
    glActiveTexture(GL_TEXTURE0);
    const auto& patches = TerrainPatchSurfaces();
    for (int level = 0; level < 5; ++level) {
      const std::vector<TSector*>& q = queued[size_t(level)];
      if (q.empty()) continue;
      TSurface& patch = *patches[size_t(level)];
      matrices_.clear();
      for (TSector* sec : q) {
        const float m[16] = {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, sec->offset.x, 0, sec->offset.z, 1};
        matrices_.insert(matrices_.end(), m, m + 16);
      }
      glBindBuffer(GL_ARRAY_BUFFER, GLuint(patch.vertexarray->buffer));
      glVertexPointer(3, GL_FLOAT, 0, nullptr);
      glEnableClientState(GL_VERTEX_ARRAY);
      glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, GLuint(patch.indicearray->buffer));
      const int n = int(q.size());
      for (int first = 0; first < n; first += MaxBatchSize) {
        const int count = std::min(MaxBatchSize, n - first);
        glUniformMatrix4fv(uMatrices_, count, GL_FALSE, matrices_.data() + size_t(first) * 16);
        glDrawElementsInstancedARB(GL_TRIANGLES, GLsizei(patch.indicearray->Count()), GL_UNSIGNED_SHORT, nullptr,
                                   count);
      }
      glDisableClientState(GL_VERTEX_ARRAY);
      glBindBuffer(GL_ARRAY_BUFFER, 0);
      glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    glActiveTexture(GL_TEXTURE15);
    SetHeightmapFilter(GL_LINEAR);
    glActiveTexture(GL_TEXTURE0);
    // The program stays bound, as the engine's stays current after its draw.
  }

private:
  static void SetHeightmapFilter(GLint filter) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  }

  static constexpr float kAltitude = 500;  // the terrain's default
  static constexpr float kOnes[5] = {1, 1, 1, 1, 1};
  static constexpr float kUnturned[10] = {1, 0, 1, 0, 1, 0, 1, 0, 1, 0};  // cos, sin
  TTerrain& terrain_;
  GLuint program_;
  GLint uScale_, uSize_, uAltitude_, uLayerScale_, uRotation_, uConstraints_, uColour_, uBlend_, uSpecular_, uGloss_,
      uMatrices_;
  float constraints_[20] = {}, colours_[20] = {};
  std::vector<float> matrices_;
};

void TerrainDraw(benchmark::State& state) {
  TerrainDrawScene scene;
  TTerrainBatch& batch = *scene.terrain->terrainbatch;
  // The pass without the terrain's draw: the sky alone, and the sectors it queues.
  scene.BeginPass();
  const RawTerrainDraw::Queues queued = batch.container;
  batch.Clear();
  const uint64_t skyOnly = scene.EndPass();
  RawTerrainDraw raw(*scene.terrain);
  // Each side in a pass of its own: the pass (untimed) clears the window and queues the
  // sectors, the side's calls are timed with the GPU's earlier work finished, and the
  // picture, once the GPU has drawn it, is the side's answer.
  auto round = [&](bool engineSide) {
    scene.BeginPass();
    if (!engineSide) batch.Clear();  // the raw side draws the sectors queued above
    glFinish();
    bench::Timed<uint64_t> r;
    r.seconds = Seconds([&] { engineSide ? void(batch.Draw(scene.camera.get(), 0)) : raw.Draw(queued); });
    glFinish();
    batch.Clear();
    r.answer = scene.EndPass();
    return r;
  };
  round(true), round(false);  // the driver builds its state for the draw on first use
  const bench::RoundSeconds s = bench::AgreeingRounds(
      state, [&] { return round(true); }, [&] { return round(false); },
      [skyOnly](uint64_t e, uint64_t b) -> std::string {
        if (e == skyOnly) return "the engine's terrain left nothing in the window";
        if (e == b) return {};
        return "the engine's terrain and raw GL's left other pictures in the window (checksums " + std::to_string(e) +
               " and " + std::to_string(b) + ")";
      });
  bench::ReportPair(state, s, "engine", "raw", 1, bench::kMicroseconds);
  int sectors = 0, draws = 0;
  double triangles = 0;
  for (size_t level = 0; level < size_t(kPatchLevels); ++level) {
    const size_t n = queued[level].size();
    sectors += int(n), draws += n ? 1 : 0;
    triangles += double(n) * TerrainPatchSurfaces()[level]->indicearray->Count() / 3;
  }
  state.counters["sectors"] = sectors;
  state.counters["draws"] = draws;
  state.counters["triangles"] = triangles;
}
BENCHMARK(TerrainDraw)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(300);

}  // namespace

int main(int argc, char** argv) { return bench::RunGLBenchmarks(argc, argv, "bench_terrain", 1360, 768); }
