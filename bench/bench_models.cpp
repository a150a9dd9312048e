// Model files, skinning and model instances against plain code doing the same work, in
// alternating rounds of one run (each round runs both sides, which goes first takes
// turns, and the answers are compared outside the time; a disagreement is an error):
// - LoadMesh of a generated 45 MB GMF file as a script calls it (the surfaces finished:
//   bounds, collision trees, upload, and the copy the script is given) from a warm page
//   cache, against one bulk read of the file into memory already touched; and the same
//   load in its phases;
// - the collision trees of that model against Bullet building the same BVHs (the same
//   ray hits), and its upload against raw glBufferData of the same arrays (the same
//   buffer contents), and rays through those trees against rays through Bullet's own;
// - posing 50 skinned meshes of 60 bones (Animate with the subtree and the skinning
//   matrices) against a plain loop of the same lerps, slerps and matrix products (every
//   actor's skinning matrices compared), with heap allocations per frame;
// - LoadModel of a cached three-level model against copying its three level trees and
//   making its body by hand (the last level under the body and shown, the others
//   hidden), every instance's body, levels and trees compared.
#include <GL/glew.h>
#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "allocation_count.h"
#include "alternating_rounds.h"
#include "assets/gmf_mesh.h"
#include "assets/mesh.h"
#include "assets/mesh_loading.h"
#include "assets/mesh_reference.h"
#include "assets/model.h"
#include "assets/model_reference.h"
#include "bench_world_fixture.h"
#include "bullet_answers.h"
#include "checksum.h"
#include "engine/engine_module.h"
#include "foundation/abstract_file_system.h"
#include "foundation/engine_globals.h"
#include "fresh_program.h"
#include "load_faults.h"
#include "model_first_load.h"
#include "platform/window.h"
#include "platform/worker_threads.h"
#include "scene/world.h"
#include "script/lua_state.h"
#include "tools/file_output.h"
#include "tools/gmf_writer.h"

namespace {

using namespace gh;
using namespace gh::tools;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

struct Pair {
  double engine = 0, raw = 0;
  void Report(benchmark::State& state, double perUnit, const char* unit, double scale) {
    const double n = double(state.iterations()) * perUnit;
    state.counters[std::string("engine ") + unit] = engine / n * scale;
    state.counters[std::string("raw ") + unit] = raw / n * scale;
    state.counters["ratio"] = raw > 0 ? engine / raw : 0;
  }
};

using bench::BenchWorld;

std::string Folder() {
  static const std::string folder = [] {
    // One folder per process: several runs at once (the tests of other worktrees) must
    // neither rewrite nor remove one another's files.
    const auto path = std::filesystem::temp_directory_path() / ("gh-bench-models-" + std::to_string(getpid()));
    std::filesystem::create_directories(path);
    return path.string();
  }();
  return folder;
}

// ---- A 45 MB model, loaded as a script loads it ---------------------------------------

constexpr int kSide = 255, kSurfaces = 16;  // 65,025 vertices and 129,032 triangles a surface

// Surface i: a rolling height field on a kSide x kSide grid with its normals and
// texture coordinates, 16-bit indices.
struct RollingSurface {
  std::vector<float> positions, normals, uvs;
  std::vector<uint32_t> indices;
  AABBf box;

  explicit RollingSurface(int index) {
    auto height = [index](float x, float z) {
      return 4.0f * std::sin(x * 0.11f + float(index)) * std::cos(z * 0.07f);
    };
    for (int z = 0; z < kSide; ++z)
      for (int x = 0; x < kSide; ++x) {
        const float fx = float(x), fz = float(z), y = height(fx, fz);
        const Vec3f n =
            Vec3f{height(fx - 1, fz) - height(fx + 1, fz), 2, height(fx, fz - 1) - height(fx, fz + 1)}.Normalized();
        positions.insert(positions.end(), {fx, y, fz});
        normals.insert(normals.end(), {n.x, n.y, n.z});
        uvs.insert(uvs.end(), {fx / (kSide - 1), fz / (kSide - 1)});
      }
    for (int z = 0; z + 1 < kSide; ++z)
      for (int x = 0; x + 1 < kSide; ++x) {
        const uint32_t a = uint32_t(z * kSide + x), b = a + 1, c = a + uint32_t(kSide), d = c + 1;
        indices.insert(indices.end(), {a, c, d, a, d, b});
      }
    box = AABBf::FromCloud(int(positions.size() / 3), positions.data());
  }
};

const std::string& BigModel() {
  static const std::string path = [] {
    GMFChunk mesh = GMFMeshChunk();
    for (int i = 0; i < kSurfaces; ++i) {
      const RollingSurface r(i);
      GMFChunk s = GMFSurfaceChunk();
      s.Add(GMFPositionsChunk(r.positions));
      s.Add(GMFNormalsChunk(r.normals));
      s.Add(GMFTexCoordsChunk(r.uvs));
      s.Add(GMFIndexArrayChunk(r.indices, kGMFShort));
      mesh.Add(std::move(s));
    }
    GMFChunk file = GMFFileChunk();
    file.Add(std::move(mesh));
    const std::string p = Folder() + "/big.gmf";
    WriteBinaryFile(p, file.Write());
    return p;
  }();
  return path;
}

// The baseline: one bulk read of the whole file into memory that is already touched (a
// buffer kept from round to round), so that it measures the read, not the faulting-in
// of fresh pages (which took 8 to 36 ms of a 45 MB read on a loaded machine, against
// 3 to 5 ms for the read itself).
class BulkRead {
public:
  explicit BulkRead(const std::string& path) : path_(path), buffer_(std::filesystem::file_size(path), 1) {}
  size_t Size() const { return buffer_.size(); }
  // Its seconds; -1 when the file could not be read whole.
  double operator()() {
    const auto start = Clock::now();
    std::FILE* f = std::fopen(path_.c_str(), "rb");
    const size_t got = f ? std::fread(buffer_.data(), 1, buffer_.size(), f) : 0;
    if (f) std::fclose(f);
    benchmark::DoNotOptimize(buffer_.data());
    const double seconds = Seconds(start);
    return got == buffer_.size() ? seconds : -1;
  }

private:
  std::string path_;
  std::vector<char> buffer_;  // filled with ones: every page touched
};

// The raw baseline's answers for the big model (model_first_load.h: Bullet's trees over
// the file's arrays, the arrays uploaded), made once: what every load's must match.
const bench::LoadAnswers& FileAnswers() {
  static const bench::LoadAnswers answers = [] {
    bench::RawLoad raw;
    double seconds = 0;
    int64_t faults = 0;
    const std::string wrong = bench::LoadRaw(BigModel(), raw, seconds, faults, nullptr);
    return wrong.empty() ? bench::RawLoadAnswers(raw, kSide - 1) : bench::LoadAnswers{};
  }();
  return answers;
}

// Whether the loaded surfaces hold the file's geometry and bounds, and their collision
// trees and GL's buffers what the raw baseline's do (the first load's check: each tree's
// triangles, bounds and ray hits, every buffer's bytes); with `bytes`, the arrays are
// compared with the file's byte by byte.
std::string CheckLoaded(TMesh* mesh, bool bytes) {
  if (!mesh || mesh->CountSurfaces() != kSurfaces) return "the mesh does not hold the file's surfaces";
  if (const std::string why = bench::Disagreement(bench::EngineLoadAnswers(mesh, kSide - 1), FileAnswers());
      !why.empty())
    return why;
  for (int i = 0; i < kSurfaces; ++i) {
    TSurface* s = mesh->surfaces_[size_t(i)].get();
    const RollingSurface r(i);
    if (s->CountVertices() != kSide * kSide || s->CountIndices() != int(r.indices.size()) || s->IndiceSize() != 2)
      return "a surface has the wrong size";
    if (!(s->aabb->Value() == r.box)) return "a surface has the wrong bounds";
    if (!bytes) continue;
    auto same = [](TVertexArray* a, const std::vector<float>& v) {
      const std::vector<char> uploaded = bench::BufferBytes(GL_ARRAY_BUFFER, GLuint(a->buffer));
      return a->data->Size() == int64_t(v.size() * 4) && std::memcmp(a->data->Buf(), v.data(), v.size() * 4) == 0 &&
             uploaded.size() == v.size() * 4 && std::memcmp(uploaded.data(), v.data(), v.size() * 4) == 0;
    };
    if (!same(s->vertexarray.get(), r.positions) || !same(s->normalarray.get(), r.normals) ||
        !same(s->texcoordarray[0].get(), r.uvs))
      return "an array differs from the file";
    for (size_t k = 0; k < r.indices.size(); ++k)
      if (s->Index(int64_t(k)) != r.indices[k]) return "the indices differ from the file";
  }
  return "";
}

// LoadMesh as a script calls it (through the binding), until its work is done on the GPU
// too, against a bulk read of the file. Each round frees the mesh, so the next one reads
// the file again.
// range(0): the threads the load may use (0: the machine's, 1: the caller's alone).
void BM_LoadMesh(benchmark::State& state) {
  BenchWorld w;
  SetWorkerThreadCount(int(state.range(0)));
  if (!GraphicsOpen()) {
    state.SkipWithError("no GL context");
    return;
  }
  const std::string& path = BigModel();
  BulkRead read(path);
  read();  // the page cache holds the file
  const size_t size = read.Size();
  FileAnswers();  // made before a test's fault is planted
  TLuaState& lua = *GlobalLuaState;
  std::string wrong;
  bool compareBytes = true;
  long long engineAllocations = 0, readAllocations = 0;
  auto engine = [&] {
    const long long allocationsBefore = bench::g_allocations.load();
    const auto start = Clock::now();
    const int top = lua.StackSize();
    lua.SetFunction("LoadMesh");
    lua.PushString(path);
    Ref<TMesh> mesh;
    {
      const bench::PlantedLoadFault fault;  // only in the tests of the check
      if (lua.Invoke(1, 1) != 0) mesh = DownCast<TMesh>(lua.PopObject().get());
    }
    lua.SetStackSize(top);
    glFinish();
    const double seconds = Seconds(start);
    engineAllocations += bench::g_allocations.load() - allocationsBefore;
    if (wrong.empty()) wrong = CheckLoaded(mesh.get(), compareBytes);
    compareBytes = false;
    if (mesh) mesh->Free();
    mesh = nullptr;
    lua.CollectGarbage();
    GCCollect();
    return seconds;
  };
  bench::RoundSeconds t;
  bench::RoundFigures rounds;
  auto baseline = [&] {
    const long long allocationsBefore = bench::g_allocations.load();
    const double seconds = read();
    readAllocations += bench::g_allocations.load() - allocationsBefore;
    return seconds;
  };
  bench::AlternatingRounds(state, engine, baseline, [&](double e, double b) {
    state.SetIterationTime(e);
    t.engine += e;
    t.baseline += b;
    rounds.Add(e, b);
  });
  if (!wrong.empty()) return state.SkipWithError(("answers differ: the load is wrong: " + wrong).c_str());
  if (t.baseline <= 0) return state.SkipWithError("the bulk read failed");
  const double n = double(state.iterations());
  rounds.Report(state, "engine", "read");
  state.counters["engine MB/s"] = double(size) * n / t.engine / 1e6;
  state.counters["MB"] = double(size) / 1e6;
  // Every heap allocation of the process (the driver's too) per load and per read.
  state.counters["engine allocs"] = double(engineAllocations) / n;
  state.counters["read allocs"] = double(readAllocations) / n;
  state.counters["threads"] = WorkerThreadCount();
  SetWorkerThreadCount(0);
}
BENCHMARK(BM_LoadMesh)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20)->Arg(0)->Arg(1);

// The same load in its phases, each timed by itself in the order the loader runs them:
// reading and building the surfaces (with their bounds), their collision trees and
// upload (worker threads build the trees while this thread uploads, as the loader does),
// and the cached reference with the copy a script is given.
void BM_LoadMeshPhases(benchmark::State& state) {
  BenchWorld w;
  if (!GraphicsOpen()) {
    state.SkipWithError("no GL context");
    return;
  }
  const std::string& path = BigModel();
  BulkRead read(path);
  read();
  FileAnswers();  // made before a test's fault is planted
  double phase[3] = {};
  std::string wrong;
  auto engine = [&] {
    const bench::PlantedLoadFault fault;  // only in the tests of the check
    auto start = Clock::now();
    GMFLoad load;
    load.finishSurfaces = false;
    Ref<TMesh> mesh = LoadGMFMesh(path, load);
    double total = phase[0] += Seconds(start);
    if (!mesh) {
      wrong = "the file did not load";
      return total;
    }
    start = Clock::now();
    std::vector<TSurface*> surfaces;
    for (const Ref<TSurface>& s : mesh->surfaces_) surfaces.push_back(s.get());
    UpdateLoadedSurfaces(surfaces);
    glFinish();
    const double finish = Seconds(start);
    start = Clock::now();
    Ref<TMeshReference> reference = CreateMeshReference(mesh.get(), path);
    Ref<TMesh> copy = reference->Instance(nullptr);
    const double instance = Seconds(start);
    phase[1] += finish;
    phase[2] += instance;
    if (wrong.empty()) wrong = CheckLoaded(copy.get(), false);
    copy->Free();
    GCCollect();
    return total + finish + instance;
  };
  const bench::RoundSeconds t = bench::AlternatingRounds(state, engine, [&] { return read(); });
  if (!wrong.empty()) return state.SkipWithError(("answers differ: the load is wrong: " + wrong).c_str());
  const double n = double(state.iterations());
  const char* names[3] = {"read+build", "trees+upload", "instance"};
  for (int i = 0; i < 3; ++i) state.counters[std::string(names[i]) + " ms"] = phase[i] / n * 1e3;
  state.counters["read ms"] = t.baseline / n * 1e3;
  state.counters["ratio"] = t.engine / t.baseline;
}
BENCHMARK(BM_LoadMeshPhases)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);

// The first load as a user meets it (model_first_load.h): LoadMesh of the same file in a
// program just started, against the raw baseline in a program of its own; which side's
// program starts first alternates. Their times, what each load leaves in memory and
// their page faults are reported, and each round's answers must agree (the trees'
// triangles, bounds and ray hits, the buffers' bytes).
const bool kFirstLoadRounds =
    bench::RegisterFreshRound<bench::FirstLoadRound>("first-load-engine",
                                                     [](const std::vector<std::string>& arguments) {
                                                       return bench::EngineFirstLoad(arguments.at(0), kSide - 1);
                                                     }) &&
    bench::RegisterFreshRound<bench::FirstLoadRound>("first-load-raw", [](const std::vector<std::string>& arguments) {
      return bench::RawFirstLoad(arguments.at(0), kSide - 1);
    });

void BM_FirstLoad(benchmark::State& state) {
  const std::string& path = BigModel();
  BulkRead read(path);
  read();  // the page cache holds the file
  using Outcome = bench::ChildOutcome<bench::FirstLoadRound>;
  auto side = [&](const char* name) { return bench::InFreshProgram<bench::FirstLoadRound>(name, {path}); };
  bench::RoundFigures times;
  std::vector<double> engineLater, rawLater, engineGrowth, rawGrowth, rawNeed, engineHeap, engineFaults, rawFaults,
      engineLaterFaults, rawLaterFaults, enginePeak, rawPeak, rawRead, rawTrees, rawUpload;
  bench::AlternatingRounds(
      state, [&] { return side("first-load-engine"); }, [&] { return side("first-load-raw"); },
      [&](const Outcome& e, const Outcome& b) {
        for (const Outcome* o : {&e, &b}) {
          const std::string why = !o->failure.empty() ? o->failure : o->result.failure;
          if (!why.empty()) return state.SkipWithError(("a side failed: " + why).c_str());
        }
        const std::string why = bench::Disagreement(e.result.answers, b.result.answers);
        if (!why.empty()) return state.SkipWithError(("answers differ: " + why).c_str());
        const bench::FirstLoadRound &engine = e.result, &raw = b.result;
        state.SetIterationTime(engine.seconds);
        times.Add(engine.seconds, raw.seconds);
        engineLater.push_back(engine.laterSeconds * 1e3);
        rawLater.push_back(raw.laterSeconds * 1e3);
        constexpr double kMB = 1e6;
        engineGrowth.push_back(double(engine.residentGrowth) / kMB);
        rawGrowth.push_back(double(raw.residentGrowth) / kMB);
        rawNeed.push_back(double(raw.arrayBytes + raw.treeHeapBytes) / kMB);
        engineHeap.push_back(double(engine.heapGrowth) / kMB);
        enginePeak.push_back(double(engine.peakResident) / kMB);
        rawPeak.push_back(double(raw.peakResident) / kMB);
        engineFaults.push_back(double(engine.faults));
        rawFaults.push_back(double(raw.faults));
        engineLaterFaults.push_back(double(engine.laterFaults));
        rawLaterFaults.push_back(double(raw.laterFaults));
        rawRead.push_back(raw.readSeconds * 1e3);
        rawTrees.push_back(raw.treeSeconds * 1e3);
        rawUpload.push_back(raw.uploadSeconds * 1e3);
      });
  if (state.error_occurred() || engineGrowth.empty()) return;
  times.Report(state, "engine", "raw");
  using bench::Median;
  auto& c = state.counters;
  c["later: engine ms"] = Median(engineLater);
  c["later: raw ms"] = Median(rawLater);
  c["engine MB held"] = Median(engineGrowth);
  c["raw MB held"] = Median(rawGrowth);
  c["memory ratio"] = Median(engineGrowth) / Median(rawGrowth);
  c["arrays+Bullet tree MB"] = Median(rawNeed);
  c["held / (arrays+Bullet tree)"] = Median(engineGrowth) / Median(rawNeed);  // the goal's measure
  c["engine heap MB"] = Median(engineHeap);
  c["engine peak MB"] = Median(enginePeak);
  c["raw peak MB"] = Median(rawPeak);
  c["engine faults"] = Median(engineFaults);
  c["raw faults"] = Median(rawFaults);
  c["later: engine faults"] = Median(engineLaterFaults);
  c["later: raw faults"] = Median(rawLaterFaults);
  c["raw read ms"] = Median(rawRead);
  c["raw trees ms"] = Median(rawTrees);
  c["raw upload ms"] = Median(rawUpload);
}
BENCHMARK(BM_FirstLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

// Where a ray down through (x, z) meets a surface's collision (the engine's) and the
// same triangles in a Bullet BVH shape: the hit heights must agree.
std::string SameRayHits(TSurface* s, btBvhTriangleMeshShape& shape, int salt) {
  for (int k = 0; k < 16; ++k) {
    const float x = float((k * 37 + salt * 11) % (kSide - 1)) + 0.37f,
                z = float((k * 53 + salt * 7) % (kSide - 1)) + 0.71f;
    Vec3f hit, normal;
    const bool engineHit = s->RayCast(Vec3f{x, 50, z}, Vec3f{x, -50, z}, hit, normal) != 0;
    bench::ClosestTriangleHit bullet(btVector3(x, 50, z), btVector3(x, -50, z));
    shape.performRaycast(&bullet, bullet.m_from, bullet.m_to);
    const bool bulletHit = bullet.best <= 1;
    if (engineHit != bulletHit)
      return engineHit ? "Bullet's ray missed where the engine's hit" : "the engine's ray missed where Bullet's hit";
    if (engineHit && std::fabs(hit.y - (50 - 100 * bullet.best)) > 1e-3f) return "the hits differ";
  }
  return "";
}

// range(0): 0 collision against Bullet's BVH, 1 upload against glBufferData.
void BM_GMFFinish(benchmark::State& state) {
  BenchWorld w;
  const int part = int(state.range(0));
  if (part == 1 && !GraphicsOpen()) {
    state.SkipWithError("no GL context");
    return;
  }
  GMFLoad load;
  load.finishSurfaces = false;
  Ref<TMesh> mesh = LoadGMFMesh(BigModel(), load);
  std::vector<std::vector<int>> indices;
  for (const Ref<TSurface>& s : mesh->surfaces_) {
    std::vector<int> list(size_t(s->CountIndices()));
    for (size_t k = 0; k < list.size(); ++k) list[k] = int(s->Index(int64_t(k)));
    indices.push_back(std::move(list));
  }
  int64_t triangles = 0;
  for (const Ref<TSurface>& s : mesh->surfaces_) triangles += s->CountTriangles();
  std::vector<GLuint> names(mesh->surfaces_.size() * 4, 0);
  std::string wrong;
  int round = 0;
  auto engine = [&] {
    const auto start = Clock::now();
    for (const Ref<TSurface>& s : mesh->surfaces_) part == 0 ? s->UpdateCollision() : s->Lock();
    if (part == 1) glFinish();
    return Seconds(start);
  };
  auto raw = [&] {
    const auto start = Clock::now();
    double checking = 0;
    if (part == 0) {
      for (size_t i = 0; i < mesh->surfaces_.size(); ++i) {
        TSurface* s = mesh->surfaces_[i].get();
        btTriangleIndexVertexArray array(int(indices[i].size() / 3), indices[i].data(), 12, s->CountVertices(),
                                         reinterpret_cast<float*>(s->vertexarray->data->Buf()), 12);
        btBvhTriangleMeshShape shape(&array, true);
        benchmark::DoNotOptimize(shape.getOptimizedBvh());
        if (i == size_t(round) % mesh->surfaces_.size() && wrong.empty()) {
          // The answers (their time taken off): both trees give the same ray hits.
          const auto check = Clock::now();
          wrong = SameRayHits(s, shape, round);
          checking = Seconds(check);
        }
      }
    } else {
      if (names[0] != 0) glDeleteBuffers(GLsizei(names.size()), names.data());
      glGenBuffers(GLsizei(names.size()), names.data());
      size_t n = 0;
      for (const Ref<TSurface>& s : mesh->surfaces_) {
        TVertexArray* arrays[3] = {s->vertexarray.get(), s->normalarray.get(), s->texcoordarray[0].get()};
        for (TVertexArray* a : arrays) {
          glBindBuffer(GL_ARRAY_BUFFER, names[n++]);
          glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(a->data->Size()), a->data->Buf(), GL_STATIC_DRAW);
        }
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, names[n++]);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(s->indicearray->data->Size()), s->indicearray->data->Buf(),
                     GL_STATIC_DRAW);
      }
      glBindBuffer(GL_ARRAY_BUFFER, 0);
      glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
      glFinish();
    }
    return Seconds(start) - checking;
  };
  Pair pair;
  bench::AlternatingRounds(state, engine, raw, [&](double e, double b) {
    ++round;
    state.SetIterationTime(e);
    pair.engine += e;
    pair.raw += b;
  });
  if (part == 1) {
    // The answers: every engine buffer holds what the raw one holds.
    for (size_t i = 0, n = 0; i < mesh->surfaces_.size() && wrong.empty(); ++i) {
      TSurface* s = mesh->surfaces_[i].get();
      const int engineNames[4] = {s->vertexarray->buffer, s->normalarray->buffer, s->texcoordarray[0]->buffer,
                                  s->indicearray->buffer};
      for (int k = 0; k < 4; ++k, ++n)
        if (!bench::SameBuffer(k == 3 ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER, GLuint(engineNames[k]), names[n]))
          wrong = "the uploaded buffers differ";
    }
    glDeleteBuffers(GLsizei(names.size()), names.data());
  }
  mesh->Free();
  if (!wrong.empty()) return state.SkipWithError(("answers differ: " + wrong).c_str());
  pair.Report(state, 1, "ms", 1e3);
  state.counters["triangles"] = double(triangles);
  state.SetLabel(part == 0 ? "collision vs Bullet BVH" : "upload vs glBufferData");
}
BENCHMARK(BM_GMFFinish)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);

// Rays through the loaded model's collision trees as a script's ray casts meet them
// (TSurface::RayCast, closest hit and its normal), against the same rays through Bullet's
// own BVH over the same triangles: the cost of a query in the layer's tree against
// Bullet's tree. Half the rays fall straight down, half cross a surface at a slant
// (up to its whole width), which visits more of the tree. Hits must agree.
void BM_TreeRays(benchmark::State& state) {
  BenchWorld w;
  GMFLoad load;
  load.finishSurfaces = false;
  Ref<TMesh> mesh = LoadGMFMesh(BigModel(), load);
  struct Tree {
    std::vector<int> indices;
    std::unique_ptr<btTriangleIndexVertexArray> array;
    std::unique_ptr<btBvhTriangleMeshShape> shape;
  };
  std::vector<Tree> trees(mesh->surfaces_.size());
  for (size_t i = 0; i < trees.size(); ++i) {
    TSurface* s = mesh->surfaces_[i].get();
    s->UpdateCollision();
    Tree& t = trees[i];
    for (int64_t k = 0; k < s->CountIndices(); ++k) t.indices.push_back(int(s->Index(k)));
    t.array = std::make_unique<btTriangleIndexVertexArray>(int(t.indices.size() / 3), t.indices.data(), 12,
                                                           s->CountVertices(),
                                                           reinterpret_cast<float*>(s->vertexarray->data->Buf()), 12);
    t.shape = std::make_unique<btBvhTriangleMeshShape>(t.array.get(), true);
  }
  struct Ray {
    size_t surface;
    Vec3f from, to;
  };
  std::vector<Ray> rays;
  uint32_t seed = 12345;
  auto random = [&seed](float range) {
    seed = seed * 1664525u + 1013904223u;
    return float(seed >> 8) / float(1u << 24) * range;
  };
  constexpr int kRays = 4096;
  for (int r = 0; r < kRays; ++r) {
    const size_t surface = size_t(r) % trees.size();
    const float x = random(kSide - 1), z = random(kSide - 1);
    if (r % 2 == 0) {
      rays.push_back({surface, Vec3f{x, 50, z}, Vec3f{x, -50, z}});
    } else {
      rays.push_back({surface, Vec3f{x, 10, z}, Vec3f{random(kSide - 1), -10, random(kSide - 1)}});
    }
  }
  long long engineAllocations = 0, rawAllocations = 0;
  struct Answer {
    int hits = 0;
    std::vector<float> at;  // the hit's fraction of each ray (2: none)
  };
  auto engine = [&] {
    Answer a;
    a.at.reserve(rays.size());
    const long long allocationsBefore = bench::g_allocations.load();
    const auto start = Clock::now();
    for (const Ray& r : rays) {
      Vec3f hit, normal;
      const bool got = mesh->surfaces_[r.surface]->RayCast(r.from, r.to, hit, normal) != 0;
      a.hits += got;
      a.at.push_back(got ? (r.from.y - hit.y) / (r.from.y - r.to.y) : 2.0f);
    }
    const double seconds = Seconds(start);
    engineAllocations += bench::g_allocations.load() - allocationsBefore;
    return std::pair(seconds, std::move(a));
  };
  auto raw = [&] {
    Answer a;
    a.at.reserve(rays.size());
    const long long allocationsBefore = bench::g_allocations.load();
    const auto start = Clock::now();
    for (const Ray& r : rays) {
      bench::ClosestTriangleHit bullet(btVector3(r.from.x, r.from.y, r.from.z), btVector3(r.to.x, r.to.y, r.to.z));
      trees[r.surface].shape->performRaycast(&bullet, bullet.m_from, bullet.m_to);
      const bool got = bullet.best <= 1;
      a.hits += got;
      a.at.push_back(got ? float(bullet.best) : 2.0f);
    }
    const double seconds = Seconds(start);
    rawAllocations += bench::g_allocations.load() - allocationsBefore;
    return std::pair(seconds, std::move(a));
  };
  Pair pair;
  std::string wrong;
  int hits = 0;
  bench::AlternatingRounds(state, engine, raw, [&](const auto& e, const auto& b) {
    state.SetIterationTime(e.first);
    pair.engine += e.first;
    pair.raw += b.first;
    hits = e.second.hits;
    if (e.second.hits != b.second.hits)
      wrong = "the engine's rays hit " + std::to_string(e.second.hits) + " times, Bullet's " +
              std::to_string(b.second.hits);
    for (size_t k = 0; k < rays.size() && wrong.empty(); ++k)
      if (std::fabs(e.second.at[k] - b.second.at[k]) > 1e-4f) wrong = "the hits differ";
  });
  trees.clear();
  mesh->Free();
  if (!wrong.empty()) return state.SkipWithError(("answers differ: " + wrong).c_str());
  pair.Report(state, double(rays.size()), "ns/ray", 1e9);
  state.counters["hits"] = hits;
  const double casts = double(state.iterations()) * double(rays.size());
  state.counters["engine allocs/ray"] = double(engineAllocations) / casts;
  state.counters["raw allocs/ray"] = double(rawAllocations) / casts;
}
BENCHMARK(BM_TreeRays)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// ---- Skinning ---------------------------------------------------------------------------

constexpr int kChains = 6, kChainLength = 10, kBones = kChains * kChainLength, kKeys = 30, kActors = 50;

// Bone b of chain c: one unit above its parent, turning about an axis of its own.
Mat4f BoneKey(int bone, int key) {
  const float angle = 40.0f * std::sin(key * 0.2f + bone);
  const Vec3f axis = Vec3f{float(bone % 3 == 0), float(bone % 3 == 1), float(bone % 3 == 2)};
  return Mat4f::FromTransRotScale({0.1f * float(bone % kChainLength == 0 ? bone / kChainLength : 0), 1, 0},
                                  Quatf::FromAngleAxis(angle, axis), {1, 1, 1});
}

GMFMatrix ToGMF(const Mat4f& m) {
  GMFMatrix g;
  std::memcpy(g.data(), m.data(), sizeof g);
  return g;
}

const std::string& SkinnedModel() {
  static const std::string path = [] {
    GMFChunk mesh = GMFMeshChunk();
    mesh.Add(GMFTriangleSurface({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}));
    for (int c = 0; c < kChains; ++c) {
      // The chain is built from its tip up.
      GMFChunk below;
      for (int k = kChainLength - 1; k >= 0; --k) {
        const int bone = c * kChainLength + k;
        GMFChunk b = GMFBoneChunk(ToGMF(BoneKey(bone, 0)), bone);
        std::vector<GMFMatrix> keys;
        for (int key = 0; key < kKeys; ++key) keys.push_back(ToGMF(BoneKey(bone, key)));
        b.Add(GMFAnimationKeysChunk(keys));
        if (k < kChainLength - 1) b.Add(std::move(below));
        below = std::move(b);
      }
      mesh.Add(std::move(below));
    }
    GMFChunk file = GMFFileChunk();
    file.Add(std::move(mesh));
    const std::string p = Folder() + "/actor.gmf";
    WriteBinaryFile(p, file.Write());
    return p;
  }();
  return path;
}

// The plain loop's data: keys, parents and inverse bind matrices per bone, and the world
// and skinning matrices it writes.
struct RawSkeleton {
  std::vector<float> keys;  // 7 floats per key, kKeys per bone
  std::vector<int> parent;
  std::vector<Mat4f> inverseBind, world;
  std::vector<float> skin;
  RawSkeleton() : parent(kBones), inverseBind(kBones), world(kBones), skin(size_t(kBones) * 16) {
    for (int b = 0; b < kBones; ++b) {
      parent[size_t(b)] = b % kChainLength == 0 ? -1 : b - 1;
      for (int k = 0; k < kKeys; ++k) {
        const Mat4f m = BoneKey(b, k);
        const Quatf q = m.Rotation();
        keys.insert(keys.end(), {m.tx, m.ty, m.tz, q.x, q.y, q.z, q.w});
      }
      const Mat4f local = BoneKey(b, 0);
      world[size_t(b)] = parent[size_t(b)] < 0 ? local : world[size_t(b - 1)].Times(local);
      inverseBind[size_t(b)] = world[size_t(b)].Inverse();
    }
  }
  void Pose(float frame, const Mat4f& root) {
    const int k0 = int(frame), k1 = (k0 + 1) % kKeys;
    const float t = frame - float(k0);
    for (int b = 0; b < kBones; ++b) {
      const float* a = &keys[(size_t(b) * kKeys + size_t(k0)) * 7];
      const float* c = &keys[(size_t(b) * kKeys + size_t(k1)) * 7];
      const Vec3f p = Vec3f{a[0], a[1], a[2]} * (1 - t) + Vec3f{c[0], c[1], c[2]} * t;
      const Quatf q = Quatf{a[3], a[4], a[5], a[6]}.Slerp(Quatf{c[3], c[4], c[5], c[6]}, t);
      Mat4f local;
      local.MakeTransRotScale(p, q, {1, 1, 1});
      MultiplyAffine(parent[size_t(b)] < 0 ? root : world[size_t(b - 1)], local, world[size_t(b)]);
      Mat4f out;
      MultiplyAffine(world[size_t(b)], inverseBind[size_t(b)], out);
      std::memcpy(&skin[size_t(b) * 16], out.data(), 64);
    }
  }
};

// Whether the engine's skinning matrices of an actor are the plain loop's (to float
// rounding: the two multiply in their own orders).
std::string SameSkin(TMesh& actor, const RawSkeleton& raw) {
  const std::vector<float>* engine = actor.SkinMatrices();
  if (!engine || engine->size() < raw.skin.size()) return "the actor has no skinning matrices";
  for (size_t k = 0; k < raw.skin.size(); ++k)
    if (std::fabs((*engine)[k] - raw.skin[k]) > 1e-3f * (1 + std::fabs(raw.skin[k])))
      return "the skinning matrices differ";
  return "";
}

void BM_Skinning(benchmark::State& state) {
  BenchWorld w;
  std::vector<Ref<TMesh>> actors;
  for (int i = 0; i < kActors; ++i) {
    actors.push_back(LoadMesh(SkinnedModel(), nullptr, 0));
    actors.back()->SetPositionf(float(i % 10) * 3, 0, float(i / 10) * 3, 0);
  }
  std::vector<RawSkeleton> raw(kActors);
  float frame = 0;
  for (const Ref<TMesh>& a : actors) a->Animate(frame, 1, 0, 1);  // the first frame makes the matrices
  Pair t;
  std::string wrong;
  {
    bench::AllocationCount allocations(state);
    auto engine = [&] {
      const auto start = Clock::now();
      for (const Ref<TMesh>& a : actors) a->Animate(frame, 1, 0, 1);
      return Seconds(start);
    };
    auto plain = [&] {
      const auto start = Clock::now();
      for (int i = 0; i < kActors; ++i) raw[size_t(i)].Pose(frame, actors[size_t(i)]->Matrix());
      benchmark::DoNotOptimize(raw[0].skin.data());
      return Seconds(start);
    };
    bench::AlternatingRounds(state, engine, plain, [&](double e, double b) {
      state.SetIterationTime(e);
      t.engine += e;
      t.raw += b;
      // The answers, outside the time: every actor's skinning matrices on both sides.
      for (size_t i = 0; i < actors.size() && wrong.empty(); ++i) {
        wrong = SameSkin(*actors[i], raw[i]);
        if (!wrong.empty()) wrong = "actor " + std::to_string(i) + ": " + wrong;
      }
      frame += 0.37f;
      if (frame >= kKeys - 1) frame -= kKeys - 1;
    });
  }
  if (!wrong.empty()) return state.SkipWithError(("answers differ: " + wrong).c_str());
  t.Report(state, kActors * kBones, "ns/bone", 1e9);
}
BENCHMARK(BM_Skinning)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- Model instances -------------------------------------------------------------------

const std::string& ThreeLevelModel() {
  static const std::string path = [] {
    for (int level = 0; level < 3; ++level) {
      const std::string name = level == 0 ? "/crate.gmf" : "/cratelod" + std::to_string(level) + ".gmf";
      WriteBinaryFile(Folder() + name, GMFFloorModel(4, 8 >> level).Write());
    }
    std::filesystem::remove(Folder() + "/crate.phy");
    return Folder() + "/crate.gmf";
  }();
  return path;
}

constexpr int kInstances = 1000;

// One instance as both sides make it: a body on the reference's shape and a copy of each
// level, the last one under the body and shown, the others hidden. Its answer adds to a
// checksum: the body (a library body, on the shared shape) and, for each level, where it
// hangs, whether it is hidden, its matrix, and its tree (the entities and their surfaces).
void AddInstanceAnswer(bench::Checksum& sum, TBody* body, const std::vector<Ref<TEntity>>& levels, TShape* shape) {
  const uint8_t made[2] = {uint8_t(body->newtonBody != nullptr), uint8_t(body->shape.get() == shape)};
  sum.AddBytes(made, sizeof made);
  const int count = int(std::count_if(levels.begin(), levels.end(),
                                      [](const Ref<TEntity>& l) { return l != nullptr; }));
  sum.AddBytes(&count, sizeof count);
  std::function<void(TEntity*)> tree = [&](TEntity* e) {
    const int surfaces = DownCast<TMesh>(e) ? static_cast<TMesh*>(e)->CountSurfaces() : -1;
    const int kids = e->CountChildren();
    sum.AddBytes(&surfaces, sizeof surfaces);
    sum.AddBytes(&kids, sizeof kids);
    const Mat4f m = e->Matrix();
    sum.AddFloats(m.data(), 16);
    for (Object* o : e->Kids()) tree(static_cast<TEntity*>(o));
  };
  for (const Ref<TEntity>& level : levels) {
    if (!level) continue;  // counted above: a missing level makes the counts differ
    const uint8_t place[2] = {uint8_t(level->parent.get() == body), uint8_t(level->_hidden)};
    sum.AddBytes(place, sizeof place);
    tree(level.get());
  }
}

void BM_LoadModelInstances(benchmark::State& state) {
  BenchWorld w;
  Ref<TModel> first = LoadModel(ThreeLevelModel(), nullptr);  // reads the files once
  Ref<TModelRef> reference = first->reference;
  std::vector<Ref<TEntity>> made;
  made.reserve(kInstances * 4);
  Pair t;
  std::string wrong;
  auto clear = [&] {
    for (const Ref<TEntity>& e : made) e->Free();
    made.clear();
    GCCollect();
  };
  auto engine = [&] {
    const auto start = Clock::now();
    for (int i = 0; i < kInstances; ++i) made.push_back(LoadModel(ThreeLevelModel(), nullptr));
    const double seconds = Seconds(start);
    // The answer, outside the time.
    bench::Checksum sum;
    for (const Ref<TEntity>& e : made) {
      auto* model = DownCast<TModel>(e.get());
      const size_t levels = std::min(model->LODEntity.size(), size_t(reference->LOD_count));
      AddInstanceAnswer(sum, model, {model->LODEntity.begin(), model->LODEntity.begin() + ptrdiff_t(levels)},
                        reference->shape.get());
    }
    clear();
    return std::pair(seconds, sum.Value());
  };
  auto byHand = [&] {
    const auto start = Clock::now();
    for (int i = 0; i < kInstances; ++i) {
      Ref<TBody> body = TBody::Create(reference->shape.get());
      for (int level = 0; level < 3; ++level) {
        Ref<TEntity> copy = reference->LODEntity[size_t(level)]->Copy(1);
        if (level == 2) {
          copy->SetParent(body.get(), 0);
          copy->Show();
        } else {
          copy->Hide();
        }
        made.push_back(copy);
      }
      made.push_back(body);
    }
    const double seconds = Seconds(start);
    bench::Checksum sum;
    for (size_t i = 0; i < made.size(); i += 4)
      AddInstanceAnswer(sum, static_cast<TBody*>(made[i + 3].get()), {made[i], made[i + 1], made[i + 2]},
                        reference->shape.get());
    clear();
    return std::pair(seconds, sum.Value());
  };
  bench::AlternatingRounds(state, engine, byHand, [&](const auto& e, const auto& b) {
    state.SetIterationTime(e.first);
    t.engine += e.first;
    t.raw += b.first;
    if (e.second != b.second && wrong.empty()) wrong = "the two sides made different instances";
  });
  first->Free();
  if (!wrong.empty()) return state.SkipWithError(("answers differ: " + wrong).c_str());
  t.Report(state, kInstances, "us/instance", 1e6);
  state.counters["instances/s"] = double(kInstances) * double(state.iterations()) / t.engine;
}
BENCHMARK(BM_LoadModelInstances)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  bench::RunFreshRound(argc, argv);  // a side's fresh start runs its round and ends here
  // The upload benchmark needs a GL context; without a display it is skipped.
  Graphics(64, 64);
  InitEngineModule();
  InitScripting(0);
  RegisterAbstractPath(GH_SOURCE_DIR "/data/app/Shaders");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(Folder());
  return 0;
}
