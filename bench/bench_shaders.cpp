// Shaders and materials against the same GL calls made raw, on llvmpipe.
//
// Each benchmark alternates engine and raw rounds of the same work in one process:
// the engine time is the benchmark's time, the raw time and the ratio are counters.
// A round is 1000 operations; both sides must leave the same GL state.
#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "alternating_rounds.h"
#include "assets/material.h"
#include "assets/material_commands.h"
#include "assets/shader.h"
#include "assets/shader_commands.h"
#include "assets/texture.h"
#include "checksum.h"
#include "engine/engine_module.h"
#include "foundation/abstract_file_system.h"
#include "foundation/log.h"
#include "gl_bench_main.h"
#include "platform/window.h"

namespace {

constexpr int kRound = 1000;

// Before each side prepare() sets the same start (untimed); after it answer() reads the
// GL state the side left, which must be the other side's.
template <class Engine, class Raw, class Prepare, class Answer>
void Alternate(benchmark::State& state, Engine&& engine, Raw&& raw, Prepare&& prepare, Answer&& answer) {
  auto side = [&](auto&& work) {
    prepare();
    glFinish();
    bench::Timed<uint64_t> r;
    r.seconds = bench::SecondsOf([&] {
      for (int i = 0; i < kRound; ++i) work(i);
      glFinish();
    });
    r.answer = answer();
    return r;
  };
  const bench::RoundSeconds t = bench::AgreeingRounds(
      state, [&] { return side(engine); }, [&] { return side(raw); },
      [](uint64_t e, uint64_t r) -> std::string {
        if (e == r) return {};
        return "the engine left another GL state than the raw calls (checksums " + std::to_string(e) + " and " +
               std::to_string(r) + ")";
      });
  const double n = double(state.iterations() * kRound);
  if (n <= 0) return;
  state.counters["raw_ns_per_op"] = benchmark::Counter(t.baseline * 1e9 / n);
  state.counters["ns_per_op"] = benchmark::Counter(t.engine * 1e9 / n);
  state.counters["engine_over_raw"] = benchmark::Counter(t.engine / t.baseline);
}

// The bound program and, when given, a float uniform's value in it.
uint64_t ProgramState(GLint location = -1) {
  GLint program = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  GLfloat value = 0;
  if (program && location >= 0) glGetUniformfv(GLuint(program), location, &value);
  bench::Checksum sum;
  sum.AddBytes(&program, sizeof program);
  sum.AddFloats(&value, 1);
  return sum.Value();
}

gh::Ref<gh::TShader> MeshShader() { return gh::LoadShader("abstract::mesh.vert", "abstract::mesh.frag", "", 120); }

// A uniform set through the cached TUniform against glUniform1f on the bound program.
void UniformSet(benchmark::State& state) {
  gh::Ref<gh::TShader> s = MeshShader();
  gh::SetShader(s.get());
  gh::TUniform* u = s->reference->GetUniform("gloss", 0);
  const GLint location = u->index;
  // Each side starts from -1 and must leave the round's last value.
  Alternate(
      state, [&](int i) { u->SetFloat(float(i)); }, [&](int i) { glUniform1fARB(location, float(i)); },
      [&] { u->SetFloat(-1); }, [&] { return ProgramState(location); });
  gh::SetShader(nullptr);
}

// The by-name setter on the bound program (a map lookup, then the program bound and
// bound back: two refreshes of the engine uniforms) against glUniform1f. The uniform is
// one of the script's own (the particles' rotation offset): an engine uniform such as
// the mesh shader's gloss is set again from the engine's state by the refresh.
void UniformSetByName(benchmark::State& state) {
  gh::Ref<gh::TShader> s = gh::LoadShader("abstract::particles.vert", "abstract::particles.frag", "", 120);
  gh::SetShader(s.get());
  const GLint location = s->reference->GetUniform("rotationoffset", 0)->index;
  Alternate(
      state, [&](int i) { gh::SetShaderFloat(s.get(), "rotationoffset", float(i)); },
      [&](int i) { glUniform1fARB(location, float(i)); }, [&] { gh::SetShaderFloat(s.get(), "rotationoffset", -1); },
      [&] { return ProgramState(location); });
  gh::SetShader(nullptr);
}

// SetShader of the program already bound (a refresh of the engine uniforms) against
// glUseProgram of it.
void SetShaderBound(benchmark::State& state) {
  gh::Ref<gh::TShader> s = MeshShader();
  gh::SetShader(s.get());
  const GLhandleARB program = GLhandleARB(s->reference->program);
  Alternate(
      state, [&](int) { gh::SetShader(s.get()); }, [&](int) { glUseProgramObjectARB(program); }, [] {},
      [] { return ProgramState(); });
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
      for (GLenum axis : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
        glTexParameteri(GL_TEXTURE_2D, axis, GL_REPEAT);
      for (GLenum axis : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
        glTexParameteri(GL_TEXTURE_2D, axis, GL_REPEAT);
    }
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(1, 1, 1, 1);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_BLEND);
    for (int i = 0; i < 2; ++i) {
      glActiveTexture(GL_TEXTURE0 + i);
      for (GLenum axis : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
        glTexParameteri(GL_TEXTURE_2D, axis, GL_REPEAT);
    }
    glActiveTexture(GL_TEXTURE0);
    glColor4f(1, 1, 1, 1);
  };
  // What a switch leaves: blending, the active unit, and each unit's texture, filters
  // and wrap modes.
  auto left = [&] {
    bench::Checksum sum;
    GLint values[4] = {glIsEnabled(GL_BLEND), 0, 0, 0};
    glGetIntegerv(GL_ACTIVE_TEXTURE, &values[1]);
    sum.AddBytes(values, sizeof values);
    for (int i = 0; i < 2; ++i) {
      glActiveTexture(GL_TEXTURE0 + GLenum(i));
      GLint unit[5] = {};
      glGetIntegerv(GL_TEXTURE_BINDING_2D, &unit[0]);
      glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &unit[1]);
      glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &unit[2]);
      glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &unit[3]);
      glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &unit[4]);
      sum.AddBytes(unit, sizeof unit);
    }
    glActiveTexture(GLenum(values[1]));
    return sum.Value();
  };
  Alternate(
      state,
      [&](int) {
        m->Enable();
        m->Disable();
      },
      raw, [] {}, left);
  state.counters["gl_calls_per_switch"] = 38;
}

// Compile and link of each shipped program (the cache emptied between loads).
void CompileShipped(benchmark::State& state) {
  static const char* const kPrograms[][2] = {
      {"abstract::query.vert", ""},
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
  return bench::RunGLBenchmarks(argc, argv, "bench_shaders", 64, 64, [] { gh::SetLogMode(0); });
}
