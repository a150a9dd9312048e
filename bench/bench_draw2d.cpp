// 2D drawing, text and buffer switches against raw GL doing the same work, and the
// default font's load.
//
// Each iteration draws one frame both ways, one after the other (the order alternates),
// and ends each with glFinish: the engine's time is the benchmark's time, the raw time
// and the ratio are counters. Both sides start from a cleared back buffer and must leave
// the same pixels (or, for buffer switches, the same bound state). The raw side issues, for every primitive, the GL calls the
// engine describes for it (state, immediate-mode quad, state reset); "bare" is the same
// quads without the state calls, to show what the state costs.
#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "allocation_count.h"
#include "alternating_rounds.h"
#include "assets/texture.h"
#include "engine/engine_module.h"
#include "foundation/engine_globals.h"
#include "foundation/log.h"
#include "frame_checksum.h"
#include "gl_bench_main.h"
#include "platform/object.h"
#include "platform/window.h"
#include "render/buffer.h"
#include "render/buffer_commands.h"
#include "render/draw2d.h"
#include "render/font.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 1360, kHeight = 768;

double Seconds(const std::function<void()>& work) {
  const auto t0 = Clock::now();
  work();
  glFinish();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Each side starts from a cleared back buffer, and what it drew is its answer.
void ClearFrame() {
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
}
uint64_t DrawnFrame() { return bench::FrameChecksum(kWidth, kHeight); }

// Runs both sides once per iteration, alternating which goes first; before each side
// prepare() runs, after it answer() (both untimed), and both sides' answers must agree.
// Allocations are counted over the engine's side only.
void Alternate(benchmark::State& state, const std::function<void()>& engine, const std::function<void()>& raw,
               double operationsPerIteration, const std::function<void()>& prepare = ClearFrame,
               const std::function<uint64_t()>& answer = DrawnFrame) {
  long long engineAllocations = 0;
  auto side = [&](const std::function<void()>& work, long long* allocations) {
    prepare();
    glFinish();
    bench::Timed<uint64_t> r;
    const long long before = bench::g_allocations.load();
    r.seconds = Seconds(work);
    if (allocations) *allocations += bench::g_allocations.load() - before;
    r.answer = answer();
    return r;
  };
  // The driver compiles its state variants on first use (with allocations of its own).
  Seconds(engine);
  Seconds(raw);
  const bench::RoundSeconds t = bench::AgreeingRounds(
      state, [&] { return side(engine, &engineAllocations); }, [&] { return side(raw, nullptr); },
      [](uint64_t e, uint64_t r) -> std::string {
        if (e == r) return {};
        return "the engine's side left another frame or state than raw GL's (checksums " + std::to_string(e) +
               " and " + std::to_string(r) + ")";
      });
  const double n = double(state.iterations());
  if (n <= 0) return;
  state.counters["raw_us"] = benchmark::Counter(t.baseline * 1e6 / n);
  state.counters["engine_over_raw"] = benchmark::Counter(t.engine / t.baseline);
  state.counters["allocs/op"] = benchmark::Counter(double(engineAllocations) / (n * operationsPerIteration));
  state.counters["ns/op"] = benchmark::Counter(t.engine * 1e9 / (n * operationsPerIteration));
  bench::ReportAllocationSources(state, engine, "op", operationsPerIteration);
}

// Small rectangles spread over the window, as a HUD or a debug overlay draws them.
constexpr int kRects = 10000;
int RectX(int i) { return i * 37 % (kWidth - 8); }
int RectY(int i) { return i * 53 % (kHeight - 8); }

void RawRect(int x, int y, int w, int h) {
  glFrontFace(GL_CCW);
  glDisable(GL_CULL_FACE);
  glColor4f(0.2f, 0.6f, 0.9f, 1);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex2f(float(x), float(y));
  glTexCoord2f(0, 1);
  glVertex2f(float(x), float(y + h));
  glTexCoord2f(1, 1);
  glVertex2f(float(x + w), float(y + h));
  glTexCoord2f(1, 0);
  glVertex2f(float(x + w), float(y));
  glEnd();
  glColor4f(1, 1, 1, 1);
  glDisable(GL_BLEND);
  glDisable(GL_ALPHA_TEST);
  glFrontFace(GL_CCW);
  glEnable(GL_CULL_FACE);
}

void EngineRects() {
  gh::SetColorf(0.2f, 0.6f, 0.9f, 1);
  for (int i = 0; i < kRects; ++i) gh::DrawRect(RectX(i), RectY(i), 8, 8);
}

void DrawRects(benchmark::State& state) {
  gh::SetBuffer(gh::BackBuffer());
  gh::SetBlend(0);
  Alternate(
      state, EngineRects,
      [] {
        for (int i = 0; i < kRects; ++i) RawRect(RectX(i), RectY(i), 8, 8);
      },
      kRects);
}

void DrawRectsAgainstBareQuads(benchmark::State& state) {
  gh::SetBuffer(gh::BackBuffer());
  gh::SetBlend(0);
  Alternate(
      state, EngineRects,
      [] {
        glColor4f(0.2f, 0.6f, 0.9f, 1);
        for (int i = 0; i < kRects; ++i) {
          const float x = float(RectX(i)), y = float(RectY(i));
          glBegin(GL_QUADS);
          glVertex2f(x, y);
          glVertex2f(x, y + 8);
          glVertex2f(x + 8, y + 8);
          glVertex2f(x + 8, y);
          glEnd();
        }
      },
      kRects);
}

// 200 lines of 48 characters in the default font.
constexpr int kLines = 200;
const std::string kText = "The quick brown fox jumps over the lazy dog 0123";

void RawText(const gh::TGLFont& font, GLuint texture, float x, float y) {
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, texture);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor4f(1, 1, 1, 1);
  glDisable(GL_CULL_FACE);
  glBegin(GL_QUADS);
  float pen = x;
  for (char c : kText) {
    if (c == ' ') {
      pen += float(font.SpaceWidth);
      continue;
    }
    const gh::TGLFontInfo& g = *font.F[size_t(font.CharLookup[size_t(c)])];
    pen += float(g.A);
    const float w = float(g.Wid), h = float(g.Hgt);
    glTexCoord2f(g.x1, g.y1);
    glVertex3f(pen, y, 0);
    glTexCoord2f(g.x2, g.y1);
    glVertex3f(pen + w, y, 0);
    glTexCoord2f(g.x2, g.y2);
    glVertex3f(pen + w, y + h, 0);
    glTexCoord2f(g.x1, g.y2);
    glVertex3f(pen, y + h, 0);
    pen += float(g.C);
  }
  glEnd();
  glEnable(GL_CULL_FACE);
  glDisable(GL_TEXTURE_2D);
  glColor4f(1, 1, 1, 1);
  glDisable(GL_BLEND);
  glDisable(GL_ALPHA_TEST);
}

void DrawTextPerGlyph(benchmark::State& state) {
  gh::SetBuffer(gh::BackBuffer());
  gh::SetColorf(1, 1, 1, 1);
  gh::SetBlend(1);
  gh::TextWidth("");  // loads the default font
  const gh::TGLFont& font = *gh::GetFont();
  const GLuint texture = GLuint(font.TexInd->Index());
  int glyphs = 0;
  for (char c : kText) glyphs += c != ' ';
  Alternate(
      state,
      [] {
        for (int i = 0; i < kLines; ++i) gh::DrawText(kText, 4, i * 3);
      },
      [&] {
        for (int i = 0; i < kLines; ++i) RawText(font, texture, 4, float(i * 3));
      },
      double(kLines) * glyphs);
  gh::SetBlend(0);
}

// Switching between two render buffers, as the renderer does between its passes; the
// raw side binds the framebuffer and sets the same draw buffers, projection and pixel
// store.
constexpr int kSwitches = 1000;

void RawSwitch(GLuint framebuffer, int w, int h) {
  static const GLenum attachment = GL_COLOR_ATTACHMENT0_EXT;
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
  glDrawBuffers(1, &attachment);
  glPixelStorei(GL_PACK_ROW_LENGTH, w);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, w);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glViewport(0, 0, w, h);
  glOrtho(0, w, h, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

// What a side of the switches leaves: the bound framebuffer, viewport and projection.
uint64_t BoundState() {
  GLint framebuffer = 0, viewport[4] = {};
  GLfloat projection[16] = {};
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &framebuffer);
  glGetIntegerv(GL_VIEWPORT, viewport);
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  bench::Checksum sum;
  sum.AddBytes(&framebuffer, sizeof framebuffer);
  sum.AddBytes(viewport, sizeof viewport);
  sum.AddFloats(projection, 16);
  return sum.Value();
}

void SetBufferSwitches(benchmark::State& state) {
  gh::Ref<gh::TBuffer> a = gh::CreateBuffer(256, 256, 2), b = gh::CreateBuffer(128, 128, 2);
  Alternate(
      state,
      [&] {
        for (int i = 0; i < kSwitches / 2; ++i) {
          gh::SetBuffer(a.get());
          gh::SetBuffer(b.get());
        }
      },
      [&] {
        for (int i = 0; i < kSwitches / 2; ++i) {
          RawSwitch(GLuint(a->framebuffer), 256, 256);
          RawSwitch(GLuint(b->framebuffer), 128, 128);
        }
      },
      kSwitches, [] {}, BoundState);
  gh::SetBuffer(gh::BackBuffer());
}

// The default font from the embedded files: texture upload and metrics, each time from
// scratch (the texture cache lets go of it in between).
void LoadDefaultFont(benchmark::State& state) {
  gh::SetLogMode(0);
  for (auto _ : state) {
    gh::Ref<gh::TGLFont> font = gh::LoadFont("incbin::Arial9");
    benchmark::DoNotOptimize(font.get());
    state.PauseTiming();
    font = nullptr;
    gh::GCCollect();
    state.ResumeTiming();
  }
  gh::SetLogMode(1);
}

// Reading the default font's metrics through the key index against searching every
// line for every key, as the first-match rule reads literally.
void ReadMetricsIndexedAgainstScanned(benchmark::State& state) {
  gh::Ref<gh::TGLFont> source = gh::New<gh::TGLFont>();
  source->LoadFontIni("incbin::Arial9.ini");
  const std::vector<std::string> lines = source->ini_lines;
  const char* keys[] = {"Char=", "A=", "C=", "Wid=", "Hgt=", "X1=", "Y1=", "X2=", "Y2="};
  gh::Ref<gh::TGLFont> scannedFont = gh::New<gh::TGLFont>();
  scannedFont->ini_lines = lines;
  scannedFont->ReadMetrics();  // the glyph count to scan for
  double indexed = 0, scanned = 0;
  // In alternating order; that both find the same lines is the unit tests' and the fuzz
  // harness's to check.
  bench::AlternatingRounds(
      state,
      [&] {
        gh::Ref<gh::TGLFont> font = gh::New<gh::TGLFont>();
        font->ini_lines = lines;
        return Seconds([&] { font->ReadMetrics(); });
      },
      [&] {
        return Seconds([&] {
          for (int i = 0; i < scannedFont->NUMFONTS; ++i)
            for (const char* key : keys)
              benchmark::DoNotOptimize(scannedFont->GetIniLineByKey(std::to_string(i) + key));
        });
      },
      [&](double i, double s) {
        indexed += i;
        scanned += s;
      });
  state.counters["indexed_us"] = benchmark::Counter(indexed * 1e6 / double(state.iterations()));
  state.counters["scanned_us"] = benchmark::Counter(scanned * 1e6 / double(state.iterations()));
}

BENCHMARK(DrawRects)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40)->Repetitions(3);
BENCHMARK(DrawRectsAgainstBareQuads)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40)->Repetitions(3);
BENCHMARK(DrawTextPerGlyph)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40)->Repetitions(3);
BENCHMARK(SetBufferSwitches)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40)->Repetitions(3);
BENCHMARK(LoadDefaultFont)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(ReadMetricsIndexedAgainstScanned)->Unit(benchmark::kMicrosecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunGLBenchmarks(argc, argv, "bench_draw2d", kWidth, kHeight, [] { glAlphaFunc(GL_GREATER, 0.5f); });
}
