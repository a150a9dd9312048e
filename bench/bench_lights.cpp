// Lights against raw work doing the same:
//
// - The light pass: RenderLights over a G-buffer lit by 1, 8 or 64 lights of one kind,
//   against a raw GL loop drawing one full-screen quad per light with one program (the
//   directional light's, so both sides shade alike). CPU time (the calls, the work
//   finished before and not counted) and the time with glFinish, both sides into the
//   same light buffer, rounds alternating. Shader loads, uniform lookups by name and
//   allocations of the steady pass are counted.
// - Shadow maps: a directional light's three stages and a point light's six faces over
//   1,000 cubes on the ground, per stage or face, against the camera pass rendering the
//   same cubes (the same octree walk and batches) into a buffer of the same size.
// - A steady lit frame with shadows (a directional, a point and a spot light, 200
//   casters, one of them turning): the world update, the world render and the light
//   pass as a script composes them; heap allocations per frame.
#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <vector>

#include "allocation_count.h"
#include "alternating_rounds.h"
#include "assets/mesh.h"
#include "assets/primitives.h"
#include "assets/shader.h"
#include "assets/shader_commands.h"
#include "assets/texture.h"
#include "engine/engine_module.h"
#include "foundation/abstract_file_system.h"
#include "foundation/engine_globals.h"
#include "physics/world_creation.h"
#include "platform/window.h"
#include "render/buffer.h"
#include "render/buffer_commands.h"
#include "render/camera.h"
#include "render/camera_commands.h"
#include "render/directional_light.h"
#include "render/draw2d.h"
#include "render/light_commands.h"
#include "render/light_shaders.h"
#include "render/point_light.h"
#include "render/spot_light.h"
#include "scene/world.h"
#include "scene/world_commands.h"
#include "script/lua_state.h"

namespace {

using namespace gh;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 640, kHeight = 360;

void StartEngine() {
  static bool started = false;
  if (started) return;
  started = true;
  Graphics(1360, 768);
  InitEngineModule();
  if (!GlobalLuaState) InitScripting(0);
  RegisterAbstractPath(GH_SOURCE_DIR "/data/app/Shaders");
}

// Uniform lookups by name, counted through GL's own entry points while installed.
long long g_uniformLookups = 0;
PFNGLGETUNIFORMLOCATIONARBPROC g_lookupARB = nullptr;
PFNGLGETUNIFORMLOCATIONPROC g_lookup = nullptr;
GLint GLAPIENTRY CountedLookupARB(GLhandleARB program, const GLcharARB* name) {
  ++g_uniformLookups;
  return g_lookupARB(program, name);
}
GLint GLAPIENTRY CountedLookup(GLuint program, const GLchar* name) {
  ++g_uniformLookups;
  return g_lookup(program, name);
}
struct CountUniformLookups {
  CountUniformLookups() {
    g_lookupARB = __glewGetUniformLocationARB;
    g_lookup = __glewGetUniformLocation;
    __glewGetUniformLocationARB = CountedLookupARB;
    __glewGetUniformLocation = CountedLookup;
  }
  ~CountUniformLookups() {
    __glewGetUniformLocationARB = g_lookupARB;
    __glewGetUniformLocation = g_lookup;
  }
};

double Since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// The calls' time (the GL work before them finished first), and the time until the work
// they queued is done too.
struct Times {
  double cpu = 0, finished = 0;
};

Times Measure(const std::function<void()>& work) {
  glFinish();
  const auto t0 = Clock::now();
  work();
  Times t;
  t.cpu = Since(t0);
  glFinish();
  t.finished = Since(t0);
  return t;
}

// A floor seen from above with a ring of cubes, a camera, a G-buffer and a light buffer.
struct LitScene {
  LitScene() {
    world = CreateWorld();
    camera = CreateCamera(nullptr);
    camera->SetPositionf(0, 30, -30, 1);
    camera->SetRotationf(45, 0, 0, 1);
    floor = CreatePlane(nullptr);
    floor->SetScalef(40, 1, 40);
    gbuffer = CreateBuffer(kWidth, kHeight, 1 | 2 | 4 | 8 | 16);
    lightbuffer = CreateBuffer(kWidth, kHeight, 1 | 2);
  }
  ~LitScene() {
    SetBuffer(BackBuffer());
    lights.clear();
    casters.clear();
    floor = nullptr;
    camera = nullptr;
    gbuffer = lightbuffer = nullptr;
    world->Free();
    world = nullptr;
    currentworld = nullptr;
    GCCollect();
  }
  void AddCasters(int n, float radius) {
    for (int i = 0; i < n; ++i) {
      Ref<TMesh> cube = CreateCube(nullptr);
      const float a = float(i) * 6.2831853f / float(n), r = radius * (0.3f + 0.7f * float(i % 7) / 6);
      cube->SetPositionf(std::cos(a) * r, 1, std::sin(a) * r, 1);
      casters.push_back(cube);
    }
  }
  void RenderGBuffer() {
    SetBuffer(gbuffer.get());
    RenderWorld(0);
  }
  void Light() {
    SetBuffer(lightbuffer.get());
    RenderLights(gbuffer.get());
  }

  Ref<TWorld> world;
  Ref<TCamera> camera;
  Ref<TMesh> floor;
  std::vector<Ref<TMesh>> casters;
  std::vector<Ref<TLight>> lights;
  Ref<TBuffer> gbuffer, lightbuffer;
};

// ---- The light pass ------------------------------------------------------------------------

void BM_RenderLights(benchmark::State& state) {
  StartEngine();
  const int kind = int(state.range(0)), count = int(state.range(1));
  LitScene scene;
  SetShadowQuality(0);
  for (int i = 0; i < count; ++i) {
    const float a = float(i) * 6.2831853f / float(count), r = 4 + float(i % 5) * 3;
    Ref<TLight> light;
    if (kind == kLightKindPoint) {
      light = CreatePointLight(8, nullptr);
    } else if (kind == kLightKindSpot) {
      light = CreateSpotLight(12, nullptr);
      light->SetRotationf(90, 0, 0, 1);
    } else {
      light = CreateDirectionalLight(nullptr);
      light->SetRotationf(60, float(i * 37 % 360), 0, 1);
    }
    light->SetPositionf(std::cos(a) * r, 3, std::sin(a) * r, 1);
    const float c = 1.0f / float(count);
    light->SetColorf(c, c, c, 1, 0);
    scene.lights.push_back(light);
  }
  scene.RenderGBuffer();
  scene.Light();  // loads the variants the pass needs

  // The raw side: one program, the G-buffer on its units, one full-screen quad per light
  // added up.
  TShader* shader = GetLightShader(kLightKindDirectional, 0, 1, 0, 0, 0, 0, 0, 1);
  const GLhandleARB program = GLhandleARB(shader->reference->program);
  const GLint direction = shader->reference->uniform_lightdirection->index;
  TBuffer& g = *scene.gbuffer;
  auto raw = [&] {
    SetBuffer(scene.lightbuffer.get());
    g.colorbuffer[0]->Bind(0);
    g.depthbuffer->Bind(1);
    g.colorbuffer[1]->Bind(2);
    g.colorbuffer[2]->Bind(3);
    g.colorbuffer[3]->Bind(7);
    glUseProgramObjectARB(program);
    glDisable(GL_DEPTH_TEST);
    glBlendFunc(GL_ONE, GL_ONE);
    for (int i = 0; i < count; ++i) {
      if (i == 1) glEnable(GL_BLEND);
      const float c = 1.0f / float(count);
      const GLfloat colour[4] = {c, c, c, 1};
      glLightfv(GL_LIGHT0, GL_DIFFUSE, colour);
      glUniform3fARB(direction, 0.1f * float(i % 3), 1, 0.2f);
      glBegin(GL_QUADS);
      glTexCoord2f(0, 0), glVertex2f(0, 0);
      glTexCoord2f(0, 1), glVertex2f(0, float(kHeight));
      glTexCoord2f(1, 1), glVertex2f(float(kWidth), float(kHeight));
      glTexCoord2f(1, 0), glVertex2f(float(kWidth), 0);
      glEnd();
    }
    glDisable(GL_BLEND);
    glUseProgramObjectARB(0);
  };
  auto engine = [&] { scene.Light(); };
  Measure(raw);
  Measure(engine);

  Times e{}, r{};
  long long allocations = 0;
  const size_t programs = shadercache().size();
  const long long lookups = g_uniformLookups;
  CountUniformLookups counting;
  auto runEngine = [&] {
    const long long before = bench::g_allocations.load();
    const Times t = Measure(engine);
    allocations += bench::g_allocations.load() - before;
    return t;
  };
  bench::AlternatingRounds(
      state, runEngine, [&] { return Measure(raw); },
      [&](Times te, Times tr) {
        e.cpu += te.cpu, e.finished += te.finished;
        r.cpu += tr.cpu, r.finished += tr.finished;
        state.SetIterationTime(te.finished);
      });
  const double n = double(state.iterations());
  state.counters["cpu_us"] = e.cpu * 1e6 / n;
  state.counters["raw_cpu_us"] = r.cpu * 1e6 / n;
  state.counters["cpu_ratio"] = e.cpu / r.cpu;
  state.counters["finish_ratio"] = e.finished / r.finished;
  state.counters["allocs/frame"] = double(allocations) / n;
  state.counters["new programs"] = double(shadercache().size() - programs);
  state.counters["lookups/frame"] = double(g_uniformLookups - lookups) / n;
  bench::ReportAllocationSources(state, engine, "frame");
  SetShadowQuality(2);
}
BENCHMARK(BM_RenderLights)
    ->ArgNames({"kind", "lights"})
    ->ArgsProduct({{kLightKindPoint, kLightKindSpot, kLightKindDirectional}, {1, 8, 64}})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// ---- Shadow maps -----------------------------------------------------------------------------

// The camera pass over the same casters into a buffer of the shadow map's size, looking
// as the light's stage or face looks (orthographic for a stage, 90 degrees for a face).
void BM_ShadowMaps(benchmark::State& state) {
  StartEngine();
  const bool directional = state.range(0) == 0;
  LitScene scene;
  scene.floor->SetShadowMode(0, 0);
  scene.AddCasters(1000, 18);
  SetShadowQuality(2);
  const int resolution = 256;
  Ref<TLight> light;
  Ref<TDirectionalLight> sun;
  Ref<TPointLight> point;
  if (directional) {
    sun = CreateDirectionalLight(nullptr);
    sun->SetRotationf(90, 0, 0, 1);
    SetShadowmapSize(sun.get(), resolution);
    light = sun;
  } else {
    point = CreatePointLight(40, nullptr);
    point->SetPositionf(0, 8, 0, 1);
    SetShadowmapSize(point.get(), resolution);
    light = point;
  }
  Ref<TBuffer> target = CreateBuffer(resolution, resolution, 1 | 2);
  Ref<TCamera> viewer = CreateCamera(nullptr);
  viewer->clscolor = New<TVec4>(Vec4f{0, 0, 0, 1});
  if (directional) {
    // Stage 2's view: the whole ring from above.
    viewer->SetPositionf(0, 100, 0, 1);
    viewer->SetRotationf(90, 0, 0, 1);
    CameraProjMode(viewer.get(), 2);
    CameraZoom(viewer.get(), float(resolution) / 40);
  } else {
    viewer->SetPositionf(0, 8, 0, 1);
    viewer->SetRotationf(90, 0, 0, 1);
  }
  const int passes = directional ? 3 : 6;

  auto engine = [&] {
    if (point) point->drawShadowNeeded = kPointLightAllFlags;
    light->RenderShadow(scene.camera.get());
  };
  // Without shadows of its own: the viewer would otherwise draw the light's maps too.
  auto cameraPass = [&] {
    SetShadowQuality(0);
    SetBuffer(target.get());
    for (int i = 0; i < passes; ++i) viewer->Render();
    SetShadowQuality(2);
  };
  scene.world->Render(0);  // octree and matrices up to date
  Measure(engine);
  Measure(cameraPass);
  double e = 0, r = 0;
  long long allocations = 0;
  auto runEngine = [&] {
    const long long before = bench::g_allocations.load();
    const Times t = Measure(engine);
    allocations += bench::g_allocations.load() - before;
    return t;
  };
  bench::AlternatingRounds(
      state, runEngine, [&] { return Measure(cameraPass); },
      [&](Times te, Times tr) {
        e += te.finished;
        r += tr.finished;
        state.SetIterationTime(te.finished / passes);
      });
  const double n = double(state.iterations());
  state.counters["pass_us"] = e * 1e6 / (n * passes);
  state.counters["camera_pass_us"] = r * 1e6 / (n * passes);
  state.counters["ratio"] = e / r;
  state.counters["ns/caster"] = e * 1e9 / (n * passes * 1000);
  state.counters["allocs/pass"] = double(allocations) / (n * passes);
  bench::ReportAllocationSources(state, engine, "pass", passes);
  SetBuffer(BackBuffer());
}
BENCHMARK(BM_ShadowMaps)
    ->ArgName("point")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMicrosecond);

// ---- A steady lit frame ---------------------------------------------------------------------

void BM_LitFrame(benchmark::State& state) {
  StartEngine();
  LitScene scene;
  scene.AddCasters(200, 15);
  SetShadowQuality(2);
  Ref<TDirectionalLight> sun = CreateDirectionalLight(nullptr);
  sun->SetRotationf(60, 30, 0, 1);
  Ref<TPointLight> point = CreatePointLight(10, nullptr);
  point->SetPositionf(-5, 3, 0, 1);
  Ref<TSpotLight> spot = CreateSpotLight(15, nullptr);
  spot->SetPositionf(5, 8, 0, 1);
  spot->SetRotationf(90, 0, 0, 1);
  // A script's whole frame: the world update (where freed objects are collected, as at
  // a flip), the world into the G-buffer, the lights.
  auto frame = [&] {
    UpdateWorld(1);
    scene.RenderGBuffer();
    scene.Light();
    // One caster moves every frame: the lights whose maps hold it draw them again.
    scene.casters[0]->Turnf(0, 1, 0, 0);
  };
  for (int i = 0; i < 3; ++i) frame();
  const long long lookups = g_uniformLookups;
  CountUniformLookups counting;
  long long allocations = 0;
  double seconds = 0;
  for (auto _ : state) {
    const long long before = bench::g_allocations.load();
    const Times t = Measure(frame);
    allocations += bench::g_allocations.load() - before;
    seconds += t.finished;
    state.SetIterationTime(t.finished);
  }
  const double n = double(state.iterations());
  state.counters["allocs/frame"] = double(allocations) / n;
  state.counters["frame_ms"] = seconds * 1e3 / n;
  state.counters["lookups/frame"] = double(g_uniformLookups - lookups) / n;
  bench::ReportAllocationSources(state, frame, "frame");
}
BENCHMARK(BM_LitFrame)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
