// Particle emitters against plain code doing the same work, in alternating rounds of
// one process: the particle step (10 emitters of 1,000 particles, waver on, births
// included) against a loop over the same arrays with the same arithmetic and random
// draws; the vertex data rebuilt and uploaded once per world update against a loop and
// glBufferSubData; the farthest-first sort against std::stable_sort of the same keys;
// coronas rendered (fade, one query of one point, the sprite) against raw GL doing the
// same calls with the same shaders.
// The engine's time is the benchmark's time; the plain time and the ratio are counters,
// with the engine's heap allocations per operation. After every round both sides'
// results (particles, buffers read back, drawing order, pixels and fades) must agree.
#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "allocation_count.h"
#include "alternating_rounds.h"
#include "assets/shader.h"
#include "assets/shader_commands.h"
#include "assets/surface.h"
#include "bench_world_fixture.h"
#include "checksum.h"
#include "engine/engine_module.h"
#include "foundation/abstract_file_system.h"
#include "foundation/engine_globals.h"
#include "gl_bench_main.h"
#include "math/degrees.h"
#include "math/scalar.h"
#include "math/space_transform.h"
#include "math/tvec.h"
#include "platform/random.h"
#include "platform/window.h"
#include "render/camera.h"
#include "render/camera_commands.h"
#include "render/corona.h"
#include "render/emitter.h"
#include "render/emitter_commands.h"
#include "scene/world.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kEmitters = 10, kParticles = 1000;

double Seconds(const std::function<void()>& work, bool finishGL) {
  const auto t0 = Clock::now();
  work();
  if (finishGL) glFinish();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// A side's work and what it left (read outside the timing): both sides' answers must
// agree after every round.
struct Side {
  std::function<void()> work;
  std::function<uint64_t()> answer;
};

// Both sides once per iteration, alternating which goes first; before each side
// prepare() runs, untimed (the same start for both).
void Alternate(
    benchmark::State& state, const Side& engine, const Side& raw, double operationsPerIteration,
    bool finishGL = false, const std::function<void()>& prepare = [] {}) {
  long long engineAllocations = 0;
  auto run = [&](const Side& side, long long* allocations) {
    prepare();
    bench::Timed<uint64_t> r;
    const long long before = bench::g_allocations.load();
    r.seconds = Seconds(side.work, finishGL);
    if (allocations) *allocations += bench::g_allocations.load() - before;
    r.answer = side.answer();
    return r;
  };
  prepare();
  Seconds(engine.work, finishGL);
  prepare();
  Seconds(raw.work, finishGL);
  const bench::RoundSeconds t = bench::AgreeingRounds(
      state, [&] { return run(engine, &engineAllocations); }, [&] { return run(raw, nullptr); },
      [](uint64_t e, uint64_t r) -> std::string {
        if (e == r) return {};
        return "the engine's side left other results than the plain side (checksums " + std::to_string(e) + " and " +
               std::to_string(r) + ")";
      });
  const double n = double(state.iterations());
  if (n <= 0) return;
  state.counters["raw_ns/op"] = benchmark::Counter(t.baseline * 1e9 / (n * operationsPerIteration));
  state.counters["ns/op"] = benchmark::Counter(t.engine * 1e9 / (n * operationsPerIteration));
  state.counters["engine_over_raw"] = benchmark::Counter(t.engine / t.baseline);
  state.counters["allocs/op"] = benchmark::Counter(double(engineAllocations) / (n * operationsPerIteration));
  bench::ReportAllocationSources(
      state, [&] { Seconds(engine.work, finishGL); }, "op", operationsPerIteration);
}

template <class T>
void AddVector(bench::Checksum& sum, const std::vector<T>& v) {
  sum.AddBytes(v.data(), v.size() * sizeof(T));
}

// The contents of GL buffers, read back.
void AddBuffer(bench::Checksum& sum, GLuint buffer, size_t bytes) {
  std::vector<unsigned char> data(bytes);
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  glGetBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes), data.data());
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  AddVector(sum, data);
}

// Ten smoke-like emitters on the ground, all particles alive and being born again.
std::vector<gh::Ref<gh::TEmitter>> MakeEmitters() {
  std::vector<gh::Ref<gh::TEmitter>> emitters;
  for (int k = 0; k < kEmitters; ++k) {
    gh::Ref<gh::TEmitter> e = gh::CreateEmitter(kParticles, 2000, gh::New<gh::TVec3>(gh::Vec3f{0, 2, 0}).get(), 0,
                                                nullptr);
    e->SetPositionf(float(k) * 4.0f, 0, 20, 1);
    e->SetVelocity(gh::New<gh::TVec3>(gh::Vec3f{0, 2, 0}).get(),
                   gh::New<gh::TVec3>(gh::Vec3f{0.5f, 0.5f, 0.5f}).get());
    e->SetArea(gh::New<gh::TVec3>(gh::Vec3f{2, 0.5f, 2}).get());
    e->SetAccelerationf(0, 0.5f, 0);
    e->SetWaver(0.5f);
    e->SetRadius(0.2f, 0.6f);
    emitters.push_back(e);
  }
  for (int step = 0; step < 150; ++step) gh::UpdateEmitters();
  return emitters;
}

// The same particles as plain arrays, stepped by a plain loop.
struct PlainEmitter {
  int n = 0, lifetime = 0;
  float waver = 0, r = 0;
  gh::Vec3f position, area, velocity, spread, acceleration;
  gh::Mat4f matrix;
  float alphaAtBirth = 1;
  uint8_t rgb[3] = {255, 255, 255};
  std::vector<float> prev, next, vel, life, alpha;
  std::vector<uint8_t> active, colors;
  std::vector<float> vertices;
  gh::AABBf box;

  explicit PlainEmitter(const gh::TEmitter& e)
      : n(e.Count()),
        lifetime(e.lifetime),
        waver(e.waver),
        r(gh::Max(e.radius1, e.radius2)),
        position(e.WorldPosition()),
        area(e.area),
        velocity(e.velocity),
        spread(e.rndvelocity),
        acceleration(e.acceleration),
        matrix(e.Matrix()),
        prev(e.particlePrevPosition),
        next(e.particleNextPosition),
        vel(e.particleVelocity),
        life(e.particleLife),
        alpha(e.particlealpha),
        active(e.particleActive) {
    colors.assign(e.surface->colorarray->data->Buf(), e.surface->colorarray->data->Buf() + size_t(n) * 16);
    const float* v = reinterpret_cast<const float*>(e.surface->vertexarray->data->Buf());
    vertices.assign(v, v + size_t(n) * 16);
  }

  float Random(float low, float high) { return float(gh::Rnd(low, high)); }

  void Birth(int i) {
    gh::Vec3f d{Random(-1, 1), Random(-1, 1), Random(-1, 1)};
    if (d.x == 0 && d.y == 0 && d.z == 0) d = {1, 0, 0};
    d = d.Normalized() * Random(0, 1);
    const gh::Vec3f p = position + gh::Vec3f{d.x * area.x, d.y * area.y, d.z * area.z} * 0.5f;
    for (int a = 0; a < 3; ++a) prev[size_t(i) * 3 + size_t(a)] = next[size_t(i) * 3 + size_t(a)] = (&p.x)[a];
    alpha[size_t(i)] = alphaAtBirth;
    const gh::Vec3f v = gh::TransformNormal(velocity, &matrix, nullptr) * velocity.Length();
    const gh::Vec3f s = gh::TransformNormal(spread, &matrix, nullptr) * spread.Length();
    vel[size_t(i) * 3] = v.x + Random(-s.x, s.x);
    vel[size_t(i) * 3 + 1] = v.y + Random(-s.y, s.y);
    vel[size_t(i) * 3 + 2] = v.z + Random(-s.z, s.z);
    for (int k = 0; k < 4; ++k) {
      std::memcpy(&colors[size_t(i) * 16 + size_t(k) * 4], rgb, 3);
      colors[size_t(i) * 16 + size_t(k) * 4 + 3] = 0;
      vertices[size_t(i) * 16 + size_t(k) * 4 + 3] = float(4 * i + k);
    }
  }

  void Step() {
    bool started = false;
    for (int i = 0; i < n; ++i) {
      float& l = life[size_t(i)];
      l += gh::kParticleStepMs;
      if (l >= float(lifetime)) {
        l = 0;
        active[size_t(i)] = 0;
        continue;
      }
      float fade = 1.0f - l / float(lifetime);
      if (fade < 0.05f) fade = fade * fade / 0.05f;
      const uint8_t a = gh::ColorByte(fade * alpha[size_t(i)] * 255.0f);
      uint8_t* c = &colors[size_t(i) * 16];
      c[3] = c[7] = c[11] = c[15] = a;
      if (l <= 0) continue;
      if (active[size_t(i)] == 0) {
        active[size_t(i)] = 2;
        Birth(i);
      }
      float* p = &next[size_t(i) * 3];
      float* q = &prev[size_t(i) * 3];
      float* v = &vel[size_t(i) * 3];
      const float jitter = waver / 60.0f;
      for (int k = 0; k < 3; ++k) {
        q[k] = p[k];
        v[k] += (&acceleration.x)[k] / 60.0f + Random(-jitter, jitter);
        p[k] += v[k] / 60.0f;
      }
      if (!started) {
        started = true;
        box.x0 = p[0] - r, box.y0 = p[1] - r, box.z0 = p[2] - r;
        box.x1 = p[0] + r, box.y1 = p[1] + r, box.z1 = p[2] + r;
      } else {
        box.x0 = gh::Min(box.x0, p[0] - r), box.y0 = gh::Min(box.y0, p[1] - r), box.z0 = gh::Min(box.z0, p[2] - r);
        box.x1 = gh::Max(box.x1, p[0] + r), box.y1 = gh::Max(box.y1, p[1] + r), box.z1 = gh::Max(box.z1, p[2] + r);
      }
    }
    box.Update();
  }
};

void ParticleStep(benchmark::State& state) {
  bench::BenchWorld scene;
  std::vector<gh::Ref<gh::TEmitter>> emitters = MakeEmitters();
  std::vector<PlainEmitter> plain;
  for (auto& e : emitters) plain.emplace_back(*e);
  // Both sides draw the same random numbers in a round, so every particle must end the
  // round where the other side's does.
  Alternate(state,
            {[] { gh::UpdateEmitters(); },
             [&] {
               bench::Checksum sum;
               for (const auto& e : emitters) {
                 AddVector(sum, e->particlePrevPosition);
                 AddVector(sum, e->particleNextPosition);
                 AddVector(sum, e->particleVelocity);
                 AddVector(sum, e->particleLife);
                 AddVector(sum, e->particlealpha);
                 AddVector(sum, e->particleActive);
                 sum.AddBytes(e->surface->colorarray->data->Buf(), size_t(e->Count()) * 16);
                 sum.AddBytes(e->surface->vertexarray->data->Buf(), size_t(e->Count()) * 64);
               }
               return sum.Value();
             }},
            {[&] {
               for (PlainEmitter& p : plain) p.Step();
             },
             [&] {
               bench::Checksum sum;
               for (const PlainEmitter& p : plain) {
                 AddVector(sum, p.prev);
                 AddVector(sum, p.next);
                 AddVector(sum, p.vel);
                 AddVector(sum, p.life);
                 AddVector(sum, p.alpha);
                 AddVector(sum, p.active);
                 AddVector(sum, p.colors);
                 AddVector(sum, p.vertices);
               }
               return sum.Value();
             }},
            kEmitters * kParticles, false, [] { gh::SeedRnd(0x2545); });
}

// Vertex positions and velocities of every particle written into the vertex data, then
// the three arrays sent to their buffers.
void TweenAndUpload(benchmark::State& state) {
  bench::BenchWorld scene;
  std::vector<gh::Ref<gh::TEmitter>> emitters = MakeEmitters();
  for (auto& e : emitters) e->UploadVertexData();  // the buffers exist from the first draw on
  struct Plain {
    std::vector<float> next, vel, drawn, vertices, texcoords;
    std::vector<uint8_t> colors;
    GLuint buffers[3] = {};
  };
  std::vector<Plain> plain(emitters.size());
  for (size_t k = 0; k < emitters.size(); ++k) {
    Plain& p = plain[k];
    const gh::TEmitter& e = *emitters[k];
    p.next = e.particleNextPosition;
    p.vel = e.particleVelocity;
    p.drawn.resize(p.next.size());
    // The vertex data as the engine holds it (the corner numbers, the colours).
    const auto* vertices = reinterpret_cast<const float*>(e.surface->vertexarray->data->Buf());
    p.vertices.assign(vertices, vertices + size_t(kParticles) * 16);
    p.texcoords.resize(size_t(kParticles) * 12);
    const unsigned char* colors = e.surface->colorarray->data->Buf();
    p.colors.assign(colors, colors + size_t(kParticles) * 16);
    glGenBuffers(3, p.buffers);
    const size_t sizes[3] = {p.vertices.size() * 4, p.texcoords.size() * 4, p.colors.size()};
    for (int b = 0; b < 3; ++b) {
      glBindBuffer(GL_ARRAY_BUFFER, p.buffers[b]);
      glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(sizes[b]), nullptr, GL_DYNAMIC_DRAW);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
  }
  // Each side's three buffers of every emitter, read back, must hold the same bytes;
  // the buffers are emptied before each side.
  auto engineBuffers = [&] {
    bench::Checksum sum;
    for (auto& e : emitters)
      for (const gh::TVertexArray* a :
           {e->surface->vertexarray.get(), e->surface->texcoordarray[0].get(), e->surface->colorarray.get()})
        AddBuffer(sum, GLuint(a->buffer), size_t(a->buffersize));
    return sum.Value();
  };
  auto plainBuffers = [&] {
    bench::Checksum sum;
    for (Plain& p : plain) {
      const size_t sizes[3] = {p.vertices.size() * 4, p.texcoords.size() * 4, p.colors.size()};
      for (int b = 0; b < 3; ++b) AddBuffer(sum, p.buffers[b], sizes[b]);
    }
    return sum.Value();
  };
  auto emptyBuffers = [&] {
    auto zero = [](GLuint buffer, size_t bytes) {
      const std::vector<unsigned char> zeros(bytes);
      glBindBuffer(GL_ARRAY_BUFFER, buffer);
      glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes), zeros.data());
    };
    for (auto& e : emitters)
      for (const gh::TVertexArray* a :
           {e->surface->vertexarray.get(), e->surface->texcoordarray[0].get(), e->surface->colorarray.get()})
        zero(GLuint(a->buffer), size_t(a->buffersize));
    for (Plain& p : plain) {
      const size_t sizes[3] = {p.vertices.size() * 4, p.texcoords.size() * 4, p.colors.size()};
      for (int b = 0; b < 3; ++b) zero(p.buffers[b], sizes[b]);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glFinish();
  };
  Alternate(state,
            {[&] {
               for (auto& e : emitters) {
                 e->Tween(nullptr);
                 e->UploadVertexData();
               }
             },
             engineBuffers},
            {[&] {
               for (Plain& p : plain) {
                 for (int i = 0; i < kParticles; ++i) {
                   const float* pos = &p.next[size_t(i) * 3];
                   const float* v = &p.vel[size_t(i) * 3];
                   std::memcpy(&p.drawn[size_t(i) * 3], pos, 12);
                   for (int k = 0; k < 4; ++k) {
                     std::memcpy(&p.vertices[size_t(i) * 16 + size_t(k) * 4], pos, 12);
                     std::memcpy(&p.texcoords[size_t(i) * 12 + size_t(k) * 3], v, 12);
                   }
                 }
                 const void* data[3] = {p.vertices.data(), p.texcoords.data(), p.colors.data()};
                 const size_t sizes[3] = {p.vertices.size() * 4, p.texcoords.size() * 4, p.colors.size()};
                 for (int b = 0; b < 3; ++b) {
                   glBindBuffer(GL_ARRAY_BUFFER, p.buffers[b]);
                   glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(sizes[b]), data[b]);
                 }
                 glBindBuffer(GL_ARRAY_BUFFER, 0);
               }
             },
             plainBuffers},
            kEmitters * kParticles, true, emptyBuffers);
  for (Plain& p : plain) glDeleteBuffers(3, p.buffers);
}

// One emitter's 1,000 particles in camera-space depth order and indexed, against
// std::stable_sort over the same keys with the specified comparison.
void SortSurface(benchmark::State& state) {
  bench::BenchWorld scene;
  std::vector<gh::Ref<gh::TEmitter>> emitters = MakeEmitters();
  gh::TEmitter& e = *emitters[3];
  e.Tween(nullptr);
  gh::Mat4f camera = gh::Mat4f::FromYawPitchRoll(20, 10, 0);
  camera.tx = 5, camera.ty = 3, camera.tz = -4;
  std::vector<float> keys(kParticles);
  std::vector<uint32_t> order(kParticles);
  std::vector<uint16_t> indices(kParticles * 4);
  // Both must give the same drawing order.
  Alternate(state,
            {[&] { e.SortSurface(camera); },
             [&] {
               bench::Checksum sum;
               sum.AddBytes(e.surface->indicearray->data->Buf(), indices.size() * sizeof(uint16_t));
               return sum.Value();
             }},
            {[&] {
               const gh::Mat4f toCamera = camera.Inverse();
               for (int i = 0; i < kParticles; ++i) {
                 const float* p = &e.particleinterpolatedposition[size_t(i) * 3];
                 keys[size_t(i)] = toCamera.TimesPoint(gh::Vec3f{p[0], p[1], p[2]}).z;
                 order[size_t(i)] = uint32_t(i);
               }
               std::stable_sort(order.begin(), order.end(),
                                [&](uint32_t a, uint32_t b) { return keys[a] > keys[b]; });
               for (int j = 0; j < kParticles; ++j)
                 for (int k = 0; k < 4; ++k)
                   indices[size_t(j) * 4 + size_t(k)] = uint16_t(order[size_t(j)] * 4 + uint32_t(k));
               benchmark::DoNotOptimize(indices.data());
             },
             [&] {
               bench::Checksum sum;
               AddVector(sum, indices);
               return sum.Value();
             }},
            kParticles);
}

// 100 coronas in view, their links and queries made: each render reads the newest
// answer, issues the next query on its centre point and draws the sprite. The raw side
// keeps two GL queries per corona and makes the same GL calls, with the same two
// shaders and the same orientation arithmetic.
constexpr int kCoronas = 100;

void LookThrough(gh::TCamera& camera) {
  glViewport(0, 0, 320, 240);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glFrustum(-0.1, 0.1, -0.075, 0.075, 0.1, 200);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glScalef(1, 1, -1);
  glMultMatrixf(camera.Matrix().Inverse().data());
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_CULL_FACE);
  glFrontFace(GL_CW);
}

struct RawCorona {
  gh::Vec3f p;
  GLuint query[2] = {};
  int newest = 0;
  bool issued = false, answered = false;
  float fade = 0;
};

void RawCoronaRender(RawCorona& c, const gh::Vec3f& eye, GLuint queryProgram, GLuint coronaProgram) {
  // The newest answer, else the one before it; then the next query.
  bool visible = false;
  if (c.issued) {
    GLint available = 0, samples = 0;
    glGetQueryObjectiv(c.query[c.newest], GL_QUERY_RESULT_AVAILABLE, &available);
    if (available) {
      glGetQueryObjectiv(c.query[c.newest], GL_QUERY_RESULT, &samples);
      visible = samples > 0;
      c.answered = true;
    }
  }
  if (!c.issued || c.answered) {
    c.newest = 1 - c.newest;
    glUseProgram(queryProgram);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(-1, -1);
    glBeginQuery(GL_SAMPLES_PASSED, c.query[c.newest]);
    glBegin(GL_POINTS);
    glVertex3f(c.p.x, c.p.y, c.p.z);
    glEnd();
    glEndQuery(GL_SAMPLES_PASSED);
    glEnable(GL_CULL_FACE);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glUseProgram(0);
    c.issued = true;
    c.answered = false;
  }
  const float d = c.p.DistanceTo(eye);
  const float f = gh::CoronaDistanceFade(d, 75, 100);
  c.fade = gh::NextCoronaFade(c.fade, visible, 1);
  const float r = gh::CoronaRadius(d, 0.5f, 0.5f, 100);
  glUseProgram(coronaProgram);
  glColor4f(1, 1, 1, c.fade * f);
  const gh::Vec3f delta = eye - c.p;
  gh::Mat4f m =
      gh::Mat4f::FromYawPitchRoll(float(gh::ATan2(-delta.x, delta.z)),
                                  float(gh::ATan2(-delta.y, std::sqrt(delta.x * delta.x + delta.z * delta.z))), 0);
  m.tx = c.p.x, m.ty = c.p.y, m.tz = c.p.z;
  glPushMatrix();
  glMultMatrixf(m.data());
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex3f(-r, -r, 0);
  glTexCoord2f(1, 0);
  glVertex3f(r, -r, 0);
  glTexCoord2f(1, 1);
  glVertex3f(r, r, 0);
  glTexCoord2f(0, 1);
  glVertex3f(-r, r, 0);
  glEnd();
  glPopMatrix();
  glUseProgram(0);
}

void CoronaRender(benchmark::State& state) {
  bench::BenchWorld scene;
  gh::Ref<gh::TCamera> camera = gh::CreateCamera(nullptr);
  std::vector<gh::Ref<gh::TCorona>> coronas;
  std::vector<RawCorona> raw(kCoronas);
  for (int i = 0; i < kCoronas; ++i) {
    const gh::Vec3f p{float(i % 10) * 2.0f - 9.0f, float(i / 10) * 1.5f - 7.0f, 20.0f};
    gh::Ref<gh::TCorona> c = gh::CreateCorona(nullptr);
    c->SetPositionf(p.x, p.y, p.z, 1);
    coronas.push_back(c);
    raw[size_t(i)].p = p;
    glGenQueries(2, raw[size_t(i)].query);
  }
  const GLuint queryProgram = GLuint(gh::QueryShader->reference->program);
  const GLuint coronaProgram = GLuint(gh::CoronaShader()->reference->program);
  gh::SetShader(nullptr);
  const gh::Vec3f eye = camera->WorldPosition();
  LookThrough(*camera);
  auto engine = [&] {
    glClear(GL_DEPTH_BUFFER_BIT);
    for (auto& c : coronas) c->Render(camera.get());
  };
  auto rawSide = [&] {
    glClear(GL_DEPTH_BUFFER_BIT);
    for (RawCorona& c : raw) RawCoronaRender(c, eye, queryProgram, coronaProgram);
  };
  // Links and queries are made in the first renders; from then on both sides draw
  // every sprite, fully faded in, and must leave the same pixels and fades.
  for (int round = 0; round < 10; ++round) {
    engine();
    rawSide();
    glFinish();
  }
  auto frame = [](float fades) {
    bench::Checksum sum;
    sum.AddFloats(&fades, 1);
    std::vector<unsigned char> pixels(320 * 240 * 4);
    glReadPixels(0, 0, 320, 240, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    AddVector(sum, pixels);
    return sum.Value();
  };
  Alternate(state,
            {engine,
             [&] {
               float fades = 0;
               for (auto& c : coronas) fades += c->FindCameraLink(camera.get())->a;
               return frame(fades);
             }},
            {rawSide,
             [&] {
               float fades = 0;
               for (const RawCorona& c : raw) fades += c.fade;
               return frame(fades);
             }},
            kCoronas, true, [] {
              glClearColor(0, 0, 0, 1);
              glClear(GL_COLOR_BUFFER_BIT);
            });
  state.counters["fade"] = benchmark::Counter(coronas[0]->FindCameraLink(camera.get())->a);
  for (RawCorona& c : raw) glDeleteQueries(2, c.query);
}

// Whole frames of a world with the ten emitters and the hundred coronas in view of a
// camera (a world update of one step, then RenderWorld): the heap allocations per
// frame once the particles are reset and the coronas' links and queries exist.
void FrameAllocations(benchmark::State& state) {
  bench::BenchWorld scene;
  std::vector<gh::Ref<gh::TEmitter>> emitters = MakeEmitters();
  gh::Ref<gh::TCamera> camera = gh::CreateCamera(nullptr);
  camera->SetPositionf(18, 2, -10, 1);
  std::vector<gh::Ref<gh::TCorona>> coronas;
  for (int i = 0; i < kCoronas; ++i) {
    gh::Ref<gh::TCorona> c = gh::CreateCorona(nullptr);
    c->SetPositionf(float(i % 10) * 2.0f + 9.0f, float(i / 10) * 1.5f - 5.0f, 15.0f, 1);
    coronas.push_back(c);
  }
  auto frame = [&] {
    scene.world->Update(1);
    scene.world->Render(0);
    glFinish();
  };
  for (int warm = 0; warm < 20; ++warm) frame();
  long long allocations = 0;
  for (auto _ : state) {
    const long long before = bench::g_allocations.load();
    frame();
    allocations += bench::g_allocations.load() - before;
  }
  state.counters["allocs/frame"] = benchmark::Counter(double(allocations) / double(state.iterations()));
  bench::ReportAllocationSources(state, frame, "frame");
  state.counters["fade"] = benchmark::Counter(coronas[55]->FindCameraLink(camera.get())->a);
}

BENCHMARK(ParticleStep)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200)->Repetitions(3);
BENCHMARK(TweenAndUpload)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200)->Repetitions(3);
BENCHMARK(SortSurface)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(500)->Repetitions(3);
BENCHMARK(CoronaRender)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200)->Repetitions(3);
BENCHMARK(FrameAllocations)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace

int main(int argc, char** argv) { return bench::RunGLBenchmarks(argc, argv, "bench_particles", 320, 240); }
