// Sound sources riding moving entities, against the audio library called directly.
//
// Both sides run on one loopback device (its source limit raised, nothing mixed), in
// alternating rounds of the same frame (which side goes first alternates too): 256
// pivots standing on a grid each move a little, then the world updates. On the engine
// side every pivot carries a looping source started by EmitSound, which follows its
// pivot at the move, and the world update collects finished sources and asks each
// source for its state. On the raw side the pivots of another world carry nothing and
// 256 library sources playing the same buffer get one alSource3f and one state query
// each, which is the library work the engine does. After each round, untimed, every
// source of both sides must be playing where its pivot stands.
#include <benchmark/benchmark.h>
#include <time.h>

#include <cmath>
#include <filesystem>
#include <utility>
#include <vector>

#include "allocation_count.h"
#include "alternating_rounds.h"
#include "audio/openal_library.h"
#include "audio/sound.h"
#include "audio/sound_commands.h"
#include "engine/engine_module.h"
#include "foundation/engine_globals.h"
#include "physics/world_creation.h"
#include "scene/pivot.h"
#include "scene/world.h"
#include "scene/world_commands.h"
#include "tests/audio/loopback.h"
#include "tools/file_output.h"
#include "tools/sound_writer.h"

namespace gh {
namespace {

constexpr int kSources = 256;

struct Side {
  Ref<TWorld> world;
  std::vector<Ref<TPivot>> pivots;
};

// Where pivot i stands in a frame: a 16 x 16 grid, each swaying along x.
void Place(TPivot* p, int i, int frame) {
  const float sway = 0.5f * std::sin(0.1f * float(frame) + float(i));
  p->SetPositionf(float(i % 16) * 2 + sway, 0, float(i / 16) * 2, 1);
}

Side MakeSide() {
  Side side;
  side.world = CreateWorld();
  for (int i = 0; i < kSources; ++i) {
    side.pivots.push_back(CreatePivot(nullptr));
    Place(side.pivots.back().get(), i, 0);
  }
  return side;
}

void BM_SourcesOnMovingEntities(benchmark::State& state) {
  InitEngineModule();
  test::Loopback::SourceLimit() = 4 * kSources;
  StopOpenAL();
  SetAudioDeviceOpener(test::Loopback::Opener());
  const std::string file = (std::filesystem::temp_directory_path() / "gearhaven_bench_tone.wav").string();
  tools::WaveLayout layout;
  layout.rate = test::kLoopbackRate;
  tools::WriteBinaryFile(file,
                         tools::WaveBytes(layout, tools::Tone(1, test::kLoopbackRate, test::kLoopbackRate, 440)));

  Side engine = MakeSide();
  Side raw = MakeSide();
  if (!engine.world || !raw.world) {
    state.SkipWithError("no world: the physics or audio library did not load");
    return;
  }
  Ref<TSound> sound = LoadSound(file);
  SetWorld(engine.world.get());
  for (const Ref<TPivot>& p : engine.pivots) p->EmitSound(sound.get(), 50, 1, kSoundLoop);
  std::vector<ALuint> sources(kSources);
  alGenSources(kSources, sources.data());
  for (ALuint s : sources) {
    alSourcei(s, AL_BUFFER, ALint(sound->reference->Buffer));
    alSourcei(s, AL_LOOPING, AL_TRUE);
    alSourcef(s, AL_MAX_DISTANCE, 50);
    alSourcePlay(s);
  }
  if (CountLibrarySources() != kSources || alGetError() != AL_NO_ERROR) {
    state.SkipWithError("the device gave fewer sources than asked");
    return;
  }

  // The thread's own CPU time: other work on a shared machine does not count.
  auto now = [] {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
  };
  std::vector<ALuint> engineSources;
  for (const Ref<TPivot>& p : engine.pivots) {
    auto* source = static_cast<TSource*>(p->sources->First());
    engineSources.push_back(source ? source->id : 0);
  }
  double engineSeconds = 0, rawSeconds = 0;
  long long engineAllocations = 0;
  int frame = 0;
  auto engineFrame = [&] {
    SetWorld(engine.world.get());
    const long long before = bench::g_allocations.load();
    const double e0 = now();
    for (int i = 0; i < kSources; ++i) Place(engine.pivots[size_t(i)].get(), i, frame);
    UpdateWorld(0);
    engineSeconds += now() - e0;
    engineAllocations += bench::g_allocations.load() - before;
    return 0;
  };
  auto rawFrame = [&] {
    SetWorld(raw.world.get());
    const double r0 = now();
    for (int i = 0; i < kSources; ++i) {
      TPivot* p = raw.pivots[size_t(i)].get();
      Place(p, i, frame);
      alSource3f(sources[size_t(i)], AL_POSITION, p->mat->tx, p->mat->ty, p->mat->tz);
      ALint playing = 0;
      alGetSourcei(sources[size_t(i)], AL_SOURCE_STATE, &playing);
      benchmark::DoNotOptimize(playing);
    }
    UpdateWorld(0);
    rawSeconds += now() - r0;
    return 0;
  };
  // After each round, untimed: both sides' library sources play where their pivots stand.
  int wrong = 0;
  auto check = [&](int, int) {
    for (int i = 0; i < kSources; ++i) {
      for (const auto& [side, id] :
           {std::pair{&engine, engineSources[size_t(i)]}, std::pair{&raw, sources[size_t(i)]}}) {
        const TMat4* m = side->pivots[size_t(i)]->mat.get();
        ALfloat x = 0, y = 0, z = 0;
        ALint playing = 0;
        alGetSource3f(id, AL_POSITION, &x, &y, &z);
        alGetSourcei(id, AL_SOURCE_STATE, &playing);
        wrong += (playing != AL_PLAYING || x != m->tx || y != m->ty || z != m->tz) ? 1 : 0;
      }
    }
    ++frame;
  };
  ++frame;
  bench::AlternatingRounds(state, engineFrame, rawFrame, check);
  if (wrong > 0) state.SkipWithError("answers differ: a source is not playing where its pivot stands");
  const double frames = double(state.iterations());
  state.counters["engine_us"] = engineSeconds / frames * 1e6;
  state.counters["raw_us"] = rawSeconds / frames * 1e6;
  state.counters["ratio"] = rawSeconds > 0 ? engineSeconds / rawSeconds : 0;
  state.counters["allocs/frame"] = double(engineAllocations) / frames;

  alDeleteSources(kSources, sources.data());
  for (Side* side : {&engine, &raw}) {
    side->world->Clear();
    side->world = nullptr;
  }
  currentworld = nullptr;
  sound = nullptr;
  GCCollect();
  StopOpenAL();
  TSource::CollectGarbage();
  GCCollect();
  SetAudioDeviceOpener(nullptr);
  std::filesystem::remove(file);
}
BENCHMARK(BM_SourcesOnMovingEntities)->Unit(benchmark::kMicrosecond)->Iterations(2000)->Repetitions(5);

}  // namespace
}  // namespace gh

BENCHMARK_MAIN();
