// The camera pass against raw work doing the same:
//
// - Submit: a camera renders 1,000 or 10,000 cube meshes made from 10 surfaces (the
//   octree walk, the queues, AddInstance and the instanced batch draws, RenderWorld as a
//   script calls it), against raw GL drawing the same instances with the same shader
//   (the instance matrices uploaded and one glDrawElementsInstancedARB per pass of 32).
//   Both draw into the 1360 x 768 back buffer and end with glFinish; the rounds
//   alternate. Heap allocations of the engine's frame are counted.
// - Culling: the octree walk of a perspective camera (its real frustum) over 10,000,
//   100,000 and 1,000,000 entities on the ground, 1 % of them in view, against a
//   brute-force test of packed bounding spheres making the engine's tests for such a
//   camera (the far range, then the frustum's faces); both must see the same entities.
#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "allocation_count.h"
#include "alternating_rounds.h"
#include "assets/mesh.h"
#include "assets/primitives.h"
#include "assets/shader.h"
#include "assets/surface.h"
#include "engine/engine_module.h"
#include "foundation/abstract_file_system.h"
#include "foundation/engine_globals.h"
#include "frame_checksum.h"
#include "physics/world_creation.h"
#include "platform/window.h"
#include "render/camera.h"
#include "render/camera_commands.h"
#include "scene/octree.h"
#include "scene/world.h"
#include "scene/world_commands.h"
#include "script/lua_state.h"
#include "tests/scene/scene_test_objects.h"

namespace {

using namespace gh;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1360, kHeight = 768;
constexpr int kSurfaces = 10;

void StartEngine() {
  static bool started = false;
  if (started) return;
  started = true;
  Graphics(kWidth, kHeight);
  InitEngineModule();
  if (!GlobalLuaState) InitScripting(0);
  RegisterAbstractPath(GH_SOURCE_DIR "/data/app/Shaders");
}

double Seconds(const std::function<void()>& work) {
  const auto t0 = Clock::now();
  work();
  glFinish();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// ---- Submit -------------------------------------------------------------------------------

// The instances of one surface as the raw side draws them: matrices with the colour in
// their fourth rows, as the batch holds them.
struct RawSurface {
  TSurface* surface;
  std::vector<float> matrices;
};

// What the raw side binds: the surface's buffers, as client arrays of GL buffers (the
// cube has no colour array: its vertices are white).
void BindArrays(TSurface* s) {
  glBindBuffer(GL_ARRAY_BUFFER, GLuint(s->vertexarray->buffer));
  glVertexPointer(3, GL_FLOAT, 0, nullptr);
  glEnableClientState(GL_VERTEX_ARRAY);
  glBindBuffer(GL_ARRAY_BUFFER, GLuint(s->normalarray->buffer));
  glNormalPointer(GL_FLOAT, 0, nullptr);
  glEnableClientState(GL_NORMAL_ARRAY);
  glBindBuffer(GL_ARRAY_BUFFER, GLuint(s->texcoordarray[0]->buffer));
  glTexCoordPointer(2, GL_FLOAT, 0, nullptr);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, GLuint(s->indicearray->buffer));
}

void UnbindArrays() {
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void BM_SubmitInstanced(benchmark::State& state) {
  StartEngine();
  const int count = int(state.range(0));
  Ref<TWorld> world = CreateWorld();
  Ref<TCamera> camera = CreateCamera(nullptr);
  camera->SetPositionf(0, 60, -70, 1);
  camera->SetRotationf(40, 0, 0, 1);
  camera->clscolor = New<TVec4>(Vec4f{0.1f, 0.2f, 0.3f, 1});
  // Ten cube meshes with a surface each, and copies of them on the ground in a square.
  std::vector<Ref<TMesh>> meshes;
  for (int k = 0; k < kSurfaces; ++k) meshes.push_back(CreateCube(nullptr));
  const int side = int(std::ceil(std::sqrt(double(count))));
  std::vector<RawSurface> raw(kSurfaces);
  for (int k = 0; k < kSurfaces; ++k) raw[size_t(k)].surface = meshes[size_t(k)]->GetSurface(1);
  for (int i = 0; i < count; ++i) {
    Ref<TEntity> m = i < kSurfaces ? Ref<TEntity>(meshes[size_t(i)]) : meshes[size_t(i % kSurfaces)]->Copy(0);
    const float x = (float(i % side) - side / 2.0f) * 100.0f / float(side);
    const float z = (float(i / side) - side / 2.0f) * 100.0f / float(side);
    m->SetPositionf(x, 0.5f, z, 1);
    m->SetRotationf(0, float(i * 7 % 360), 0, 1);
    // Small enough that turned neighbours never overlap (where they did, the picture
    // depended on the drawing order), and in view range to the far corners (the raw
    // side draws every cube).
    m->SetScalef(0.7f, 0.7f, 0.7f);
    m->viewdistance = 2;
    m->SetColorf(float(i % 3) / 2, float(i % 5) / 4, float(i % 7) / 6, 1, 0);
    Mat4f mat = m->Matrix();
    float* e = mat.data();
    const Vec4f c = m->ColorValue();
    e[3] = c.x, e[7] = c.y, e[11] = c.z, e[15] = c.w;
    std::vector<float>& into = raw[size_t(i % kSurfaces)].matrices;
    into.insert(into.end(), e, e + 16);
    if (i >= kSurfaces) meshes.push_back(static_cast<TMesh*>(m.get()));
  }
  RenderWorld(0);
  Ref<TShader> shader = LoadShader("abstract::mesh.vert", "abstract::mesh.frag", "", 120);
  const GLhandleARB program = GLhandleARB(shader->reference->program);
  const GLint matrixLocation = shader->reference->uniform_instancematrix->index;
  const GLint offsetLocation = shader->reference->uniform_instanceoffset
                                   ? shader->reference->uniform_instanceoffset->index
                                   : -1;
  const Mat4f projection = camera->projectionmatrix->Value(), view = camera->modelviewmatrix->Value();

  auto engine = [&] { RenderWorld(0); };
  auto rawDraw = [&] {
    glViewport(0, 0, kWidth, kHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(projection.data());
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(view.data());
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glClearColor(0.1f, 0.2f, 0.3f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glUseProgramObjectARB(program);
    for (const RawSurface& r : raw) {
      BindArrays(r.surface);
      const int n = int(r.matrices.size() / 16), indices = r.surface->CountIndices();
      for (int first = 0; first < n; first += MaxBatchSize) {
        const int passCount = std::min(MaxBatchSize, n - first);
        glUniformMatrix4fvARB(matrixLocation, passCount, GL_FALSE, r.matrices.data() + size_t(first) * 16);
        if (offsetLocation >= 0) glUniform1iARB(offsetLocation, first);
        glDrawElementsInstancedARB(GL_TRIANGLES, indices, GL_UNSIGNED_SHORT, nullptr, passCount);
      }
      UnbindArrays();
    }
    glUseProgramObjectARB(0);
  };

  Seconds(engine);
  Seconds(rawDraw);
  long long allocations = 0, rawAllocations = 0;
  // Each side's frame, and the picture it left in the back buffer (read back outside
  // the timing), which must be the other side's.
  auto run = [&](const std::function<void()>& draw, long long& counted) {
    bench::Timed<uint64_t> r;
    const long long before = bench::g_allocations.load();
    r.seconds = Seconds(draw);
    counted += bench::g_allocations.load() - before;
    r.answer = bench::FrameChecksum(kWidth, kHeight);
    return r;
  };
  const auto [engineSeconds, rawSeconds] = bench::AgreeingRounds(
      state, [&] { return run(engine, allocations); }, [&] { return run(rawDraw, rawAllocations); },
      [](uint64_t e, uint64_t r) -> std::string {
        if (e == r) return {};
        return "the engine's frame differs from the raw frame (checksums " + std::to_string(e) + " and " +
               std::to_string(r) + ")";
      });
  const double n = double(state.iterations());
  if (n <= 0) return;
  state.counters["raw_us"] = rawSeconds * 1e6 / n;
  state.counters["engine_over_raw"] = engineSeconds / rawSeconds;
  state.counters["ns/entity"] = engineSeconds * 1e9 / (n * count);
  state.counters["raw ns/entity"] = rawSeconds * 1e9 / (n * count);
  state.counters["allocs/frame"] = double(allocations) / n;
  state.counters["raw allocs/frame"] = double(rawAllocations) / n;
  bench::ReportAllocationSources(state, engine, "frame");
  state.counters["batches"] = world->stats_batchesdrawn;
  camera = nullptr;
  meshes.clear();
  world->Free();
  world = nullptr;
  currentworld = nullptr;
  GCCollect();
}
BENCHMARK(BM_SubmitInstanced)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMicrosecond);

// ---- Culling ----------------------------------------------------------------------------------

int g_visible = 0;
int CountVisible(TEntity*, CullCamera*, Object*) { return ++g_visible; }

// Entities of the camera's view class on the ground of a 2000-unit square; the camera
// stands at one side looking across with a far range of a tenth of it, so that its
// 90-degree frustum holds 1 % of them.
struct CullingScene {
  explicit CullingScene(int count) {
    world = CreateWorld();
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> place(-1000, 1000), size(0.3f, 2);
    entities.reserve(size_t(count));
    bounds.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
      const float r = size(rng);
      Ref<test::TestEntity> e = test::MakeBox({place(rng), r, place(rng)}, r);
      e->viewdistance = 3;
      entities.push_back(e);
    }
    world->UpdateOctree();
    for (const Ref<test::TestEntity>& e : entities) {
      e->UpdateRecursiveAABB(0);
      const AABBf b = e->recursiveaabb->Value();
      bounds.push_back({b.cx, b.cy, b.cz, b.radius});
    }
    camera = CreateCamera(nullptr);
    camera->SetPositionf(0, 2, -1000 + 100, 1);
    camera->SetViewRange(0.1f, 200);
    camera->cullrange = {50, 125, 500, 200};
    camera->UpdateViewport();
    camera->UpdateFrustum();
    // The tests the engine makes of each entity for this camera: the far range from the
    // camera, then the frustum's faces (outward normals) against the bounding sphere.
    CullCamera::SphereCullShape shape;
    if (!camera->DescribeSphereCull(shape)) std::abort();
    planeCount = shape.planeCount;
    for (int i = 0; i < planeCount; ++i) planes[i] = shape.planes[i];
    eye = camera->WorldPosition();
    far = camera->FarRange();
  }
  ~CullingScene() {
    camera = nullptr;
    entities.clear();
    world->Free();
    world = nullptr;
    currentworld = nullptr;
    GCCollect();
  }
  Ref<TWorld> world;
  Ref<TCamera> camera;
  std::vector<Ref<test::TestEntity>> entities;
  std::vector<Vec4f> bounds;  // centre and radius, packed
  Planef planes[CullCamera::SphereCullShape::kMaxPlanes];
  int planeCount = 0;
  Vec3f eye;
  float far = 0;
};

void BM_OctreeCulling(benchmark::State& state) {
  StartEngine();
  const int count = int(state.range(0));
  CullingScene scene(count);
  TOctreeNode* octree = scene.world->octree.get();
  int bruteVisible = 0, disagreements = 0;
  double octreeSeconds = 0, bruteSeconds = 0;
  bool octreeFirst = true;
  for (auto _ : state) {
    auto walk = [&] {
      const auto t0 = Clock::now();
      CullTick += 1;
      g_visible = 0;
      octree->ForEachVisibleEntityDo(scene.camera.get(), &CountVisible, nullptr, 1);
      benchmark::DoNotOptimize(g_visible);
      return std::chrono::duration<double>(Clock::now() - t0).count();
    };
    auto brute = [&] {
      const auto t0 = Clock::now();
      int visible = 0;
      for (const Vec4f& s : scene.bounds) {
        const float dx = s.x - scene.eye.x, dy = s.y - scene.eye.y, dz = s.z - scene.eye.z, reach = scene.far + s.w;
        bool in = dx * dx + dy * dy + dz * dz <= reach * reach;
        for (int i = 0; in && i < scene.planeCount; ++i) in = scene.planes[i].Distance({s.x, s.y, s.z}) <= s.w;
        visible += in ? 1 : 0;
      }
      bruteVisible = visible;
      benchmark::DoNotOptimize(bruteVisible);
      return std::chrono::duration<double>(Clock::now() - t0).count();
    };
    double o, b;
    if (octreeFirst) {
      o = walk();
      b = brute();
    } else {
      b = brute();
      o = walk();
    }
    octreeFirst = !octreeFirst;
    if (g_visible != bruteVisible && disagreements++ == 0) {
      const std::string why = "answers differ: the walk saw " + std::to_string(g_visible) +
                              " entities, the brute-force test " + std::to_string(bruteVisible);
      state.SkipWithError(why.c_str());
    }
    octreeSeconds += o;
    bruteSeconds += b;
    state.SetIterationTime(o);
  }
  const double n = double(state.iterations());
  state.counters["visible"] = g_visible;
  state.counters["brute visible"] = bruteVisible;
  state.counters["ns/entity"] = octreeSeconds * 1e9 / (n * count);
  state.counters["brute ns/entity"] = bruteSeconds * 1e9 / (n * count);
  state.counters["octree_over_brute"] = octreeSeconds / bruteSeconds;
}
BENCHMARK(BM_OctreeCulling)->Arg(10000)->Arg(100000)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
