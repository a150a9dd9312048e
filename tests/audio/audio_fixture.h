#pragma once
// The audio tests' fixture: the engine started, a current world, the loopback device
// behind the engine's opener (opened by the first audio use), and tone files written
// into a temporary folder.
#include <gtest/gtest.h>

#include <string>

#include "audio/audio_device.h"
#include "audio/sound.h"
#include "audio/sound_commands.h"
#include "engine/engine_module.h"
#include "support/temp_dir.h"
#include "tests/audio/loopback.h"
#include "tests/scene/scene_fixtures.h"
#include "tools/sound_writer.h"

namespace gh::test {

class AudioTest : public SceneTest {
protected:
  void SetUp() override {
    InitEngineModule();
    Loopback::SourceLimit() = 256;
    Loopback::HideEFX() = false;
    StopOpenAL();
    SetAudioDeviceOpener(Loopback::Opener());
    SceneTest::SetUp();
  }
  void TearDown() override {
    SceneTest::TearDown();
    StopOpenAL();
    TSource::CollectGarbage();
    GCCollect();
    SetAudioDeviceOpener(nullptr);
  }

  // A WAV tone file in the temporary folder; its path.
  std::string ToneFile(const std::string& name, double frequency, double seconds = 0.5, int channels = 1,
                       double amplitude = 0.5) {
    tools::WaveLayout layout;
    layout.channels = channels;
    layout.rate = kLoopbackRate;
    const int frames = int(seconds * kLoopbackRate);
    return dir.Write(name,
                     tools::WaveBytes(layout, tools::Tone(channels, kLoopbackRate, frames, frequency, amplitude)));
  }
  Ref<TSound> Tone(double frequency, double seconds = 0.5) {
    return LoadSound(ToneFile("tone" + std::to_string(int(frequency)) + "_" + std::to_string(int(seconds * 1000)) +
                                  ".wav",
                              frequency, seconds));
  }

  TempDir dir;
};

}  // namespace gh::test
