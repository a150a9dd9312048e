// Surfaces and meshes against plain code doing the same work, in alternating rounds of
// one run (each round runs both sides on the same input, which goes first takes turns,
// and the answers are compared outside the time; a disagreement is an error):
// - building: 65,535 AddVertex and 21,845 AddTriangle against appending the same values
//   and growing the same bounds in std::vectors;
// - normals (smooth and flat) and tangents per vertex against loops of the same
//   formulas over raw arrays;
// - a surface's Update split into its bounds, its collision (against Bullet building
//   the same BVH from the same triangles) and its upload (against raw buffer uploads of
//   the same arrays);
// - TMesh::Draw of 10,000 meshes of 3 surfaces into one camera pass: ns per mesh
//   against copying the same matrices into preallocated batches, and heap allocations
//   per frame.
// Each benchmark reports engine and baseline times and their ratio as counters.
#include <GL/glew.h>
#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "allocation_count.h"
#include "alternating_rounds.h"
#include "assets/mesh.h"
#include "assets/mesh_commands.h"
#include "assets/primitives.h"
#include "bench_world_fixture.h"
#include "bullet_answers.h"
#include "foundation/engine_globals.h"
#include "physics/world_creation.h"
#include "platform/window.h"
#include "scene/world.h"
#include "tests/assets/mesh_test_objects.h"
#include "tools/grid_mesh.h"

namespace {

using namespace gh;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Sums of both sides over the iterations, reported as counters.
struct Pair {
  double engine = 0, raw = 0;
  // Times per unit of work in the unit's scale (1e9 for ns, 1e3 for ms).
  void Report(benchmark::State& state, double perUnit, const char* unit, double scale = 1e9) {
    const double n = double(state.iterations()) * perUnit;
    state.counters[std::string("engine ") + unit] = engine / n * scale;
    state.counters[std::string("raw ") + unit] = raw / n * scale;
    state.counters["ratio"] = raw > 0 ? engine / raw : 0;
  }
};

using bench::BenchWorld;

// ---- Building -------------------------------------------------------------------------

constexpr int kVertices = 65535, kTriangles = 21845;

float Wave(int i, int k) { return float((i * (k + 3)) % 997) * 0.01f; }

void BM_AddVertexAndTriangle(benchmark::State& state) {
  BenchWorld w;
  Pair t;
  std::string wrong;
  std::vector<float> positions, normals, uvs;
  std::vector<uint16_t> indices;
  float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  Ref<TSurface> s;
  auto engine = [&] {
    const auto start = Clock::now();
    s = New<TSurface>();
    for (int i = 0; i < kVertices; ++i) {
      const float p[3] = {Wave(i, 0), Wave(i, 1), Wave(i, 2)}, n[3] = {0, 1, 0}, uv[2] = {Wave(i, 3), Wave(i, 4)};
      s->AddVertex(p, n, uv, nullptr);
    }
    for (int k = 0; k < kTriangles; ++k) s->AddTriangle(3 * k, 3 * k + 1, 3 * k + 2);
    benchmark::DoNotOptimize(s->aabb->x1);
    return Seconds(start);
  };
  auto raw = [&] {
    const auto start = Clock::now();
    positions.clear();
    normals.clear();
    uvs.clear();
    indices.clear();
    positions.shrink_to_fit();
    normals.shrink_to_fit();
    uvs.shrink_to_fit();
    indices.shrink_to_fit();
    for (int i = 0; i < kVertices; ++i) {
      const float p[3] = {Wave(i, 0), Wave(i, 1), Wave(i, 2)};
      positions.insert(positions.end(), p, p + 3);
      normals.insert(normals.end(), {0, 1, 0});
      uvs.insert(uvs.end(), {Wave(i, 3), Wave(i, 4)});
      for (int c = 0; c < 3; ++c) {
        if (i == 0 || p[c] < lo[c]) lo[c] = p[c];
        if (i == 0 || p[c] > hi[c]) hi[c] = p[c];
      }
    }
    for (int k = 0; k < kTriangles; ++k)
      indices.insert(indices.end(), {uint16_t(3 * k), uint16_t(3 * k + 1), uint16_t(3 * k + 2)});
    benchmark::DoNotOptimize(hi[0]);
    benchmark::DoNotOptimize(indices.data());
    return Seconds(start);
  };
  bench::AlternatingRounds(state, engine, raw, [&](double e, double b) {
    t.engine += e;
    t.raw += b;
    state.SetIterationTime(e);
    // The answers: the same arrays, indices and bounds.
    if (wrong.empty()) {
      auto same = [](TVertexArray* a, const void* v, size_t bytes) {
        return a && size_t(a->data->Size()) == bytes && std::memcmp(a->data->Buf(), v, bytes) == 0;
      };
      const AABBf box = s->aabb->Value();
      if (!same(s->vertexarray.get(), positions.data(), positions.size() * 4) ||
          !same(s->normalarray.get(), normals.data(), normals.size() * 4) ||
          !same(s->texcoordarray[0].get(), uvs.data(), uvs.size() * 4) || s->IndiceSize() != 2 ||
          s->indicearray->data->Size() != int64_t(indices.size() * 2) ||
          std::memcmp(s->indicearray->data->Buf(), indices.data(), indices.size() * 2) != 0 || box.x0 != lo[0] ||
          box.y0 != lo[1] || box.z0 != lo[2] || box.x1 != hi[0] || box.y1 != hi[1] || box.z1 != hi[2])
        wrong = "the surface differs from the plain arrays";
    }
    s = nullptr;
    GCCollect();
  });
  if (!wrong.empty()) return state.SkipWithError(("answers differ: " + wrong).c_str());
  t.Report(state, 1, "ms", 1e3);
}
BENCHMARK(BM_AddVertexAndTriangle)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// ---- Normals and tangents ---------------------------------------------------------------

// A grid of cells x cells squares in y = 0 with a wave, texture coordinates over it.
Ref<TSurface> Grid(int cells) {
  const tools::GridMesh g = tools::MakeGridMesh(cells, 1);
  Ref<TSurface> s = New<TSurface>();
  for (size_t v = 0; v < g.positions.size() / 3; ++v)
    s->AddVertex2(g.positions[3 * v], g.positions[3 * v + 1], g.positions[3 * v + 2], 0, 0, 0, g.uvs[2 * v],
                  g.uvs[2 * v + 1], 0, 0, 255, 255, 255, 255);
  for (size_t t = 0; t < g.indices.size(); t += 3) s->AddTriangle(g.indices[t], g.indices[t + 1], g.indices[t + 2]);
  return s;
}

struct RawMesh {
  std::vector<float> positions, normals, uvs, tangents, binormals;
  std::vector<uint32_t> indices;
  explicit RawMesh(TSurface* s) {
    const int n = s->CountVertices();
    positions.assign(reinterpret_cast<const float*>(s->vertexarray->data->Buf()),
                     reinterpret_cast<const float*>(s->vertexarray->data->Buf()) + 3 * n);
    uvs.assign(reinterpret_cast<const float*>(s->texcoordarray[0]->data->Buf()),
               reinterpret_cast<const float*>(s->texcoordarray[0]->data->Buf()) + 2 * n);
    for (int k = 0; k < s->CountIndices(); ++k) indices.push_back(s->Index(k));
    normals.assign(3 * size_t(n), 0);
    tangents.assign(3 * size_t(n), 0);
    binormals.assign(3 * size_t(n), 0);
  }
  Vec3f P(uint32_t v) const { return {positions[3 * v], positions[3 * v + 1], positions[3 * v + 2]}; }
};

uint32_t Bits(float f) {
  if (f == 0.0f) f = 0.0f;
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// The same formulas as UpdateNormals over raw arrays: a standard hash map by position
// bits when smoothing, an accumulator per vertex otherwise.
void RawNormals(RawMesh& m, bool smooth) {
  const size_t n = m.positions.size() / 3;
  std::vector<Vec3f> sums(n);
  std::vector<int> keyOf(n, -1);
  std::unordered_map<uint64_t, int> byPosition;
  auto key = [&](uint32_t v) {
    if (keyOf[v] >= 0) return keyOf[v];
    int k = int(v);
    if (smooth) {
      const Vec3f p = m.P(v);
      const uint64_t h = (uint64_t(Bits(p.x)) * 0x9E3779B97F4A7C15ull) ^ (uint64_t(Bits(p.y)) << 21) ^ Bits(p.z);
      k = byPosition.emplace(h, int(byPosition.size())).first->second;
    }
    return keyOf[v] = k;
  };
  for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
    const uint32_t a = m.indices[t], b = m.indices[t + 1], c = m.indices[t + 2];
    const Vec3f face = (m.P(b) - m.P(a)).Cross(m.P(c) - m.P(b));
    for (uint32_t v : {a, b, c}) {
      Vec3f& s = sums[size_t(key(v))];
      s = s + face;
    }
  }
  for (size_t v = 0; v < n; ++v) {
    if (keyOf[v] < 0) continue;
    const Vec3f r = sums[size_t(keyOf[v])].Normalized();
    std::memcpy(&m.normals[3 * v], &r.x, 12);
  }
}

void RawTangents(RawMesh& m) {
  const size_t n = m.positions.size() / 3;
  std::fill(m.tangents.begin(), m.tangents.end(), 0.0f);
  std::fill(m.binormals.begin(), m.binormals.end(), 0.0f);
  std::vector<char> done(n, 0);
  for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
    const uint32_t a = m.indices[t], b = m.indices[t + 1], c = m.indices[t + 2];
    if (a == b || b == c || a == c || (done[a] && done[b] && done[c])) continue;
    const Vec3f e1 = m.P(b) - m.P(a), e2 = m.P(c) - m.P(a);
    const float ds1 = m.uvs[2 * b] - m.uvs[2 * a], dt1 = m.uvs[2 * b + 1] - m.uvs[2 * a + 1];
    const float ds2 = m.uvs[2 * c] - m.uvs[2 * a], dt2 = m.uvs[2 * c + 1] - m.uvs[2 * a + 1];
    const float d = ds1 * dt2 - ds2 * dt1, r = 1.0f / d;
    if (r == 0.0f || std::isnan(r)) continue;
    const float g = (d == 0.0f || r > 0.0f) ? 1.0f : -1.0f;
    const Vec3f tangent = ((e1 * dt2 - e2 * dt1) * g).Normalized(),
                binormal = ((e2 * ds1 - e1 * ds2) * g).Normalized();
    if (tangent == Vec3f{} || binormal == Vec3f{}) continue;
    for (uint32_t v : {a, b, c}) {
      if (done[v]) continue;
      std::memcpy(&m.tangents[3 * v], &tangent.x, 12);
      std::memcpy(&m.binormals[3 * v], &binormal.x, 12);
      done[v] = 1;
    }
  }
}

// range(0): 0 smooth normals, 1 flat normals, 2 tangents and binormals.
void BM_NormalsAndTangents(benchmark::State& state) {
  BenchWorld w;
  const int mode = int(state.range(0));
  Ref<TSurface> s = Grid(180);  // 32,761 vertices
  RawMesh raw(s.get());
  Pair t;
  std::string wrong;
  auto engine = [&] {
    const auto start = Clock::now();
    if (mode == 2)
      s->UpdateTangentsAndBinormals();
    else
      s->UpdateNormals(mode == 0 ? 1 : 0);
    return Seconds(start);
  };
  auto plain = [&] {
    const auto start = Clock::now();
    if (mode == 2)
      RawTangents(raw);
    else
      RawNormals(raw, mode == 0);
    benchmark::DoNotOptimize(raw.normals.data());
    return Seconds(start);
  };
  bench::AlternatingRounds(state, engine, plain, [&](double e, double b) {
    t.engine += e;
    t.raw += b;
    state.SetIterationTime(e);
    // The answers: the same vectors, to float rounding.
    if (!wrong.empty()) return;
    const std::vector<float>& mine = mode == 2 ? raw.tangents : raw.normals;
    TVertexArray* theirs = mode == 2 ? s->tangentarray.get() : s->normalarray.get();
    if (!theirs || size_t(theirs->data->Size()) != mine.size() * 4) {
      wrong = "the engine made no array of the plain loop's size";
      return;
    }
    const float* v = reinterpret_cast<const float*>(theirs->data->Buf());
    for (size_t k = 0; k < mine.size(); ++k)
      if (std::fabs(v[k] - mine[k]) > 1e-4f) {
        wrong = "the engine and the plain loop disagree";
        return;
      }
  });
  if (!wrong.empty()) return state.SkipWithError(("answers differ: " + wrong).c_str());
  t.Report(state, s->CountVertices(), "ns/vertex");
  state.SetLabel(mode == 0 ? "smooth normals" : mode == 1 ? "flat normals" : "tangents");
}
BENCHMARK(BM_NormalsAndTangents)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- A surface's Update, part by part ----------------------------------------------------

// A ray down through (x, z) against the surface's collision and against Bullet's shape of
// the same triangles: whether both hit at the same height.
bool SameRayHit(TSurface* s, btBvhTriangleMeshShape& shape, float x, float z) {
  Vec3f hit, normal;
  const bool engineHit = s->RayCast(Vec3f{x, 50, z}, Vec3f{x, -50, z}, hit, normal) != 0;
  bench::ClosestTriangleHit bullet(btVector3(x, 50, z), btVector3(x, -50, z));
  shape.performRaycast(&bullet, bullet.m_from, bullet.m_to);
  if (engineHit != (bullet.best <= 1)) return false;
  return !engineHit || std::fabs(hit.y - (50 - 100 * bullet.best)) <= 1e-3f;
}

// range(0): 0 bounds, 1 collision, 2 upload (needs a GL context).
void BM_SurfaceUpdateParts(benchmark::State& state) {
  BenchWorld w;
  const int part = int(state.range(0));
  if (part == 2 && !GraphicsOpen()) {
    state.SkipWithError("no GL context");
    return;
  }
  Ref<TSurface> s = Grid(180);
  s->UpdateNormals(1);
  s->UpdateTangentsAndBinormals();
  RawMesh raw(s.get());
  const int n = s->CountVertices();
  auto floats = [n](TVertexArray* a, int components) {
    const float* f = reinterpret_cast<const float*>(a->data->Buf());
    return std::vector<float>(f, f + size_t(n) * size_t(components));
  };
  raw.normals = floats(s->normalarray.get(), 3);
  raw.tangents = floats(s->tangentarray.get(), 3);
  raw.binormals = floats(s->binormalarray.get(), 3);
  std::vector<int> indices(raw.indices.begin(), raw.indices.end());
  // The engine's indices are 16-bit, and so are the ones the raw side uploads.
  std::vector<uint16_t> shortIndices(raw.indices.begin(), raw.indices.end());
  GLuint names[6] = {};
  float lo[3] = {}, hi[3] = {};
  std::string wrong;
  Pair t;
  auto engine = [&] {
    const auto start = Clock::now();
    if (part == 0)
      s->UpdateAABB();
    else if (part == 1)
      s->UpdateCollision();
    else
      s->Lock();
    if (part == 2) glFinish();
    return Seconds(start);
  };
  auto plain = [&] {
    const auto start = Clock::now();
    double checking = 0;
    if (part == 0) {
      for (int c = 0; c < 3; ++c) lo[c] = hi[c] = raw.positions[size_t(c)];
      for (int v = 1; v < n; ++v)
        for (int c = 0; c < 3; ++c) {
          lo[c] = std::min(lo[c], raw.positions[size_t(3 * v + c)]);
          hi[c] = std::max(hi[c], raw.positions[size_t(3 * v + c)]);
        }
      benchmark::DoNotOptimize(hi[2]);
    } else if (part == 1) {
      btTriangleIndexVertexArray array(int(indices.size() / 3), indices.data(), 12, n, raw.positions.data(), 12);
      btBvhTriangleMeshShape shape(&array, true);
      benchmark::DoNotOptimize(shape.getOptimizedBvh());
      const auto check = Clock::now();
      for (int k = 0; k < 16 && wrong.empty(); ++k)
        if (!SameRayHit(s.get(), shape, float((k * 37) % 180) + 0.37f, float((k * 53) % 180) + 0.71f))
          wrong = "the collision and Bullet's BVH give different hits";
      checking = Seconds(check);
    } else {
      // The same six arrays as Lock uploads, one buffer each.
      if (names[0] != 0) glDeleteBuffers(6, names);
      glGenBuffers(6, names);
      const std::pair<const void*, size_t> arrays[6] = {
          {shortIndices.data(), shortIndices.size() * 2}, {raw.positions.data(), raw.positions.size() * 4},
          {raw.normals.data(), raw.normals.size() * 4},   {raw.uvs.data(), raw.uvs.size() * 4},
          {raw.tangents.data(), raw.tangents.size() * 4}, {raw.binormals.data(), raw.binormals.size() * 4}};
      for (int k = 0; k < 6; ++k) {
        const GLenum target = k == 0 ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER;
        glBindBuffer(target, names[k]);
        glBufferData(target, GLsizeiptr(arrays[k].second), arrays[k].first, GL_STATIC_DRAW);
        glBindBuffer(target, 0);
      }
      glFinish();
    }
    return Seconds(start) - checking;
  };
  bench::AlternatingRounds(state, engine, plain, [&](double e, double b) {
    t.engine += e;
    t.raw += b;
    state.SetIterationTime(e);
  });
  // The answers of the last round.
  if (part == 0) {
    const AABBf box = s->aabb->Value();
    if (box.x0 != lo[0] || box.y0 != lo[1] || box.z0 != lo[2] || box.x1 != hi[0] || box.y1 != hi[1] ||
        box.z1 != hi[2])
      wrong = "the bounds differ";
  } else if (part == 2 && wrong.empty()) {
    const int engineNames[6] = {s->indicearray->buffer,      s->vertexarray->buffer,  s->normalarray->buffer,
                                s->texcoordarray[0]->buffer, s->tangentarray->buffer, s->binormalarray->buffer};
    for (int k = 0; k < 6; ++k)
      if (!bench::SameBuffer(k == 0 ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER, GLuint(engineNames[k]), names[k]))
        wrong = "the uploaded buffers differ";
    glDeleteBuffers(6, names);
  }
  if (!wrong.empty()) return state.SkipWithError(("answers differ: " + wrong).c_str());
  t.Report(state, n, "ns/vertex");
  state.SetLabel(part == 0 ? "bounds" : part == 1 ? "collision vs Bullet BVH" : "upload vs glBufferData");
}
BENCHMARK(BM_SurfaceUpdateParts)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- Queuing meshes for a camera pass -----------------------------------------------------

constexpr int kKinds = 100, kCopies = 100;  // 10,000 meshes on 300 surfaces

void BM_MeshDraw(benchmark::State& state) {
  BenchWorld w;
  std::vector<Ref<TMesh>> meshes;
  for (int k = 0; k < kKinds; ++k) {
    Ref<TMesh> kind = CreateMesh(nullptr);
    for (int s = 0; s < 3; ++s) {
      Ref<TSurface> surface = kind->AddSurface(nullptr);
      const float p[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
      for (int i = 0; i < 3; ++i) surface->AddVertex(p + 3 * i, nullptr, nullptr, nullptr);
      surface->AddTriangle(0, 1, 2);
    }
    kind->UpdateLocalAABB();
    for (int c = 0; c < kCopies; ++c) {
      Ref<TMesh> m = c == 0 ? kind : DownCast<TMesh>(kind->Copy(0).get());
      m->SetPositionf(float(c % 50) * 2, 0, float(k) * 2 + float(c / 50), 0);
      meshes.push_back(m);
    }
  }
  Ref<test::RecordingCamera> camera = New<test::RecordingCamera>();
  // The baseline's batches: preallocated, one per surface.
  std::vector<std::vector<float>> batches(kKinds * 3, std::vector<float>(kCopies * 16));
  std::vector<int> counts(kKinds * 3, 0);
  const AABBf view = camera->view;
  for (const Ref<TMesh>& m : meshes) m->Draw(camera.get(), 1);  // the batches grow to their size once
  camera->EndPass();
  Pair t;
  size_t engineQueued = 0, rawQueued = 0;
  {
    bench::AllocationCount allocations(state);  // the frames only; the counters come after
    auto engine = [&] {
      const auto start = Clock::now();
      for (const Ref<TMesh>& m : meshes) m->Draw(camera.get(), 1);
      double seconds = Seconds(start);
      engineQueued = 0;
      for (TSurface* s : camera->queue) engineQueued += size_t(s->batch->instance_count);
      const auto end = Clock::now();
      camera->EndPass();
      return seconds + Seconds(end);
    };
    auto raw = [&] {
      const auto start = Clock::now();
      std::fill(counts.begin(), counts.end(), 0);
      for (size_t i = 0; i < meshes.size(); ++i) {
        TMesh* m = meshes[i].get();
        if (!view.IntersectsPoint(Vec3f{m->aabb->cx, m->aabb->cy, m->aabb->cz}, m->aabb->radius)) continue;
        const Mat4f matrix = m->Matrix();
        for (int s = 0; s < 3; ++s) {
          const size_t b = (i / kCopies) * 3 + size_t(s);
          float* slot = batches[b].data() + 16 * counts[b]++;
          std::copy(matrix.data(), matrix.data() + 16, slot);
          slot[3] = slot[7] = slot[11] = slot[15] = 1;
        }
      }
      benchmark::DoNotOptimize(batches[0].data());
      const double seconds = Seconds(start);
      rawQueued = 0;
      for (int c : counts) rawQueued += size_t(c);
      return seconds;
    };
    bench::AlternatingRounds(state, engine, raw, [&](double e, double b) {
      t.engine += e;
      t.raw += b;
      state.SetIterationTime(e);
    });
  }
  // The answer: the same instances queued.
  if (engineQueued != rawQueued)
    return state.SkipWithError("answers differ: the engine and the plain loop queue different instances");
  t.Report(state, double(meshes.size()), "ns/mesh");
}
BENCHMARK(BM_MeshDraw)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The upload benchmark needs a GL context; without a display it is skipped.
  Graphics(64, 64);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
