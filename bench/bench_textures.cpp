// Texture loading against raw GL uploads of the same bytes, and the DDS writer.
//
// LoadTexture of a 2048 x 2048 file from the page cache as a script calls it (through
// the binding: resolve, read the file, check every level, upload, glFinish) against
// reading the same file with one fread into memory already touched, then
// glCompressedTexImage2D / glTexImage2D of its levels, ending in glFinish too. Each
// round runs both on fresh texture objects, which goes first takes turns; the engine
// time is the benchmark's time; counters give each side's fastest and median round and
// their ratios. In every round both textures are read back, every level (outside the
// time), and must be identical.
#include <GL/glew.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <utility>

#include "alternating_rounds.h"
#include "assets/dds_reader.h"
#include "assets/dds_writer.h"
#include "assets/texture.h"
#include "assets/texture_loading.h"
#include "engine/engine_module.h"
#include "foundation/engine_globals.h"
#include "foundation/log.h"
#include "gl_bench_main.h"
#include "platform/pixmap.h"
#include "platform/window.h"
#include "script/lua_state.h"
#include "tools/dds_fixture.h"
#include "tools/file_output.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string WriteFixture(const char* name, gh::tools::DDSKind kind) {
  gh::tools::DDSFixtureSpec s;
  s.kind = kind;
  s.width = s.height = 2048;
  s.mipCount = 12;
  s.colour = [](int, int level) { return 0xFF102030u + uint32_t(level) * 0x00100804u; };
  // Named by the process, so that runs at once do not remove one another's files.
  const std::string path = "/tmp/" + std::to_string(getpid()) + "_" + name;
  gh::tools::WriteBinaryFile(path, gh::tools::MakeDDSFixture(s));
  return path;
}

// The whole file read with one fread into bytes, sized to it and touched beforehand.
// False when it did not give that many bytes.
bool ReadInto(const std::string& path, std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  const size_t n = std::fread(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return n == bytes.size();
}

// The same levels uploaded straight from memory; the texture is left bound.
GLuint RawUpload(const std::string& bytes) {
  const gh::DDSLayout layout = gh::ParseDDS(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 16384, 1);
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (const gh::DDSLevel& l : layout.levels) {
    if (layout.compressed)
      glCompressedTexImage2D(GL_TEXTURE_2D, l.glLevel, GLenum(layout.internalFormat), l.width, l.height, 0,
                             GLsizei(l.size), bytes.data() + l.offset);
    else
      glTexImage2D(GL_TEXTURE_2D, l.glLevel, layout.internalFormat, l.width, l.height, 0, GLenum(layout.dataFormat),
                   GL_UNSIGNED_BYTE, bytes.data() + l.offset);
  }
  glFinish();
  return id;
}

// Every level of a bound 2D texture as GL gives it back.
std::string ReadBack(bool compressed) {
  std::string out;
  for (int level = 0;; ++level) {
    GLint width = 0, size = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &width);
    if (width == 0) break;
    if (compressed) {
      glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_COMPRESSED_IMAGE_SIZE, &size);
    } else {
      GLint height = 0;
      glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &height);
      size = width * height * 4;
    }
    std::string level_bytes(size_t(size), '\0');
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (compressed)
      glGetCompressedTexImage(GL_TEXTURE_2D, level, level_bytes.data());
    else
      glGetTexImage(GL_TEXTURE_2D, level, GL_BGRA, GL_UNSIGNED_BYTE, level_bytes.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    out += std::to_string(level) + ":" + level_bytes;
  }
  return out;
}

void LoadAgainstRaw(benchmark::State& state, gh::tools::DDSKind kind, const char* name) {
  const std::string path = WriteFixture(name, kind);
  std::string bytes;
  {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
    std::fclose(f);
  }
  gh::SetLogMode(0);
  bench::RoundFigures rounds;
  gh::TLuaState& lua = *gh::GlobalLuaState;
  const bool compressed = kind != gh::tools::DDSKind::BGRA;
  bool same = true;
  auto engine = [&] {
    const auto t0 = Clock::now();
    const int top = lua.StackSize();
    lua.SetFunction("LoadTexture");
    lua.PushString(path);
    gh::Ref<gh::TTexture> t;
    if (lua.Invoke(1, 1) != 0) t = gh::DownCast<gh::TTexture>(lua.PopObject().get());
    lua.SetStackSize(top);
    glFinish();
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    std::string levels;
    if (t) {
      glBindTexture(GL_TEXTURE_2D, GLuint(t->Index()));
      levels = ReadBack(compressed);
      t->Free();
    }
    return std::pair(seconds, levels);
  };
  auto raw = [&] {
    const auto t0 = Clock::now();
    if (!ReadInto(path, bytes)) return std::pair(0.0, std::string());
    GLuint id = RawUpload(bytes);
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    std::string levels = ReadBack(compressed);
    glDeleteTextures(1, &id);
    return std::pair(seconds, levels);
  };
  bench::AlternatingRounds(state, engine, raw, [&](const auto& e, const auto& r) {
    lua.CollectGarbage();
    gh::GCCollect();
    rounds.Add(e.first, r.first);
    state.SetIterationTime(e.first);
    same = same && !e.second.empty() && e.second == r.second;
  });
  if (!same) {
    gh::SetLogMode(1);
    std::remove(path.c_str());
    return state.SkipWithError("answers differ: the loaded texture differs from the raw upload");
  }
  gh::SetLogMode(1);
  rounds.Report(state, "engine", "raw");
  std::remove(path.c_str());
}

void LoadDXT5(benchmark::State& state) { LoadAgainstRaw(state, gh::tools::DDSKind::DXT5, "ghbench_dxt5.dds"); }
void LoadBGRA(benchmark::State& state) { LoadAgainstRaw(state, gh::tools::DDSKind::BGRA, "ghbench_bgra.dds"); }

// SaveDDS of a 1024 x 1024 RGBA image as DXT5 with mipmaps, in MB/s of source pixels.
void SaveDDSDXT5(benchmark::State& state) {
  gh::Ref<gh::TPixmap> p = gh::CreatePixmap(1024, 1024, gh::PF_RGBA8888);
  for (int y = 0; y < 1024; ++y)
    for (int x = 0; x < 1024; ++x) p->WritePixel(x, y, gh::MakeARGB(x & 255, y & 255, (x ^ y) & 255, (x + y) & 255));
  const std::string path = "/tmp/" + std::to_string(getpid()) + "_ghbench_save.dds";
  for (auto _ : state) benchmark::DoNotOptimize(gh::SaveDDS(p.get(), path, 5, 1));
  state.SetBytesProcessed(state.iterations() * 1024 * 1024 * 4);
  std::remove(path.c_str());
}

BENCHMARK(LoadDXT5)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60)->Repetitions(3);
BENCHMARK(LoadBGRA)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(3);
BENCHMARK(SaveDDSDXT5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunGLBenchmarks(argc, argv, "bench_textures", 64, 64, [] { gh::InitScripting(0); });
}
