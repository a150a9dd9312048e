// Shaders and materials against the same GL calls made raw, on llvmpipe.
//
// Each benchmark alternates engine and raw rounds of the same work in one process:
// the engine time is the benchmark's time, the raw time and the ratio are counters.
// A round is 1000 operations.
#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "alternating_rounds.h"
#include "assets/material.h"
#include "assets/material_commands.h"
#include "assets/shader.h"
#include "assets/shader_commands.h"
#include "assets/texture.h"
#include "engine/engine_module.h"
#include "foundation/abstract_file_system.h"
#include "foundation/log.h"
#include "platform/window.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRound = 1000;

template <class Engine, class Raw>
void Alternate(benchmark::State& state, Engine&& engine, Raw&& raw) {
  auto time = [](auto&& work) {
    const auto t0 = Clock::now();
    for (int i = 0; i < kRound; ++i) work(i);
    glFinish();
    return std::chrono::duration<double>(Clock::now() - t0).count();
  };
  const auto [engineSeconds, rawSeconds] =
      bench::AlternatingRounds(state, [&] { return time(engine); }, [&] { return time(raw); });
  state.counters["raw_ns_per_op"] = benchmark::Counter(rawSeconds * 1e9 / double(state.iterations() * kRound));
  state.counters["ns_per_op"] = benchmark::Counter(engineSeconds * 1e9 / double(state.iterations() * kRound));
  state.counters["engine_over_raw"] = benchmark::Counter(engineSeconds / rawSeconds);
}

gh::Ref<gh::TShader> MeshShader() {
  return gh::LoadShader("abstract::mesh.vert", "abstract::mesh.frag", "", 120);
}

// A uniform set through the cached TUniform against glUniform1f on the bound program.
void UniformSet(benchmark::State& state) {
  gh::Ref<gh::TShader> s = MeshShader();
  gh::SetShader(s.get());
  gh::TUniform* u = s->reference->GetUniform("gloss", 0);
  const GLint location = u->index;
  Alternate(state, [&](int i) { u->SetFloat(float(i)); }, [&](int i) { glUniform1fARB(location, float(i)); });
  gh::SetShader(nullptr);
}

// The by-name setter on the bound program (a map lookup, then the program bound and
// bound back: two refreshes of the engine uniforms) against glUniform1f.
void UniformSetByName(benchmark::State& state) {
  gh::Ref<gh::TShader> s = MeshShader();
  gh::SetShader(s.get());
  const GLint location = s->reference->GetUniform("gloss", 0)->index;
  Alternate(state, [&](int i) { gh::SetShaderFloat(s.get(), "gloss", float(i)); },
            [&](int i) { glUniform1fARB(location, float(i)); });
  gh::SetShader(nullptr);
}

// SetShader of the program already bound (a refresh of the engine uniforms) against
// glUseProgram of it.
void SetShaderBound(benchmark::State& state) {
  gh::Ref<gh::TShader> s = MeshShader();
  gh::SetShader(s.get());
  const GLhandleARB program = GLhandleARB(s->reference->program);
  Alternate(state, [&](int) { gh::SetShader(s.get()); }, [&](int) { glUseProgramObjectARB(program); });
  gh::SetShader(nullptr);
}

// A material switch per draw: Enable and Disable of a material with two textures and
// alpha blending, against the same 38 GL calls made directly.
void MaterialSwitch(benchmark::State& state) {
  gh::Ref<gh::TMaterial> m = gh::CreateMaterial();
  gh::Ref<gh::TTexture> t0 = gh::CreateTexture(4, 4, 4), t1 = gh::CreateTexture(4, 4, 4);
  m->SetTexture(t0.get(), 0);
  m->SetTexture(t1.get(), 1);
  m->reference->blendmode = 1;
  const GLuint names[2] = {GLuint(t0->Index()), GLuint(t1->Index())};
  auto raw = [&](int) {
    for (int i = 0; i < 2; ++i) {
      glActiveTexture(GL_TEXTURE0 + i);
      glBindTexture(GL_TEXTURE_2D, names[i]);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, 1);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      for (GLenum axis : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R}) glTexParameteri(GL_TEXTURE_2D, axis, GL_REPEAT);
      for (GLenum axis : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R}) glTexParameteri(GL_TEXTURE_2D, axis, GL_REPEAT);
    }
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(1, 1, 1, 1);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_BLEND);
    for (int i = 0; i < 2; ++i) {
      glActiveTexture(GL_TEXTURE0 + i);
      for (GLenum axis : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R}) glTexParameteri(GL_TEXTURE_2D, axis, GL_REPEAT);
    }
    glActiveTexture(GL_TEXTURE0);
    glColor4f(1, 1, 1, 1);
  };
  Alternate(state, [&](int) {
    m->Enable();
    m->Disable();
  }, raw);
  state.counters["gl_calls_per_switch"] = 38;
}

// Compile and link of each shipped program (the cache emptied between loads).
void CompileShipped(benchmark::State& state) {
  static const char* const kPrograms[][2] = {{"abstract::query.vert", ""},
                                             {"abstract::mesh.vert", "abstract::mesh.frag"},
                                             {"abstract::mesh_shadow.vert", ""},
                                             {"abstract::mesh_diffuse.vert", "abstract::mesh_diffuse.frag"},
                                             {"abstract::mesh_diffuse_bumpmap.vert", "abstract::mesh_diffuse_bumpmap.frag"}};
  const auto& p = kPrograms[state.range(0)];
  state.SetLabel(p[0]);
  for (auto _ : state) {
    gh::Ref<gh::TShader> s = gh::LoadShader(p[0], p[1], "", 120);
    benchmark::DoNotOptimize(s.get());
    s = nullptr;
    gh::GCCollect();
  }
}

BENCHMARK(UniformSet)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(300)->Repetitions(3);
BENCHMARK(UniformSetByName)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(100)->Repetitions(3);
BENCHMARK(SetShaderBound)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(100)->Repetitions(3);
BENCHMARK(MaterialSwitch)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(100)->Repetitions(3);
BENCHMARK(CompileShipped)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  if (gh::Graphics(64, 64) != 1) {
    std::fprintf(stderr, "bench_shaders: no GL window: %s\n", gh::GraphicsError().c_str());
    return 1;
  }
  gh::InitEngineModule();
  gh::RegisterAbstractPath(GH_SOURCE_DIR "/data/app/Shaders");
  gh::SetLogMode(0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
