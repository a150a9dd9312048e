// Model files, skinning and model instances against plain code doing the same work, in
// alternating rounds of one run (each iteration times the engine and then the baseline):
// - reading and building a generated GMF file of about 64 MB from a warm page cache
//   (surfaces get their bounds; collision and upload are timed apart) against one bulk
//   read of the same bytes into memory;
// - the collision trees of that model against Bullet building the same BVHs, and its
//   upload against raw glBufferData of the same arrays;
// - posing 50 skinned meshes of 60 bones (Animate with the subtree and the skinning
//   matrices) against a plain loop of the same lerps, slerps and matrix products, with
//   heap allocations per frame;
// - LoadModel of a cached three-level model against copying its three level trees and
//   making its body by hand.
#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>
#include <GL/glew.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "allocation_count.h"
#include "assets/asset_hooks.h"
#include "assets/gmf_mesh.h"
#include "assets/mesh.h"
#include "assets/mesh_loading.h"
#include "assets/model.h"
#include "assets/model_reference.h"
#include "bench_world_fixture.h"
#include "engine/engine_module.h"
#include "foundation/engine_globals.h"
#include "platform/window.h"
#include "scene/world.h"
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
    const auto path = std::filesystem::temp_directory_path() / "gh-bench-models";
    std::filesystem::create_directories(path);
    return path.string();
  }();
  return folder;
}

// ---- A 64 MB model --------------------------------------------------------------------

constexpr int kGridCells = 180, kSurfaces = 45;  // 32,761 vertices and 64,800 triangles each

GMFChunk GridSurface(int index) {
  std::vector<float> positions, normals, uvs;
  std::vector<uint32_t> indices;
  const int row = kGridCells + 1;
  for (int z = 0; z <= kGridCells; ++z)
    for (int x = 0; x <= kGridCells; ++x) {
      positions.insert(positions.end(), {float(x), std::sin(x * 0.3f + index) * std::cos(z * 0.2f), float(z)});
      normals.insert(normals.end(), {0, 1, 0});
      uvs.insert(uvs.end(), {float(x) / kGridCells, float(z) / kGridCells});
    }
  for (int z = 0; z < kGridCells; ++z)
    for (int x = 0; x < kGridCells; ++x) {
      const uint32_t a = uint32_t(z * row + x), b = a + 1, c = a + uint32_t(row), d = c + 1;
      indices.insert(indices.end(), {a, c, d, a, d, b});
    }
  GMFChunk s = GMFSurfaceChunk();
  s.Add(GMFPositionsChunk(positions));
  s.Add(GMFNormalsChunk(normals));
  s.Add(GMFTexCoordsChunk(uvs));
  s.Add(GMFIndexArrayChunk(indices, kGMFShort));
  return s;
}

const std::string& BigModel() {
  static const std::string path = [] {
    GMFChunk mesh = GMFMeshChunk();
    for (int i = 0; i < kSurfaces; ++i) mesh.Add(GridSurface(i));
    GMFChunk file = GMFFileChunk();
    file.Add(std::move(mesh));
    const std::string p = Folder() + "/big.gmf";
    WriteBinaryFile(p, file.Write());
    return p;
  }();
  return path;
}

void BM_GMFLoad(benchmark::State& state) {
  BenchWorld w;
  const std::string& path = BigModel();
  const size_t size = std::filesystem::file_size(path);
  std::vector<char> buffer(size);
  {  // warm the page cache
    std::FILE* f = std::fopen(path.c_str(), "rb");
    benchmark::DoNotOptimize(std::fread(buffer.data(), 1, size, f));
    std::fclose(f);
  }
  Pair t;
  for (auto _ : state) {
    auto start = Clock::now();
    GMFLoad load;
    load.finishSurfaces = false;
    Ref<TMesh> mesh = LoadGMFMesh(path, load);
    benchmark::DoNotOptimize(mesh.get());
    t.engine += Seconds(start);
    state.PauseTiming();
    mesh->Free();
    mesh = nullptr;
    GCCollect();
    state.ResumeTiming();

    start = Clock::now();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    benchmark::DoNotOptimize(std::fread(buffer.data(), 1, size, f));
    std::fclose(f);
    t.raw += Seconds(start);
  }
  t.Report(state, 1, "ms", 1e3);
  state.counters["engine GB/s"] = double(size) * double(state.iterations()) / t.engine / 1e9;
  state.counters["MB"] = double(size) / 1e6;
}
BENCHMARK(BM_GMFLoad)->Unit(benchmark::kMillisecond)->Iterations(8);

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
  Pair t;
  int64_t triangles = 0;
  for (const Ref<TSurface>& s : mesh->surfaces_) triangles += s->CountTriangles();
  for (auto _ : state) {
    auto start = Clock::now();
    for (const Ref<TSurface>& s : mesh->surfaces_) part == 0 ? s->UpdateCollision() : s->Lock();
    if (part == 1) glFinish();
    t.engine += Seconds(start);

    start = Clock::now();
    if (part == 0) {
      for (size_t i = 0; i < mesh->surfaces_.size(); ++i) {
        TSurface* s = mesh->surfaces_[i].get();
        btTriangleIndexVertexArray array(int(indices[i].size() / 3), indices[i].data(), 12, s->CountVertices(),
                                         reinterpret_cast<float*>(s->vertexarray->data->Buf()), 12);
        btBvhTriangleMeshShape shape(&array, true);
        benchmark::DoNotOptimize(shape.getOptimizedBvh());
      }
    } else {
      static std::vector<GLuint> names;
      if (!names.empty()) glDeleteBuffers(GLsizei(names.size()), names.data());
      names.assign(mesh->surfaces_.size() * 4, 0);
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
    t.raw += Seconds(start);
  }
  t.Report(state, 1, "ms", 1e3);
  state.counters["triangles"] = double(triangles);
  state.SetLabel(part == 0 ? "collision vs Bullet BVH" : "upload vs glBufferData");
  mesh->Free();
}
BENCHMARK(BM_GMFFinish)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(4);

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
  {
    bench::AllocationCount allocations(state);
    for (auto _ : state) {
      frame += 0.37f;
      if (frame >= kKeys - 1) frame -= kKeys - 1;
      auto start = Clock::now();
      for (const Ref<TMesh>& a : actors) a->Animate(frame, 1, 0, 1);
      t.engine += Seconds(start);
      start = Clock::now();
      for (int i = 0; i < kActors; ++i) raw[size_t(i)].Pose(frame, actors[size_t(i)]->Matrix());
      benchmark::DoNotOptimize(raw[0].skin.data());
      t.raw += Seconds(start);
    }
  }
  t.Report(state, kActors * kBones, "ns/bone", 1e9);
}
BENCHMARK(BM_Skinning)->Unit(benchmark::kMillisecond);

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

void BM_LoadModelInstances(benchmark::State& state) {
  BenchWorld w;
  Ref<TModel> first = LoadModel(ThreeLevelModel(), nullptr);  // reads the files once
  Ref<TModelRef> reference = first->reference;
  std::vector<Ref<TEntity>> made;
  made.reserve(kInstances * 4);
  Pair t;
  for (auto _ : state) {
    auto start = Clock::now();
    for (int i = 0; i < kInstances; ++i) made.push_back(LoadModel(ThreeLevelModel(), nullptr));
    t.engine += Seconds(start);
    state.PauseTiming();
    for (const Ref<TEntity>& e : made) e->Free();
    made.clear();
    GCCollect();
    state.ResumeTiming();

    start = Clock::now();
    for (int i = 0; i < kInstances; ++i) {
      Ref<TBody> body = TBody::Create(reference->shape.get());
      for (int level = 0; level < 3; ++level) {
        Ref<TEntity> copy = reference->LODEntity[size_t(level)]->Copy(1);
        if (level == 2) copy->SetParent(body.get(), 0);
        made.push_back(copy);
      }
      made.push_back(body);
    }
    t.raw += Seconds(start);
    state.PauseTiming();
    for (const Ref<TEntity>& e : made) e->Free();
    made.clear();
    GCCollect();
    state.ResumeTiming();
  }
  t.Report(state, kInstances, "us/instance", 1e6);
  state.counters["instances/s"] = double(kInstances) * double(state.iterations()) / t.engine;
  first->Free();
}
BENCHMARK(BM_LoadModelInstances)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  // The upload benchmark needs a GL context; without a display it is skipped.
  Graphics(64, 64);
  InitEngineModule();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(Folder());
  return 0;
}
