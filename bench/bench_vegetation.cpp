// Vegetation hot paths, each against a raw baseline in the same process, alternating
// rounds whose answers must agree:
// - culling: a 4096 terrain with 1,000,000 instances in 2 layers of 2 levels, seen by a
//   ground-level and a top-down camera: the tree's walk into the layers' batches against
//   a brute-force loop over packed centres (distance, sphere against the frustum planes,
//   the matrix copied into its level's buffer); time per instance held, allocations per
//   frame after the first, and the bytes per instance with the tree's own overhead;
// - loading 100,000 ".dat" instances from a scene's terrain block, without and with
//   collision proxies, against reading the same bytes into matrices;
// - billboard atlases per model: rendering and saving, against encoding the two atlases
//   alone.
#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "allocation_count.h"
#include "alternating_rounds.h"
#include "assets/dds_writer.h"
#include "bench_world_fixture.h"
#include "checksum.h"
#include "engine/engine_module.h"
#include "foundation/abstract_file_system.h"
#include "foundation/log.h"
#include "gl_bench_main.h"
#include "physics/world_creation.h"
#include "platform/pixmap.h"
#include "platform/window.h"
#include "scene/scene_terrain.h"
#include "scene/scene_text.h"
#include "terrain/billboard.h"
#include "terrain/quadtree.h"
#include "terrain/quadtree_node.h"
#include "terrain/terrain.h"
#include "terrain/terrain_commands.h"
#include "terrain/vegetation.h"
#include "tests/scene/scene_test_objects.h"
#include "tools/gmf_writer.h"
#include "tools/scene_file_writer.h"

namespace {

using namespace gh;
using Clock = std::chrono::steady_clock;

double Seconds(const std::function<void()>& work) {
  const auto t0 = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// A side's round: its time and its answer (what it drew or read, as one number).
using Round = bench::Timed<uint64_t>;

// Both sides once per iteration, alternating which goes first; both sides' answers must
// agree after every round. The engine's time is the benchmark's, the baseline's and the
// ratio are counters.
void Alternate(benchmark::State& state, const std::function<Round()>& engine, const std::function<Round()>& baseline,
               double operationsPerIteration) {
  const bench::RoundSeconds t = bench::AgreeingRounds(state, engine, baseline, [](uint64_t e, uint64_t b) {
    if (e == b) return std::string();
    return "the engine's answer differs from the baseline's (" + std::to_string(e) + " and " + std::to_string(b) +
           ")";
  });
  const double n = double(state.iterations()) * operationsPerIteration;
  if (n <= 0) return;
  state.counters["ns/op"] = t.engine * 1e9 / n;
  state.counters["baseline_ns/op"] = t.baseline * 1e9 / n;
  state.counters["engine_over_baseline"] = t.engine / t.baseline;
}

const std::filesystem::path kFolder = std::filesystem::temp_directory_path() / "gh_bench_vegetation";

// ---- Culling -------------------------------------------------------------------------------

constexpr int kInstances = 1'000'000;
constexpr int kLayers = 2;
const float kViewRange[kLayers] = {150, 300}, kLodDistance[kLayers] = {50, 100};

// A model box without surfaces: the walk needs only the box and the level count.
void GiveLayer(TVegetationLayer& l, int index) {
  l.aabb = AABBf{};
  l.aabb.x0 = l.aabb.z0 = -1, l.aabb.x1 = l.aabb.z1 = 1, l.aabb.y1 = 6;
  l.aabb.Update();
  l.vegetationobject = {New<TVegetationObject>(), New<TVegetationObject>()};
  l.lodcount = 2;
  l.viewrange = kViewRange[index];
  l.lodDistance = kLodDistance[index];
}

struct Forest {
  Ref<TWorld> world;
  Ref<TTerrain> terrain;
  // The baseline's copy: per instance its centre, radius and layer, and its matrix.
  std::vector<float> packed;  // x, y, z, r
  std::vector<int> layer;
  std::vector<float> matrices;
};

Forest& TheForest() {
  static Forest* forest = [] {
    auto* f = new Forest;
    f->world = CreateWorld();
    f->terrain = CreateTerrain(4096);  // the tree: 64 x 64 leaves of 128
    TQuadTree& tree = *f->terrain->quadtree;
    for (int L = 0; L < kLayers; ++L) GiveLayer(*tree.layer[size_t(L)], L);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> coord(-2048, 2048), turn(0, 360);
    f->packed.reserve(size_t(kInstances) * 4);
    f->matrices.reserve(size_t(kInstances) * 16);
    VegetationBulkLoading = 1;
    for (int i = 0; i < kInstances; ++i) {
      Mat4f m = Mat4f::FromYawPitchRoll(turn(rng), 0, 0);
      m.tx = coord(rng), m.tz = coord(rng);
      const int L = i % kLayers;
      tree.AddInstance(m, L, 0);
      f->packed.insert(f->packed.end(), {m.tx, 3, m.tz, std::sqrt(11.0f)});
      f->layer.push_back(L);
      f->matrices.insert(f->matrices.end(), m.data(), m.data() + 16);
    }
    VegetationBulkLoading = 0;
    tree.root->ClipInstances();
    return f;
  }();
  return *forest;
}

// Bytes held per instance: the leaves' arrays and their storage records, the leaves and
// the inner nodes.
void MemoryCounters(benchmark::State& state, TQuadTree& tree) {
  struct Sum {
    double arrays = 0, overhead = 0;
  } sum;
  tree.root->ForEachLeafDo(
      [](TQuadTreeLeaf* leaf, void* s) {
        Sum& total = *static_cast<Sum*>(s);
        total.overhead += sizeof(TQuadTreeLeaf);
        for (int L = 0; L < TQuadTree::kLayers; ++L)
          if (const LeafLayerInstances* i = leaf->Instances(L)) {
            total.overhead += sizeof(LeafLayerInstances);
            total.arrays += double(i->instancematrix.capacity() + i->instancecenter.capacity() +
                                   i->instanceradius.capacity()) *
                                sizeof(float) +
                            double(i->instanceproxy.capacity()) * sizeof(void*);
          }
        return 1;
      },
      &sum);
  sum.overhead += double(tree.levels) * sizeof(TQuadTreeNode);
  const double n = tree.CountInstances(-1);
  state.counters["bytes/instance"] = sum.arrays / n;
  state.counters["tree_overhead_bytes/instance"] = sum.overhead / n;
  state.counters["proxy_bytes/instance_when_colliding"] = sizeof(void*);
}

// What a cull drew: per layer and level, how many instances and which (a sum of the bits
// of their positions, whatever the order).
struct Drawn {
  int count[kLayers][2] = {};
  uint64_t where[kLayers][2] = {};
  void Add(int layer, int level, const float* matrix) {
    ++count[layer][level];
    for (int k = 12; k < 15; ++k) where[layer][level] += std::bit_cast<uint32_t>(matrix[k]);
  }
  int Total() const { return count[0][0] + count[0][1] + count[1][0] + count[1][1]; }
  uint64_t Answer() const {
    bench::Checksum sum;
    sum.AddBytes(count, sizeof count);
    sum.AddBytes(where, sizeof where);
    return sum.Value();
  }
};

void Cull(benchmark::State& state, test::BoxCamera& camera, const Vec3f& eye) {
  Forest& f = TheForest();
  currentworld = f.world;
  TQuadTree& tree = *f.terrain->quadtree;
  // What the batches hold (read before they are cleared, outside the timing).
  auto batched = [&] {
    Drawn d;
    for (int L = 0; L < kLayers; ++L) {
      const auto& batches = tree.layer[size_t(L)]->batch;
      for (size_t level = 0; level < batches.size() && level < 2; ++level)
        if (const Ref<TBatch>& b = batches[level])
          for (int i = 0; i < b->instance_count; ++i) d.Add(L, int(level), &b->instanceMatrix[size_t(i) * 16]);
    }
    return d;
  };
  auto clear = [&] {
    for (const Ref<TVegetationLayer>& l : tree.layer)
      for (const Ref<TBatch>& b : l->batch)
        if (b) b->Clear();
  };
  // The baseline's buffers per layer and level, grown once like the batches.
  std::vector<float> out[kLayers][2];
  CullCamera::SphereCullShape shape;
  camera.DescribeSphereCull(shape);
  auto baseline = [&] {
    for (auto& layer : out)
      for (auto& level : layer) level.clear();
    const float* p = f.packed.data();
    for (int i = 0; i < kInstances; ++i, p += 4) {
      const int L = f.layer[size_t(i)];
      const float dx = p[0] - eye.x, dy = p[1] - eye.y, dz = p[2] - eye.z;
      const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
      if (d > kViewRange[L]) continue;
      bool culled = false;
      for (int k = 0; k < shape.planeCount && !culled; ++k)
        culled = shape.planes[k].Distance({p[0], p[1], p[2]}) > p[3];
      if (culled) continue;
      std::vector<float>& level = out[L][d >= kLodDistance[L] ? 1 : 0];
      const float* m = f.matrices.data() + 16 * size_t(i);
      level.insert(level.end(), m, m + 16);
    }
  };
  auto baselineDrawn = [&] {
    Drawn d;
    for (int L = 0; L < kLayers; ++L)
      for (int level = 0; level < 2; ++level)
        for (size_t i = 0; i + 16 <= out[L][level].size(); i += 16) d.Add(L, level, &out[L][level][i]);
    return d;
  };
  tree.Draw(&camera);  // the batches grow to their size once
  const int drawn = batched().Total();
  clear();
  baseline();
  long long allocations = 0;
  Alternate(
      state,
      [&] {
        Round r;
        const long long before = bench::g_allocations.load();
        r.seconds = Seconds([&] { tree.Draw(&camera); });
        r.answer = batched().Answer();
        r.seconds += Seconds(clear);
        allocations += bench::g_allocations.load() - before;
        return r;
      },
      [&] {
        Round r;
        r.seconds = Seconds(baseline);
        r.answer = baselineDrawn().Answer();
        return r;
      },
      kInstances);
  state.counters["allocs/frame"] = double(allocations) / double(state.iterations());
  state.counters["drawn"] = drawn;
  state.counters["baseline_drawn"] = baselineDrawn().Total();
  MemoryCounters(state, tree);
}

void CullGroundLevel(benchmark::State& state) {
  currentworld = TheForest().world;
  Ref<test::FrustumCamera> camera = New<test::FrustumCamera>();
  const Vec3f eye{0, 2, -1500};
  camera->Aim(eye, 180, 1000);  // along +z, far range 1000
  Cull(state, *camera, eye);
}
BENCHMARK(CullGroundLevel)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

void CullTopDown(benchmark::State& state) {
  currentworld = TheForest().world;
  Ref<test::BoxCamera> camera = New<test::BoxCamera>();
  const Vec3f eye{300, 100, 300};
  camera->SetPositionf(eye.x, eye.y, eye.z, 1);
  AABBf view;
  view.x0 = eye.x - 200, view.x1 = eye.x + 200, view.z0 = eye.z - 200, view.z1 = eye.z + 200;
  view.y0 = -10, view.y1 = eye.y + 10;
  view.Update();
  camera->view = view;
  Cull(state, *camera, eye);
}
BENCHMARK(CullTopDown)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

// ---- Loading a scene's instances ------------------------------------------------------------------

constexpr int kLoaded = 100'000;

std::string WriteScene(bool vegetation, int collisiontype) {
  tools::SceneFileWriter w;
  w.Open("terrain").Key("resolution", "1024");
  if (vegetation)
    w.Key("vegetationmodel0", "benchtree.gmf")
        .Key("vegetationviewrange0", "200")
        .Key("vegetationcollisiontype0", std::to_string(collisiontype));
  w.Close();
  const std::string name = vegetation ? "grove" + std::to_string(collisiontype) : "bare";
  std::ofstream(kFolder / (name + ".vxs")) << w.Bytes();
  return (kFolder / (name + ".vxs")).string();
}

void LoadInstances(benchmark::State& state) {
  const int collisiontype = int(state.range(0));
  bench::BenchWorld w;
  std::filesystem::create_directories(kFolder);
  std::ofstream(kFolder / "benchtree.gmf", std::ios::binary) << tools::GMFBoxModel(1, 4, 1, {0, 255, 0, 255}).Write();
  std::mt19937 rng(9);
  std::uniform_real_distribution<float> coord(-500, 500);
  std::string records;
  for (int i = 0; i < kLoaded; ++i) records += tools::VegetationRecordAt(coord(rng), 0, coord(rng));
  const std::string name = "grove" + std::to_string(collisiontype);
  std::ofstream(kFolder / (name + "_vegetation0.dat"), std::ios::binary) << records;
  RegisterAbstractPath(kFolder.string());
  const std::string withVegetation = WriteScene(true, collisiontype), without = WriteScene(false, 0);
  const std::string dat = (kFolder / (name + "_vegetation0.dat")).string();
  auto load = [](const std::string& scene) {
    SceneBlock block;
    std::ifstream in(scene);
    block.cls = "terrain";
    for (std::string line; std::getline(in, line);)
      if (const size_t eq = line.find('='); eq != std::string::npos)
        block.keys.emplace_back(line.substr(0, eq), line.substr(eq + 1));
    LoadSceneTerrain(block, nullptr, scene);
    std::vector<Ref<TTerrain>> made;
    int instances = 0;
    for (Object* o : *currentworld->terrains) {
      made.emplace_back(static_cast<TTerrain*>(o));
      if (made.back()->quadtree) instances += made.back()->quadtree->CountInstances(-1);
    }
    for (const Ref<TTerrain>& t : made) t->Free();
    GCCollect();
    return instances;
  };
  std::vector<float> matrices(size_t(kLoaded) * 16);
  // Both sides must have every instance: the engine's trees hold them all, the baseline
  // read every record.
  Alternate(
      state,
      [&] {
        Round r;
        r.seconds = Seconds([&] { r.answer = uint64_t(load(withVegetation)); });
        return r;
      },
      [&] {
        Round r;
        r.seconds = Seconds([&] {
          std::FILE* f = std::fopen(dat.c_str(), "rb");
          r.answer = std::fread(matrices.data(), 64, size_t(kLoaded), f);
          std::fclose(f);
        });
        return r;
      },
      kLoaded);
  // The block's terrain without vegetation, taken off the load above.
  const double bare = Seconds([&] {
                        for (int i = 0; i < 3; ++i) load(without);
                      }) /
                      3;
  const double vegetation = double(state.counters["ns/op"]) - bare * 1e9 / kLoaded;
  state.counters["bare_terrain_ms"] = bare * 1e3;
  state.counters["vegetation_ns/instance"] = vegetation;
  state.counters["vegetation_over_baseline"] = vegetation / double(state.counters["baseline_ns/op"]);
}
BENCHMARK(LoadInstances)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

// ---- Atlases ---------------------------------------------------------------------------------

void AtlasPerModel(benchmark::State& state) {
  bench::BenchWorld w;
  std::filesystem::create_directories(kFolder);
  std::ofstream(kFolder / "atlastree.gmf", std::ios::binary)
      << tools::GMFBoxModel(1, 4, 4, {0, 160, 40, 255}).Write();
  RegisterAbstractPath(kFolder.string());
  Ref<TTerrain> terrain = CreateTerrain(128);
  TQuadTree& tree = *terrain->quadtree;
  SetVegetationModel(terrain.get(), "abstract::atlastree.gmf", 0);
  TVegetationLayer& l = *tree.layer[0];
  Ref<TPixmap> colour, normal;
  // The files the engine saved must hold the bytes the baseline encodes.
  auto saved = [&] {
    bench::Checksum sum;
    for (bool n : {false, true}) {
      std::ifstream in(BillboardAtlasPath(l.path, 0, n), std::ios::binary);
      const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      sum.AddBytes(bytes.data(), bytes.size());
    }
    return sum.Value();
  };
  Alternate(
      state,
      [&] {
        Round r;
        r.seconds = Seconds([&] {
          for (bool n : {false, true}) std::filesystem::remove(BillboardAtlasPath(l.path, 0, n));
          l.billboardtexture = {};
          AcquireBillboardAtlases(&tree, l);
          glFinish();
          colour = l.billboardtexture[0]->GetPixels(0, 0);
          normal = l.billboardtexture[1]->GetPixels(0, 0);
        });
        r.answer = saved();
        return r;
      },
      [&] {
        Round r;
        std::string encoded[2];
        r.seconds = Seconds([&] {
          encoded[0] = EncodeDDS(colour.get(), 5, 15);
          encoded[1] = EncodeDDS(normal.get(), 5, 13);
        });
        bench::Checksum sum;
        for (const auto& e : encoded) sum.AddBytes(e.data(), e.size());
        r.answer = sum.Value();
        return r;
      },
      1);
}
BENCHMARK(AtlasPerModel)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

}  // namespace

int main(int argc, char** argv) {
  const int result = bench::RunGLBenchmarks(argc, argv, "bench_vegetation", 1360, 768, [] { SetLogMode(0); });
  std::error_code ignored;
  std::filesystem::remove_all(kFolder, ignored);
  return result;
}
