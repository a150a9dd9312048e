// Sound in the running application. Scripts use the sound commands, methods and fields
// (the device is the library's null output unless a test says otherwise), and two runs
// are heard for real: the library's wave writer records what the application played,
// and the test reads the recording back with the engine's own WAV reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "audio/audio_sample.h"
#include "support/app_runner.h"
#include "tools/sound_writer.h"

namespace gh {
namespace {

using test::AppFolder;
using test::AppResult;

// The one rate used throughout this file: the tones written to the app folder, the wave writer's
// configured frequency, and the seconds-to-frames conversions in Recording all rely on it, as does
// the literal 44100 in the Lua wait.
constexpr int kRate = 44100;

// Writes a tone of the given frequency into the app folder under name, encoded as Ogg when asked
// and otherwise as WAV. Only the layout's rate is set here; its other fields keep their defaults.
void WriteTone(const AppFolder& app, const std::string& name, double frequency, bool ogg = false) {
  const std::vector<float> tone = tools::Tone(1, kRate, kRate, frequency);
  tools::WaveLayout layout;
  layout.rate = kRate;
  app.Write(name, ogg ? tools::OggBytes(1, kRate, tone) : tools::WaveBytes(layout, tone));
}

// The script reports each broken expectation as a "FAILED: ..." line instead of raising, so that
// one run checks everything and the C++ side judges the log.
TEST(SoundApp, ScriptsReachSoundsSourcesAndListeners) {
  GH_REQUIRE_DISPLAY();
  AppFolder app;
  WriteTone(app, "beep.wav", 440);
  app.WriteStart(R"(
    local function check(ok, what) if not ok then Print("FAILED: " .. what) end end
    local s = LoadSound("abstract::beep.wav")
    local again = LoadSound("abstract::beep.wav")
    check(s ~= nil and again ~= nil and s ~= again, "two handles")
    local src = CreateSource(s, 0)
    check(GetSourceState(src) == 0 and s:ActiveSources() == 1, "a new source waits")
    PlaySource(src)  check(GetSourceState(src) == 1, "playing")
    PauseSource(src) check(src:GetState() == 2, "paused")
    ResumeSource(src) check(src:GetState() == 1, "resumed")
    StopSource(src) check(src:GetState() == 0, "stopped")
    SetSourceRange(src, 12) check(src.range == 12, "range")
    src.range = 3 check(src.range == 3, "range written")
    SetSourceVolume(src, 0.5) SetSourcePitch(src, 1.5)
    src:SetVolume(1) src:SetPitch(1) src:SetLooping(1)
    src:SetPosition(Vec3(1, 2, 3)) src:SetPositionf(1, 2, 3) src:SetPosition(nil) src:SetPosition(s)
    src:Play() src:Pause() src:Resume() src:Stop()
    local played = PlaySound(s, 1)
    check(played:GetState() == 1 and s:Play(0):GetState() == 1 and s:Cue(0):GetState() == 0, "sound methods")
    check(s:GetLastSourceTime() >= 0, "last source time")
    check(PlaySound(nil, 0) == nil and CreateSource(nil, 0) == nil, "nil sounds")
    local ok, err = pcall(PlaySource, nil)
    check(not ok and tostring(err):find("PlaySource"), "nil source: " .. tostring(err))

    local pivot = CreatePivot()
    local emitted = EmitSound(pivot, s, 10, 1, 0)
    check(emitted:GetState() == 1 and pivot:EmitSound(s, 10, 1, 1):GetState() == 1, "emitted")
    local ears = CreateListener(pivot)
    check(GetEntityClass(ears) == 1024, "listener class")
    check(CreateListener(nil) ~= nil, "listener without parent")
    local n = 0
    local e = ListEnum(CurrentWorld().listeners)
    while e:HasNext() == 1 do e:NextObject() n = n + 1 end
    check(n == 2, "two listeners")
    PositionEntity(pivot, Vec3(4, 0, 0), 1)
    UpdateWorld(0)

    check(NewTSource():GetState() == 0 and NewTSound():ActiveSources() == 0, "bare objects")
    check(NewTSound():Play(0) == nil, "bare sound")
    check(LoadSound("abstract::missing.wav") == nil, "missing file")
    FreeEntity(pivot)
    check(emitted:GetState() == 0, "freed with its entity")
    StopOpenAL()
    check(GetSourceState(played) == 0, "closed device")
    check(PlaySound(LoadSound("abstract::beep.wav"), 0):GetState() == 1, "reopened")
    Print("script done")
  )");
  AppResult r = app.Run();
  EXPECT_EQ(r.exitCode, 0) << r;
  EXPECT_TRUE(r.LogHas("script done")) << r;
  EXPECT_EQ(r.log.find("FAILED"), std::string::npos) << r;
  EXPECT_EQ(r.log.find("Lua error"), std::string::npos) << r;
  // The missing file must be logged as an attempt, the reason, then the warning, in that order.
  EXPECT_TRUE(r.LogHasInOrder({"Loading sound \"abstract::missing.wav\"...", "The file cannot be found.",
                               "Warning: Failed to load sound."}))
      << r;
  // Only one "Loading sound" line may name beep.wav, although the script calls LoadSound on it
  // three times, once of them after StopOpenAL.
  int loads = 0;
  for (const std::string& line : r.LogLines()) loads += line.find("beep.wav\"...") != std::string::npos;
  EXPECT_EQ(loads, 1) << r;
}

// ---- Heard through the wave writer ----------------------------------------------------

struct Recording {
  // Null when the recording could not be read; Frames() then reports 0, so Rms and Segments see an
  // empty recording.
  Ref<TAudioSample> sample;
  int Frames() const { return sample ? sample->length : 0; }
  double At(int frame, int channel) const {
    // The byte offset assumes interleaved stereo 16-bit frames, the layout Record checks for:
    // frame 10 on channel 1 starts at byte (10 * 2 + 1) * 2 = 42.
    const unsigned char* p = sample->samples.data() + (size_t(frame) * 2 + size_t(channel)) * 2;
    // Little-endian: low byte first. For example, bytes 0x00 then 0x80 give -32768, which is -1.0.
    return int16_t(p[1] << 8 | p[0]) / 32768.0;
  }
  double Rms(int channel, double from, double to) const {
    // Seconds become frames by truncation, clamped to the recording. A window that ends up empty
    // gives 0 rather than dividing by zero.
    const int a = std::max(0, int(from * kRate)), b = std::min(Frames(), int(to * kRate));
    double sum = 0;
    for (int f = a; f < b; ++f) sum += At(f, channel) * At(f, channel);
    return b > a ? std::sqrt(sum / (b - a)) : 0;
  }
  // Counts upward swings that go from below -0.01 to above +0.01 of full scale, so dither near
  // zero cannot count as a crossing.
  double Frequency(int channel, double from, double to) const {
    const int a = int(from * kRate), b = std::min(Frames(), int(to * kRate));
    int crossings = 0, first = -1, last = -1;
    bool below = false;
    for (int f = a; f < b; ++f) {
      const double v = At(f, channel);
      if (v < -0.01) below = true;
      if (below && v > 0.01) {
        below = false;
        if (first < 0) first = f;
        last = f;
        ++crossings;
      }
    }
    // The span from the first crossing to the last holds crossings - 1 whole periods. For example,
    // 442 crossings spread over 44100 frames give 441 Hz. Fewer than two crossings give 0.
    return crossings > 1 ? double(crossings - 1) * kRate / (last - first) : 0;
  }
  // Stretches of sound (seconds), found in 10 ms windows; pauses shorter than 0.1 s join.
  std::vector<std::pair<double, double>> Segments() const {
    std::vector<std::pair<double, double>> out;
    // Steps through 10 ms windows and stops before a window would run past the end of the
    // recording.
    for (double t = 0; t + 0.01 <= Frames() / double(kRate); t += 0.01) {
      // A window counts as silent when the RMS of the left and right channels adds up to less than
      // 0.01.
      if (Rms(0, t, t + 0.01) + Rms(1, t, t + 0.01) < 0.01) continue;
      // A window that starts within 0.1 s of the last segment's end extends that segment. The 0.35
      // s pauses between steps are longer than this, so each step becomes its own segment.
      if (!out.empty() && t - out.back().second < 0.1) {
        out.back().second = t + 0.01;
      } else {
        out.push_back({t, t + 0.01});
      }
    }
    return out;
  }
};

// Runs the script with the wave writer as the output device, and reads the recording.
Recording Record(const AppFolder& app, AppResult& r) {
  // The wave writer's output lives in the app folder. The Lua heard() opens it by the relative
  // name heard.wav.
  const std::string out = (app.path() / "heard.wav").string();
  // The library configuration selects the wave driver, turns HRTF off, and fixes 44100 Hz stereo
  // int16 output, which matches At's byte layout.
  app.Write("alsoft.conf",
            "[general]\ndrivers = wave\nhrtf = false\nfrequency = 44100\nchannels = stereo\n"
            "sample-type = int16\n[wave]\nfile = " +
                out + "\n");
  // The environment points the library at that configuration and forces the wave driver. Runs are
  // allowed up to 60 seconds, since the waits follow the writer's progress rather than the clock.
  r = app.Run(std::chrono::seconds(60),
              {"ALSOFT_CONF=" + (app.path() / "alsoft.conf").string(), "ALSOFT_DRIVERS=wave", "ALSOFT_LOGLEVEL=0"});
  Recording rec;
  std::string why;
  // The recording is read with the engine's own WAV reader, and why receives the reason if that
  // fails.
  rec.sample = LoadAudioSample(out, &why);
  EXPECT_TRUE(rec.sample) << why;
  if (rec.sample) {
    EXPECT_EQ(rec.sample->format, SF_STEREO16LE);
  }
  return rec;
}

// Each step plays for a while in two halves, A then B, with a pause after it. The waits
// count what the wave writer has written (stereo 16-bit frames), not the clock: on a
// loaded machine the library mixes late and in bursts, and a clock would put the switches
// anywhere in the recording.
constexpr const char* kTimedSteps = R"(
  local function heard()
    local f = io.open("heard.wav", "rb")
    if not f then return 0 end
    local size = f:seek("end")
    f:close()
    return size / 4
  end
  local function wait(seconds)
    local target = heard() + seconds * 44100
    while heard() < target do end
  end
  local function step(a, b, finish)
    a() wait(0.45) b() wait(0.45) finish() wait(0.35)
  end
)";

// Each of the five steps has to come out as one separate segment, so that a(i) and b(i) can locate
// its two halves.
TEST(SoundApp, WhatTheScriptPlaysIsHeard) {
  GH_REQUIRE_DISPLAY();
  AppFolder app;
  WriteTone(app, "tone.wav", 441);
  WriteTone(app, "tone.ogg", 662, true);
  app.WriteStart(std::string(kTimedSteps) + R"(
    local tone, ogg = LoadSound("abstract::tone.wav"), LoadSound("abstract::tone.ogg")
    local ears = CreateListener(nil)
    local src
    -- 1: volume 1, then a quarter
    step(function() src = PlaySound(tone, 1) end, function() SetSourceVolume(src, 0.25) end,
         function() StopSource(src) end)
    -- 2: pitch 1, then 2
    step(function() src = PlaySound(tone, 1) end, function() SetSourcePitch(src, 2) end,
         function() StopSource(src) end)
    -- 3: an Ogg sound riding its entity from the right to the left
    local cart = CreatePivot()
    PositionEntity(cart, Vec3(5, 0, 0), 1)
    step(function() src = EmitSound(cart, ogg, 10, 1, 1) end,
         function() PositionEntity(cart, Vec3(-5, 0, 0), 1) end, function() StopSource(src) end)
    -- 4: the listener moved past the source (heard on the left), then turned (on the right)
    step(function()
           PositionEntity(ears, Vec3(10, 0, 0), 1)
           src = PlaySound(tone, 1) SetSourceRange(src, 100) src:SetPosition(Vec3(5, 0, 0))
         end,
         function() RotateEntity(ears, Vec3(0, 180, 0), 1) end, function() StopSource(src) end)
    -- 5: past its range, silence; then within it, on the right
    PositionEntity(ears, Vec3(0, 0, 0), 1)
    RotateEntity(ears, Vec3(0, 0, 0), 1)
    step(function() src = PlaySound(tone, 1) SetSourceRange(src, 10) src:SetPosition(Vec3(15, 0, 0)) end,
         function() src:SetPosition(Vec3(5, 0, 0)) end, function() StopSource(src) end)
    StopOpenAL()
  )");
  AppResult r;
  Recording rec = Record(app, r);
  ASSERT_EQ(r.exitCode, 0) << r;
  const auto segments = rec.Segments();
  ASSERT_EQ(segments.size(), 5u) << r;
  // The two halves of a step: well inside each, away from the switch between them.
  auto a = [&](int i) { return std::pair{segments[size_t(i)].first + 0.1, segments[size_t(i)].first + 0.35}; };
  auto b = [&](int i) { return std::pair{segments[size_t(i)].second - 0.35, segments[size_t(i)].second - 0.1}; };
  auto rms = [&](int channel, std::pair<double, double> w) { return rec.Rms(channel, w.first, w.second); };
  auto freq = [&](std::pair<double, double> w) { return rec.Frequency(0, w.first, w.second); };

  // Volume 0.25 scales the level by the same factor on both channels.
  EXPECT_NEAR(rms(0, b(0)) / rms(0, a(0)), 0.25, 0.03);
  EXPECT_NEAR(rms(1, b(0)) / rms(1, a(0)), 0.25, 0.03);
  EXPECT_NEAR(rms(0, a(0)), rms(1, a(0)), 0.01);  // centred
  EXPECT_NEAR(freq(a(1)), 441, 10);
  // Pitch 2 doubles the 441 Hz tone to 882 Hz, so the tolerance doubles as well.
  EXPECT_NEAR(freq(b(1)), 882, 20);
  // The Ogg tone is measured on the right channel because the cart starts on the listener's right.
  EXPECT_NEAR(rec.Frequency(1, a(2).first, a(2).second), 662, 15);
  EXPECT_LT(rms(0, a(2)), rms(1, a(2)) * 0.1);  // right
  EXPECT_LT(rms(1, b(2)), rms(0, b(2)) * 0.1);  // left
  EXPECT_LT(rms(1, a(3)), rms(0, a(3)) * 0.1);  // left of the moved listener
  EXPECT_LT(rms(0, b(3)), rms(1, b(3)) * 0.1);  // right once it turned round
  // Step 5 is heard only in its second half, on the right at half gain.
  EXPECT_GT(segments[4].second - segments[4].first, 0.35);
  // The gap after step 4 holds its 0.35 s pause plus step 5's silent first half of 0.45 s, so it
  // is well over 0.6 s.
  EXPECT_GT(segments[4].first - segments[3].second, 0.6);
  EXPECT_LT(rms(0, b(4)), rms(1, b(4)) * 0.1);
}

// The 1200 Hz sound is loaded after the device reopens. If the cached 300 Hz sound played the
// wrong buffer, the measured frequency would show it.
TEST(SoundApp, ACachedSoundPlaysItsOwnSamplesAfterStopOpenAL) {
  GH_REQUIRE_DISPLAY();
  AppFolder app;
  WriteTone(app, "low.wav", 300);
  WriteTone(app, "high.wav", 1200);
  app.WriteStart(std::string(kTimedSteps) + R"(
    local low = LoadSound("abstract::low.wav")
    PlaySound(low, 0)
    StopOpenAL()
    -- The new device gives its first buffer to another sound; the cached one reloads.
    local high = LoadSound("abstract::high.wav")
    local src = PlaySound(low, 1)
    wait(0.5)
    StopOpenAL()
  )");
  AppResult r;
  Recording rec = Record(app, r);
  ASSERT_EQ(r.exitCode, 0) << r;
  const auto segments = rec.Segments();
  // Exactly one audible stretch is expected: the half second of the low tone played after the
  // reopen.
  ASSERT_EQ(segments.size(), 1u) << r;
  // The 0.05 s trimmed from each end keeps the segment's edges out of the measurement.
  EXPECT_NEAR(rec.Frequency(0, segments[0].first + 0.05, segments[0].second - 0.05), 300, 10);
}

}  // namespace
}  // namespace gh
