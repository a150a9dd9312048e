// Writes tone sounds in every sample format the engine reads:
//   gen_sound_fixtures <folder> [seconds]
// tone_mono8.wav, tone_mono16.wav, tone_mono16be.wav (RIFX), tone_stereo8.wav,
// tone_stereo16.wav, tone_stereo16be.wav, tone.ogg and tone_stereo.ogg: 440 Hz at
// 22050 Hz, 0.05 s long unless seconds says otherwise. The fuzzing seeds and the demo's
// sound come from here.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/file_output.h"
#include "tools/sound_writer.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s <folder> [seconds]\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  const double seconds = argc == 3 ? std::atof(argv[2]) : 0.05;
  constexpr int kRate = 22050;
  const int frames = int(seconds * kRate);
  if (frames <= 0) {
    std::fprintf(stderr, "gen_sound_fixtures: no frames in %s seconds\n", argv[2]);
    return 2;
  }
  using namespace gh::tools;
  try {
    struct Wave {
      const char* name;
      int channels, bits;
      bool big;
    };
    for (const Wave& w : {Wave{"tone_mono8.wav", 1, 8, false}, Wave{"tone_mono16.wav", 1, 16, false},
                          Wave{"tone_mono16be.wav", 1, 16, true}, Wave{"tone_stereo8.wav", 2, 8, false},
                          Wave{"tone_stereo16.wav", 2, 16, false}, Wave{"tone_stereo16be.wav", 2, 16, true}}) {
      WaveLayout layout;
      layout.channels = w.channels;
      layout.bits = w.bits;
      layout.rate = kRate;
      layout.bigEndian = w.big;
      WriteBinaryFile(folder + "/" + w.name, WaveBytes(layout, Tone(w.channels, kRate, frames, 440)));
    }
    WriteBinaryFile(folder + "/tone.ogg", OggBytes(1, kRate, Tone(1, kRate, frames, 440)));
    WriteBinaryFile(folder + "/tone_stereo.ogg", OggBytes(2, kRate, Tone(2, kRate, frames, 440)));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "gen_sound_fixtures: %s\n", e.what());
    return 1;
  }
  return 0;
}
