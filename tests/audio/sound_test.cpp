// Sounds and sources on the loopback device: the cache and its log lines, source
// states, parked sources and their collection, and the failures the engine survives
// (no device, a closed device, no source left, half-made objects).
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "audio/openal_library.h"
#include "foundation/abstract_file_system.h"
#include "foundation/app_time.h"
#include "scene/pivot.h"
#include "tests/audio/audio_fixture.h"

namespace gh {
namespace {

using test::AudioTest;
using test::Loopback;
using test::Render;
using test::RenderSeconds;

std::string CapturedRun(const std::function<void()>& run) {
  testing::internal::CaptureStdout();
  run();
  std::string out = testing::internal::GetCapturedStdout();
  std::fputs(out.c_str(), stderr);  // failures inside stay visible
  return out;
}

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST_F(AudioTest, TwoLoadsShareOneReferenceLoggedOnceEachWay) {
  const std::string path = ToneFile("Shared.wav", 440);
  Ref<TSound> a, b;
  const std::string loading = CapturedRun([&] {
    a = LoadSound(path);
    b = LoadSound(path);
  });
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, b);
  EXPECT_EQ(a->reference, b->reference);
  EXPECT_EQ(a->reference->refcount, 2);
  EXPECT_EQ(Count(loading, "Loading sound \""), 1) << loading;
  EXPECT_NE(loading.find("shared.wav\"..."), std::string::npos) << loading;
  EXPECT_NE(a->reference->Buffer, 0u);
  ALint size = 0, frequency = 0;
  alGetBufferi(a->reference->Buffer, AL_SIZE, &size);
  alGetBufferi(a->reference->Buffer, AL_FREQUENCY, &frequency);
  EXPECT_EQ(size, test::kLoopbackRate / 2 * 2);
  EXPECT_EQ(frequency, test::kLoopbackRate);

  const std::string resolved = a->reference->name;
  const std::string deleting = CapturedRun([&] {
    a = nullptr;
    GCCollect();
    EXPECT_TRUE(CachedSound(resolved));
    b = nullptr;
    GCCollect();
  });
  EXPECT_FALSE(CachedSound(resolved));
  EXPECT_EQ(Count(deleting, "Deleting sound \"" + resolved + "\"."), 1) << deleting;
}

TEST_F(AudioTest, EverySampleFormatBecomesTheMatchingBuffer) {
  struct Case {
    int channels, bits;
    bool big;
    ALint bufferBits;
  } cases[] = {{1, 8, false, 8}, {1, 16, false, 16}, {1, 16, true, 16},
               {2, 8, false, 8}, {2, 16, false, 16}, {2, 16, true, 16}};
  int n = 0;
  for (const Case& c : cases) {
    tools::WaveLayout layout;
    layout.channels = c.channels;
    layout.bits = c.bits;
    layout.bigEndian = c.big;
    layout.rate = 11025;
    std::string name = "f";
    name += std::to_string(n++) + ".wav";
    const std::string path = dir.Write(name, tools::WaveBytes(layout, tools::Tone(c.channels, 11025, 100, 440)));
    Ref<TSound> s = LoadSound(path);
    ASSERT_TRUE(s) << path;
    ALint channels = 0, bits = 0, size = 0;
    alGetBufferi(s->reference->Buffer, AL_CHANNELS, &channels);
    alGetBufferi(s->reference->Buffer, AL_BITS, &bits);
    alGetBufferi(s->reference->Buffer, AL_SIZE, &size);
    EXPECT_EQ(channels, c.channels) << path;
    EXPECT_EQ(bits, c.bufferBits) << path;
    EXPECT_EQ(size, 100 * c.channels * c.bits / 8) << path;
  }
}

TEST_F(AudioTest, UnreadableFilesGiveNullAndCacheNothing) {
  tools::WaveLayout layout;
  layout.bits = 24;
  const std::string deep = dir.Write("deep.wav", tools::WaveBytes(layout, tools::Tone(1, 22050, 10, 440)));
  const std::string text = dir.Write("text.wav", "not a sound at all");
  for (const std::string& path : {deep, text, dir / "missing.wav", std::string("abstract::nothing.ogg")}) {
    Ref<TSound> s;
    const std::string out = CapturedRun([&] { s = LoadSound(path); });
    EXPECT_FALSE(s) << path;
    EXPECT_NE(out.find("Loading sound \""), std::string::npos) << out;
    EXPECT_NE(out.find("Warning: Failed to load sound."), std::string::npos) << out;
    EXPECT_EQ(out.find("Deleting sound"), std::string::npos) << out;
    EXPECT_LT(out.find("Loading sound"), out.find("Warning: Failed to load sound.")) << out;
  }
  EXPECT_FALSE(CachedSound(AbstractPath(deep)));
}

TEST_F(AudioTest, StatesFollowPlayPauseStopAndTheEnd) {
  Ref<TSound> sound = Tone(440, 0.1);
  Ref<TSource> source = CreateSource(sound.get(), 0);
  ASSERT_TRUE(source);
  EXPECT_EQ(source->GetState(), 0);
  EXPECT_EQ(sound->ActiveSources(), 1);
  source->Play();
  EXPECT_EQ(source->GetState(), 1);
  source->Pause();
  EXPECT_EQ(source->GetState(), 2);
  source->Resume();
  EXPECT_EQ(source->GetState(), 1);
  source->Stop();
  EXPECT_EQ(source->GetState(), 0);

  // Resume after the end starts again from the beginning.
  source->Play();
  RenderSeconds(0.15);
  EXPECT_EQ(source->GetState(), 0);
  source->Resume();
  EXPECT_EQ(source->GetState(), 1);
  EXPECT_GT(RenderSeconds(0.05).Rms(0), 0.1);
}

// The time a sound last got a source is the application's clock in whole
// milliseconds, held at the int range where a script set the clock beyond it.
TEST_F(AudioTest, LastSourceTimeHoldsAtTheIntRange) {
  Ref<TSound> sound = Tone(440, 0.1);
  const std::pair<float, int> cases[] = {{1234.75f, 1234}, {1e38f, INT_MAX}, {-1e38f, INT_MIN}, {NAN, 0}};
  for (auto [time, want] : cases) {
    SetAppTime(time);
    ASSERT_TRUE(CreateSource(sound.get(), 0));
    EXPECT_EQ(sound->GetLastSourceTime(), want) << time;
  }
  ResetAppTimeForTesting();
}

TEST_F(AudioTest, DroppedSourcesPlayToTheirEndThenGo) {
  Ref<TSound> sound = Tone(440, 0.1);
  PlaySound(sound.get(), 0);  // the result is not kept
  GCCollect();
  EXPECT_EQ(CountParkedSources(), 1);
  EXPECT_EQ(sound->ActiveSources(), 1);
  EXPECT_GT(RenderSeconds(0.05).Rms(0), 0.1);  // still heard
  UpdateWorld(0);
  EXPECT_EQ(sound->ActiveSources(), 1);
  RenderSeconds(0.1);
  UpdateWorld(0);
  EXPECT_EQ(CountParkedSources(), 0);
  EXPECT_EQ(sound->ActiveSources(), 0);

  // A looping one never stops: parked until the device closes.
  const int alive = CountLibrarySources();
  PlaySound(sound.get(), kSoundLoop);
  GCCollect();
  RenderSeconds(0.3);
  UpdateWorld(0);
  EXPECT_EQ(CountParkedSources(), 1);
  EXPECT_EQ(CountLibrarySources(), alive + 1);
  EXPECT_GT(RenderSeconds(0.05).Rms(0), 0.1);
  StopOpenAL();
  UpdateWorld(0);
  EXPECT_EQ(CountParkedSources(), 0);
  EXPECT_EQ(CountLibrarySources(), alive);
  EXPECT_EQ(sound->ActiveSources(), 0);
}

TEST_F(AudioTest, ASoundOutlivesItsHandleWhileAParkedSourcePlaysIt) {
  Ref<TSound> sound = Tone(440, 0.1);
  const std::string name = sound->reference->name;
  PlaySound(sound.get(), 0);
  const std::string out = CapturedRun([&] {
    sound = nullptr;
    GCCollect();
    EXPECT_TRUE(CachedSound(name));
    EXPECT_GT(RenderSeconds(0.05).Rms(0), 0.1);
    RenderSeconds(0.1);
    UpdateWorld(0);
    GCCollect();
  });
  EXPECT_FALSE(CachedSound(name));
  EXPECT_EQ(Count(out, "Deleting sound"), 1) << out;
}

// names die with their device; a cached sound comes back with its own samples.
TEST_F(AudioTest, AfterStopOpenALCachedSoundsReloadAndOldSourcesAreDead) {
  Ref<TSound> low = Tone(300, 0.5);
  Ref<TSource> old = PlaySound(low.get(), kSoundLoop);
  ASSERT_EQ(old->GetState(), 1);
  StopOpenAL();
  EXPECT_EQ(old->GetState(), 0);  // no device: 0, not the library's stopped value

  // The new device hands out the first names again, to another sound.
  Ref<TSound> high = Tone(1200, 0.5);
  Ref<TSource> fresh = PlaySound(low.get(), 0);
  ASSERT_TRUE(fresh);
  old->Play();  // does nothing, and drives nothing of the new device
  EXPECT_EQ(old->GetState(), 0);
  const test::Rendered r = RenderSeconds(0.2);
  EXPECT_NEAR(r.Frequency(0), 300, 10);
  EXPECT_NE(low->reference->Buffer, high->reference->Buffer);
}

// a device that cannot be opened is reported once and not tried again until
// StopOpenAL; meanwhile everything does nothing.
TEST_F(AudioTest, AFailedDeviceIsReportedOnceAndNotRetried) {
  static int opens = 0;
  static AudioDeviceOpener noDevice;
  noDevice.openDevice = [] {
    ++opens;
    return static_cast<ALCdevice*>(nullptr);
  };
  // A loopback device without its format attributes gets no context.
  static AudioDeviceOpener noContext;
  noContext.openDevice = [] {
    ++opens;
    return Loopback::Open();
  };
  for (const AudioDeviceOpener* opener : {&noDevice, &noContext}) {
    StopOpenAL();
    SetAudioDeviceOpener(opener);
    opens = 0;
    std::string out = CapturedRun([&] {
      Ref<TSound> sound = Tone(440, 0.1);
      ASSERT_TRUE(sound);
      Ref<TSource> source = PlaySound(sound.get(), 0);
      ASSERT_TRUE(source);
      EXPECT_EQ(source->GetState(), 0);
      source->SetVolume(0.5f);
      SetListenerMatrix(Mat4f::Identity());
      EXPECT_EQ(sound->ActiveSources(), 1);
    });
    EXPECT_EQ(opens, 1);
    EXPECT_FALSE(AudioContextOpen());
    EXPECT_EQ(Count(out, "Warning: Failed to open the audio device."), 1) << out;
    StopOpenAL();
    SetListenerMatrix(Mat4f::Identity());
    EXPECT_EQ(opens, 2);  // tried again after StopOpenAL
    GCCollect();
  }
}

// no source left in the library (256 by default): Null, and one warning for all
// such failures. The refused ones count nowhere, even before they are collected.
TEST_F(AudioTest, NoSourceLeftGivesNull) {
  Ref<TSound> sound = Tone(440, 0.1);
  std::vector<Ref<TSource>> playing;
  Ref<TSource> c, d;
  const int alive = CountLibrarySources();
  const std::string out = CapturedRun([&] {
    for (int i = 0; i < 600; ++i) {
      if (Ref<TSource> s = PlaySound(sound.get(), kSoundLoop)) playing.push_back(s);
    }
    c = PlaySound(sound.get(), 0);
    d = CreateSource(sound.get(), 0);
  });
  EXPECT_EQ(playing.size(), 256u);
  EXPECT_FALSE(c);
  EXPECT_FALSE(d);
  EXPECT_EQ(Count(out, "Warning: "), 1) << out;
  EXPECT_EQ(sound->ActiveSources(), 256);
  EXPECT_EQ(CountLibrarySources(), alive + 256);
  GCCollect();
  EXPECT_EQ(sound->ActiveSources(), 256);
  EXPECT_EQ(CountLibrarySources(), alive + 256) << "the refused ones collected";
  Ref<TPivot> pivot = CreatePivot(nullptr);
  EXPECT_FALSE(pivot->EmitSound(sound.get(), 10, 1, 0));
  // Room again once one goes (stopped: a playing one would be parked).
  playing.back()->Stop();
  playing.pop_back();
  GCCollect();
  EXPECT_TRUE(CreateSource(sound.get(), 0));
  // All stopped and let go: the count is back where it started.
  for (Ref<TSource>& s : playing) s->Stop();
  playing.clear();
  pivot->Free();
  pivot = nullptr;
  GCCollect();
  EXPECT_EQ(CountLibrarySources(), alive);
  EXPECT_EQ(sound->ActiveSources(), 0);
}

// the handles scripts can make with NewTSound and NewTSource do nothing: a sound without
// a file gives no source, and a source without a library source never reaches the library.
TEST_F(AudioTest, HalfMadeSoundsAndSourcesDoNothing) {
  Ref<TSound> bare = New<TSound>();
  EXPECT_EQ(bare->ActiveSources(), 0);
  EXPECT_EQ(bare->GetLastSourceTime(), 0);
  EXPECT_FALSE(bare->Play(0));
  EXPECT_FALSE(CreateSource(bare.get(), kSoundLoop));
  EXPECT_EQ(bare->ActiveSources(), 0);

  Ref<TSource> empty = New<TSource>();
  alGetError();
  for (auto op : {&TSource::Play, &TSource::Pause, &TSource::Resume, &TSource::Stop}) ((*empty).*op)();
  empty->SetPositionf(1, 2, 3);
  empty->SetPosition_(nullptr);
  empty->SetVolume(0.5f);
  empty->SetLooping(1);
  empty->SetRange(5);
  EXPECT_EQ(alGetError(), AL_NO_ERROR) << "a call reached the library with no source";
  EXPECT_EQ(empty->GetState(), 0);
  EXPECT_EQ(empty->range, 5);
  const int alive = CountLibrarySources();
  empty = nullptr;
  GCCollect();
  EXPECT_EQ(CountLibrarySources(), alive - 1);
}

TEST_F(AudioTest, CommandsTakeNullSoundsAndRefuseNullSources) {
  EXPECT_FALSE(PlaySound(nullptr, 0));
  EXPECT_FALSE(CreateSource(nullptr, 1));
  EXPECT_THROW(PlaySource(nullptr), ScriptError);
  EXPECT_THROW(GetSourceState(nullptr), ScriptError);
  EXPECT_THROW(SetSourceVolume(nullptr, 1), ScriptError);
  EXPECT_EQ(CountSoundSources(nullptr), CountLibrarySources());
  Ref<TSound> sound = Tone(440, 0.1);
  Ref<TSource> s = CreateSource(sound.get(), 0);
  EXPECT_EQ(CountSoundSources(sound.get()), 1);
  EXPECT_EQ(SetSourceRange(s.get(), 7), 0);
  EXPECT_EQ(s->range, 7);
  ALfloat maxDistance = 0;
  alGetSourcef(s->id, AL_MAX_DISTANCE, &maxDistance);
  EXPECT_EQ(maxDistance, 7);
  EXPECT_EQ(PlaySource(s.get()), 0);
  EXPECT_EQ(GetSourceState(s.get()), 1);
}

}  // namespace
}  // namespace gh
