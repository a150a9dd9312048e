#pragma once
// The audio tests' device: the library's loopback device (stereo, 16 bit, 44100 Hz,
// no HRTF) put behind the engine's device opener. Nothing mixes until a test renders
// samples, so source states and levels advance exactly as far as the test says.
#include <AL/alext.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "audio/audio_device.h"
#include "audio/openal_library.h"

namespace gh::test {

inline constexpr int kLoopbackRate = 44100;

struct Loopback {
  // Sources the device may make: many for the benchmark, two for the source-limit test.
  static ALCint& SourceLimit() {
    static ALCint limit = 256;
    return limit;
  }
  static int& Opens() {
    static int opens = 0;
    return opens;
  }
  static bool& HideEFX() {
    static bool hide = false;
    return hide;
  }

  static ALCdevice* Open() {
    ++Opens();
    Attributes();  // the source limit as it is now
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr,
                                                                                "alcLoopbackOpenDeviceSOFT"));
    return open ? open(nullptr) : nullptr;
  }
  static bool HasExtension(ALCdevice* device, const char* name) {
    if (HideEFX() && std::string(name) == "ALC_EXT_EFX") return false;
    return alcIsExtensionPresent(device, name) == ALC_TRUE;
  }
  static const ALCint* Attributes() {
    static ALCint attributes[13];
    const ALCint values[] = {ALC_FORMAT_CHANNELS_SOFT,
                             ALC_STEREO_SOFT,
                             ALC_FORMAT_TYPE_SOFT,
                             ALC_SHORT_SOFT,
                             ALC_FREQUENCY,
                             kLoopbackRate,
                             ALC_HRTF_SOFT,
                             ALC_FALSE,
                             ALC_MONO_SOURCES,
                             SourceLimit(),
                             ALC_STEREO_SOURCES,
                             0,
                             0};
    std::copy(std::begin(values), std::end(values), attributes);
    return attributes;
  }
  static const AudioDeviceOpener* Opener() {
    static AudioDeviceOpener opener;
    opener.openDevice = Open;
    opener.contextAttributes = Attributes();
    opener.hasExtension = HasExtension;
    return &opener;
  }
};

// Interleaved stereo frames rendered from the open device (silence without one).
struct Rendered {
  std::vector<int16_t> samples;
  int Frames() const { return int(samples.size() / 2); }
  // Root mean square of one channel (0 left, 1 right) over frames [from, to), as a
  // fraction of full scale.
  double Rms(int channel, int from = 0, int to = -1) const {
    if (to < 0) to = Frames();
    double sum = 0;
    for (int f = from; f < to; ++f) {
      const double v = samples[size_t(f) * 2 + size_t(channel)] / 32768.0;
      sum += v * v;
    }
    return to > from ? std::sqrt(sum / (to - from)) : 0;
  }
  // The tone's frequency on one channel, from its upward swings through zero (with a
  // margin, as the library dithers its output).
  double Frequency(int channel) const {
    constexpr int kMargin = 200;
    int crossings = 0, first = -1, last = -1;
    bool below = false;
    for (int f = 0; f < Frames(); ++f) {
      const int v = samples[size_t(f) * 2 + size_t(channel)];
      if (v < -kMargin) below = true;
      if (below && v > kMargin) {
        below = false;
        if (first < 0) first = f;
        last = f;
        ++crossings;
      }
    }
    return crossings > 1 ? double(crossings - 1) * kLoopbackRate / (last - first) : 0;
  }
};

inline Rendered Render(int frames) {
  Rendered r;
  r.samples.assign(size_t(frames) * 2, 0);
  if (ALCdevice* device = CurrentAudioDevice()) {
    auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(device, "alcRenderSamplesSOFT"));
    if (render) render(device, r.samples.data(), frames);
  }
  return r;
}

inline Rendered RenderSeconds(double seconds) { return Render(int(seconds * kLoopbackRate)); }

}  // namespace gh::test
