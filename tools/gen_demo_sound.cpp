// Generates the demo's knock:
//   gen_demo_sound <output .ogg file>
// a quarter of a second of a low tone with an overtone, struck and dying away, as Ogg
// Vorbis (mono, 22050 Hz). The same bytes on every build.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "tools/file_output.h"
#include "tools/sound_writer.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output file>\n", argv[0]);
    return 2;
  }
  constexpr int kRate = 22050;
  constexpr int kFrames = kRate / 4;
  const std::vector<float> low = gh::tools::Tone(1, kRate, kFrames, 180, 0.6);
  const std::vector<float> high = gh::tools::Tone(1, kRate, kFrames, 470, 0.25);
  std::vector<float> knock(kFrames);
  for (int f = 0; f < kFrames; ++f) {
    const double t = double(f) / kRate;
    const double attack = std::min(1.0, t / 0.003);
    knock[size_t(f)] = float((low[size_t(f)] * std::exp(-t * 14) + high[size_t(f)] * std::exp(-t * 40)) * attack);
  }
  try {
    gh::tools::WriteBinaryFile(argv[1], gh::tools::OggBytes(1, kRate, knock));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "gen_demo_sound: %s\n", e.what());
    return 1;
  }
  return 0;
}
