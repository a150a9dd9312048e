// The framework's frame against the same frame drawn raw, and what each effect adds:
//
// - Frame: RenderFramework with every effect off over 1,000 cubes on the ground (ten
//   surfaces, instanced), against the same frame drawn raw into the renderer's own
//   buffers: clear, RenderWorld into the G-buffer, the light pass into the light
//   buffer, one full-screen copy into the back buffer. Rounds alternate; both end with
//   glFinish, and both must leave the same picture in the back buffer. Heap
//   allocations (the whole malloc family), shader programs, loaded textures and render
//   buffers made during the engine's steady frames are counted.
// - Parts: the passes the framework's frame adds, each timed alone.
// - Effects: the frame with one effect on, less the frame with none (which of the two
//   goes first alternates), in units of a raw full-screen textured quad drawn into the
//   back buffer, and of the frame's own plain post-filter pass, both timed in the same
//   rounds.
#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "allocation_count.h"
#include "alternating_rounds.h"
#include "assets/mesh.h"
#include "assets/primitives.h"
#include "assets/shader.h"
#include "assets/shader_commands.h"
#include "assets/texture.h"
#include "assets/texture_commands.h"
#include "engine/engine_boundaries.h"
#include "engine/engine_module.h"
#include "engine/framework_module.h"
#include "foundation/abstract_file_system.h"
#include "foundation/engine_globals.h"
#include "frame_checksum.h"
#include "platform/window.h"
#include "render/buffer.h"
#include "render/buffer_commands.h"
#include "render/camera.h"
#include "render/draw2d.h"
#include "render/framework.h"
#include "render/framework_commands.h"
#include "render/renderer.h"
#include "scene/pivot.h"
#include "scene/world.h"
#include "scene/world_commands.h"
#include "script/lua_state.h"

namespace {

using namespace gh;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1360, kHeight = 768;
constexpr int kCubes = 1000, kSurfaces = 10;

// Stands in for a directional light (god rays and caustics need a sun).
class BenchSun : public TPivot {
public:
  int GetClass() override { return kClassDirectionalLight; }
};

double Seconds(const std::function<void()>& work) {
  const auto t0 = Clock::now();
  work();
  glFinish();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// One framework with its scene, made once per program.
struct Scene {
  Scene() {
    Graphics(kWidth, kHeight);
    InitFrameworkModule();
    ConnectScriptAnswers();
    if (!GlobalLuaState) InitScripting(0);
    for (const char* folder : {"/Shaders", "/Effects", "/Materials"})
      RegisterAbstractPath(std::string(GH_APP_DIR) + folder);
    framework = CreateFramework();
    SetStats(0);
    background = New<TVec4>(Vec4f{0.1f, 0.2f, 0.3f, 1});
    SetBackgroundColor(background.get());
    TCamera* camera = framework->main->camera.get();
    camera->SetPositionf(0, 60, -70, 1);
    camera->SetRotationf(40, 0, 0, 1);
    std::vector<Ref<TMesh>> models;
    for (int k = 0; k < kSurfaces; ++k) models.push_back(CreateCube(nullptr));
    const int side = int(std::ceil(std::sqrt(double(kCubes))));
    for (int i = 0; i < kCubes; ++i) {
      Ref<TEntity> m = i < kSurfaces ? Ref<TEntity>(models[size_t(i)]) : models[size_t(i % kSurfaces)]->Copy(0);
      m->SetPositionf((float(i % side) - side / 2.0f) * 100.0f / float(side), 0.5f,
                      (float(i / side) - side / 2.0f) * 100.0f / float(side), 1);
      m->SetRotationf(0, float(i * 7 % 360), 0, 1);
      m->SetColorf(float(i % 3) / 2, float(i % 5) / 4, float(i % 7) / 6, 1, 0);
      cubes.push_back(m);
    }
    sun = New<BenchSun>();
    sun->SetRotationf(-160, 20, 0, 1);
    framework->main->world->lights->AddLast(sun.get());
    sun->Hide();
    // Everything loads and compiles once.
    for (int i = 0; i < 3; ++i) Engine();
  }

  void Engine() {
    SetBuffer(BackBuffer());
    RenderFramework();
  }

  void Raw() {
    TRenderer& r = *framework->renderer;
    SetBuffer(r.gbuffer.get());
    SetColor(background.get());
    ClearBuffer(3);
    SetColorf(1, 1, 1, 1);
    RenderWorld(0xB313);
    SetBuffer(r.lightbuffer.get());
    FrameLightPass(r.gbuffer.get());
    SetBuffer(BackBuffer());
    CopyBuffer(r.lightbuffer.get(), BackBuffer(), 2);
  }

  // One full-screen textured quad into the back buffer, without the engine: a GLSL
  // program of its own that copies a texel (llvmpipe draws fixed-function texturing on a
  // fast path that no shader pass gets).
  void Quad() {
    if (!quadProgram) quadProgram = QuadProgram();
    SetBuffer(BackBuffer());
    glUseProgram(quadProgram);
    glDisable(GL_BLEND);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, GLuint(framework->renderer->lightbuffer->GetColorBuffer(0)->Index()));
    glBegin(GL_QUADS);
    glTexCoord2f(0, 1);
    glVertex2f(0, 0);
    glTexCoord2f(0, 0);
    glVertex2f(0, kHeight);
    glTexCoord2f(1, 0);
    glVertex2f(kWidth, kHeight);
    glTexCoord2f(1, 1);
    glVertex2f(kWidth, 0);
    glEnd();
    glUseProgram(currentshader ? GLuint(currentshader->reference->program) : 0);
  }

  // The frame's plain post-filter pass (every effect off) alone: a full-screen pass
  // through the engine's shader, for scale.
  void PostFilterPass() {
    TRenderer& r = *framework->renderer;
    Ref<TShader> post = r.filter_post[0][0][0][0][0];
    SetBuffer(r.postbuffer[0].get());
    SetShader(post.get());
    TRenderer::DrawFlippedImage(r.lightbuffer->GetColorBuffer(0).get());
    SetShader(nullptr);
    SetBuffer(BackBuffer());
  }

  static GLuint QuadProgram() {
    const char* vert = "varying vec2 uv; void main() { gl_Position = ftransform(); uv = gl_MultiTexCoord0.xy; }";
    const char* frag =
        "uniform sampler2D image; varying vec2 uv; void main() { gl_FragColor = texture2D(image, uv); }";
    const GLuint program = glCreateProgram();
    for (auto [type, source] :
         {std::pair{GLenum(GL_VERTEX_SHADER), vert}, std::pair{GLenum(GL_FRAGMENT_SHADER), frag}}) {
      const GLuint shader = glCreateShader(type);
      glShaderSource(shader, 1, &source, nullptr);
      glCompileShader(shader);
      glAttachShader(program, shader);
    }
    glLinkProgram(program);
    return program;
  }

  GLuint quadProgram = 0;
  Ref<TFramework> framework;
  Ref<TVec4> background;
  std::vector<Ref<TEntity>> cubes;
  Ref<BenchSun> sun;
};

Scene& TheScene() {
  static Scene* scene = new Scene();
  return *scene;
}

size_t BufferCount(TRenderer& r) {
  size_t n = r.hdrbuffer.size();
  for (TBuffer* b :
       {r.gbuffer.get(), r.lightbuffer.get(), r.postbuffer[0].get(), r.postbuffer[1].get(), r.blurbuffer[0].get(),
        r.blurbuffer[1].get(), r.transparencybuffer.get(), r.reflectionbuffer.get(), r.reflectionlightbuffer.get()})
    n += b ? 1 : 0;
  return n;
}

void BM_FrameAgainstRaw(benchmark::State& state) {
  Scene& scene = TheScene();
  TRenderer& r = *scene.framework->renderer;
  long long allocations = 0;
  const size_t programs = shadercache().size(), textures = TextureReferenceMap().size(), buffers = BufferCount(r);
  TBuffer* gbuffer = r.gbuffer.get();
  // Each side starts from a cleared back buffer and must leave the same picture in it.
  auto picture = [](const std::function<void()>& frame, long long* allocations) {
    SetBuffer(BackBuffer());
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
    bench::Timed<uint64_t> r;
    const long long before = bench::g_allocations.load();
    r.seconds = Seconds(frame);
    if (allocations) *allocations += bench::g_allocations.load() - before;
    SetBuffer(BackBuffer());
    r.answer = bench::FrameChecksum(kWidth, kHeight);
    return r;
  };
  const auto [engineSeconds, rawSeconds] = bench::AgreeingRounds(
      state, [&] { return picture([&] { scene.Engine(); }, &allocations); },
      [&] { return picture([&] { scene.Raw(); }, nullptr); },
      [](uint64_t e, uint64_t raw) -> std::string {
        if (e == raw) return {};
        return "the framework's frame differs from the raw frame (checksums " + std::to_string(e) + " and " +
               std::to_string(raw) + ")";
      });
  const double n = double(state.iterations());
  if (n <= 0) return;
  state.counters["raw_ms"] = rawSeconds * 1e3 / n;
  state.counters["engine_over_raw"] = engineSeconds / rawSeconds;
  state.counters["allocs/frame"] = double(allocations) / n;
  bench::ReportAllocationSources(
      state, [&] { Seconds([&] { scene.Engine(); }); }, "frame");
  state.counters["new programs"] = double(shadercache().size() - programs);
  state.counters["new textures"] = double(TextureReferenceMap().size() - textures);
  state.counters["new buffers"] = double(BufferCount(r) - buffers) + (r.gbuffer.get() != gbuffer ? 1 : 0);
}
BENCHMARK(BM_FrameAgainstRaw)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Each effect on its own; the setting switched on and back off around the rounds.
struct Effect {
  const char* name;
  std::function<void(bool)> set;
};

void BM_EffectCost(benchmark::State& state) {
  Scene& scene = TheScene();
  static const std::vector<Effect> effects = {
      {"distance fog", [](bool on) { SetDistanceFog(on); }},
      {"bloom", [](bool on) { SetBloom(on); }},
      {"ambient occlusion", [](bool on) { SetSSAO(on ? 1 : 0); }},
      {"ray-traced occlusion", [](bool on) { SetSSAO(on ? 2 : 0); }},
      {"HDR", [](bool on) { SetHDR(on); }},
      {"near depth of field",
       [](bool on) {
         SetNearDOF(on);
         SetNearDOFRange(0, 60);
       }},
      {"far depth of field",
       [](bool on) {
         SetFarDOF(on);
         SetFarDOFRange(60, 120);
       }},
      {"god rays",
       [](bool on) {
         on ? TheScene().sun->Show() : TheScene().sun->Hide();
         SetGodRays(on);
       }},
      {"antialiasing", [](bool on) { SetAntialias(on); }},
      {"water and caustics",
       [](bool on) {
         on ? TheScene().sun->Show() : TheScene().sun->Hide();
         SetWater(on);
       }},
      {"statistics (mode 2)", [](bool on) { SetStats(on ? 2 : 0); }},
  };
  const Effect& effect = effects[size_t(state.range(0))];
  state.SetLabel(effect.name);
  double onSeconds = 0, offSeconds = 0, quadSeconds = 0, passSeconds = 0;
  effect.set(true);
  for (int i = 0; i < 3; ++i) scene.Engine();  // buffers, shaders and frames load once
  // The first frame after a switch may rebuild buffers or load files: it is not timed.
  // Which of the two frames is timed first alternates.
  auto frameWith = [&](bool on) {
    effect.set(on);
    scene.Engine();
    return Seconds([&] { scene.Engine(); });
  };
  bool onFirst = true;
  for (auto _ : state) {
    double on = 0, off = 0;
    if (onFirst) {
      on = frameWith(true);
      off = frameWith(false);
    } else {
      off = frameWith(false);
      on = frameWith(true);
      effect.set(false);
      scene.Engine();  // the quad and the pass below read the buffers a switch may free
    }
    onFirst = !onFirst;
    const double quad = Seconds([&] { scene.Quad(); });
    const double pass = Seconds([&] { scene.PostFilterPass(); });
    passSeconds += pass;
    onSeconds += on;
    offSeconds += off;
    quadSeconds += quad;
    state.SetIterationTime(on);
  }
  const double n = double(state.iterations());
  state.counters["added_ms"] = (onSeconds - offSeconds) * 1e3 / n;
  state.counters["quad_ms"] = quadSeconds * 1e3 / n;
  state.counters["in_quads"] = (onSeconds - offSeconds) / quadSeconds;
  state.counters["in_post_passes"] = (onSeconds - offSeconds) / passSeconds;
}
BENCHMARK(BM_EffectCost)->DenseRange(0, 10)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

// A frame with ambient occlusion, filtered anisotropically at the GPU's largest level
// against not at all (rounds alternate). AFilter is for surface textures: the
// screen-sized buffers the post passes sample are read texel for texel either way, so
// the two frames cost about the same and leave the same picture.
void BM_AnisotropyWithAmbientOcclusion(benchmark::State& state) {
  Scene& scene = TheScene();
  SetSSAO(1);
  auto frameWith = [&](int level) {
    AFilter(level);
    scene.Engine();  // the first frame after the switch is not timed
    bench::Timed<uint64_t> r;
    r.seconds = Seconds([&] { scene.Engine(); });
    SetBuffer(BackBuffer());
    r.answer = bench::FrameChecksum(kWidth, kHeight);
    return r;
  };
  const auto [filtered, plain] = bench::AgreeingRounds(
      state, [&] { return frameWith(MaxAFilter()); }, [&] { return frameWith(1); },
      [](uint64_t f, uint64_t p) -> std::string {
        if (f == p) return {};
        return "anisotropic filtering changed the frame (checksums " + std::to_string(f) + " and " +
               std::to_string(p) + ")";
      });
  AFilter(1);
  SetSSAO(0);
  const double n = double(state.iterations());
  if (n <= 0) return;
  state.counters["plain_ms"] = plain * 1e3 / n;
  state.counters["filtered_over_plain"] = filtered / plain;
}
BENCHMARK(BM_AnisotropyWithAmbientOcclusion)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Full-screen passes a frame may add, each timed alone (the world's render beside them
// for scale): the background drawn as a rectangle into the G-buffer's four targets (the
// way without per-target clears) against a clear, the post filter (which any effect
// switches on), and the copies of colour and depth into the window (a plain frame
// makes both in one pass).
void BM_FrameParts(benchmark::State& state) {
  Scene& scene = TheScene();
  TRenderer& r = *scene.framework->renderer;
  Ref<TShader> clear = LoadShader("abstract::postfilter.vert", "abstract::clearcolor.frag", "", 120);
  Ref<TShader> post = r.ChoosePostFilter();
  const std::pair<const char*, std::function<void()>> parts[] = {
      {"background_ms",
       [&] {
         SetBuffer(r.gbuffer.get());
         ClearBuffer(1);
         SetShader(clear.get());
         DrawRect(0, 0, kWidth, kHeight);
         SetShader(nullptr);
       }},
      {"clear_ms",
       [&] {
         SetBuffer(r.gbuffer.get());
         ClearBuffer(3);
       }},
      {"world_ms", [&] { RenderWorld(0xB313); }},
      {"post_filter_ms",
       [&] {
         SetBuffer(r.postbuffer[0].get());
         SetShader(post.get());
         TRenderer::DrawFlippedImage(r.lightbuffer->GetColorBuffer(0).get());
         SetShader(nullptr);
       }},
      {"copy_colour_ms", [&] { CopyBuffer(r.postbuffer[0].get(), BackBuffer(), 2); }},
      {"copy_depth_ms", [&] { CopyBuffer(r.gbuffer.get(), BackBuffer(), 1); }},
  };
  double seconds[std::size(parts)] = {};
  for (auto _ : state)
    for (size_t i = 0; i < std::size(parts); ++i) seconds[i] += Seconds(parts[i].second);
  for (size_t i = 0; i < std::size(parts); ++i)
    state.counters[parts[i].first] = seconds[i] * 1e3 / double(state.iterations());
  SetBuffer(BackBuffer());
}
BENCHMARK(BM_FrameParts)->Iterations(30)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
