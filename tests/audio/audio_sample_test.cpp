// The sample readers: every supported layout loads with its frames, every damaged or
// unsupported file gives Null with a reason, and a seeded run of mutated files never
// reads out of bounds (run under the sanitizers by make asan-test).
#include "audio/audio_sample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <utility>

#include "audio/ogg_pages.h"
#include "platform/memory_stream.h"
#include "support/read_watch.h"
#include "support/temp_dir.h"
#include "tools/sound_writer.h"

namespace gh {
namespace {

using tools::WaveLayout;
using namespace std::string_literals;

Ref<TAudioSample> FromBytes(std::string bytes, std::string* why = nullptr) {
  Ref<TRamStream> stream = TRamStream::Create(bytes.data(), int64_t(bytes.size()), true, false);
  return LoadAudioSample(stream.get(), why);
}

std::string Wave(WaveLayout layout, int frames = 100) {
  return tools::WaveBytes(layout, tools::Tone(layout.channels, layout.rate > 0 ? layout.rate : 8000, frames, 440));
}

int16_t Sample16(const TAudioSample& s, size_t index, bool big) {
  const unsigned char* p = s.samples.data() + index * 2;
  return int16_t(big ? (p[0] << 8 | p[1]) : (p[1] << 8 | p[0]));
}

TEST(AudioSample, EveryWaveLayoutLoadsWithItsFramesAndSamples) {
  struct Case {
    int channels, bits;
    bool big, extensible, oddChunk;
    int format;
  } cases[] = {
      {1, 8, false, false, false, SF_MONO8},       {1, 16, false, false, false, SF_MONO16LE},
      {1, 16, true, false, false, SF_MONO16BE},    {2, 8, false, false, false, SF_STEREO8},
      {2, 16, false, false, false, SF_STEREO16LE}, {2, 16, true, false, false, SF_STEREO16BE},
      {2, 16, false, true, true, SF_STEREO16LE},   {1, 8, true, false, true, SF_MONO8},
  };
  for (const Case& c : cases) {
    WaveLayout l;
    l.channels = c.channels;
    l.bits = c.bits;
    l.bigEndian = c.big;
    l.extensible = c.extensible;
    l.oddChunkFirst = c.oddChunk;
    l.rate = 11025;
    std::string why;
    Ref<TAudioSample> s = FromBytes(Wave(l, 101), &why);
    ASSERT_TRUE(s) << why;
    EXPECT_EQ(s->format, c.format);
    EXPECT_EQ(s->hertz, 11025);
    EXPECT_EQ(s->length, 101);
    ASSERT_EQ(s->samples.size(), size_t(101 * BytesPerFrame(c.format)));
    // Frame 10 holds sin(2 pi 440 10 / 11025) at half scale (the right channel a fifth up).
    const double expected = 0.5 * std::sin(2 * 3.14159265358979 * 440 * 10 / 11025.0);
    if (c.bits == 16) {
      EXPECT_NEAR(Sample16(*s, size_t(10 * c.channels), c.big) / 32767.0, expected, 1e-3);
    } else {
      EXPECT_NEAR((s->samples[size_t(10 * c.channels)] - 128) / 127.0, expected, 1e-2);
    }
  }
}

TEST(AudioSample, BigEndianConvertsToLittleEndian) {
  WaveLayout l;
  l.channels = 2;
  l.bigEndian = true;
  Ref<TAudioSample> big = FromBytes(Wave(l));
  ASSERT_TRUE(big);
  Ref<TAudioSample> little = big->Convert(SF_STEREO16LE);
  EXPECT_EQ(little->format, SF_STEREO16LE);
  EXPECT_EQ(little->length, big->length);
  for (size_t i = 0; i < 20; ++i) EXPECT_EQ(Sample16(*little, i, false), Sample16(*big, i, true));
  // Other pairs are plain copies.
  EXPECT_EQ(big->Convert(SF_MONO16LE)->format, SF_STEREO16BE);
}

TEST(AudioSample, OggVorbisDecodesToSixteenBitWithItsFrames) {
  for (int channels : {1, 2}) {
    const std::string ogg = tools::OggBytes(channels, 22050, tools::Tone(channels, 22050, 4410, 440));
    std::string why;
    Ref<TAudioSample> s = FromBytes(ogg, &why);
    ASSERT_TRUE(s) << why;
    EXPECT_EQ(s->format, channels == 1 ? SF_MONO16LE : SF_STEREO16LE);
    EXPECT_EQ(s->hertz, 22050);
    EXPECT_EQ(s->length, 4410);
  }
}

TEST(AudioSample, FilesAndArchivesAreReadThroughTheirProtocols) {
  test::TempDir dir;
  const std::string path = dir.Write("Tone.ogg", tools::OggBytes(1, 8000, tools::Tone(1, 8000, 800, 440)));
  Ref<TAudioSample> s = LoadAudioSample(path);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->length, 800);
  std::string why;
  EXPECT_FALSE(LoadAudioSample(dir / "missing.wav", &why));
  EXPECT_EQ(why, "the file cannot be opened");
}

// An Ogg file followed by zeros (a hole in a sparse file) gives the sound alone and is
// read no further than one gap past its last page. Junk between the links of a chain
// is passed over up to that gap; one byte more ends the sound at the first link.
TEST(AudioSample, OggIsReadNoFurtherThanItsPages) {
  const std::string first = tools::OggBytes(1, 8000, tools::Tone(1, 8000, 800, 440));
  const std::string second = tools::OggBytes(1, 8000, tools::Tone(1, 8000, 400, 660), 0.4f, 2);
  Ref<TAudioSample> alone = FromBytes(first);
  ASSERT_TRUE(alone);
  test::TempDir dir;
  const std::string path = dir / "tail.ogg";
  test::WriteWithZeroTail(path, first, int64_t{256} << 20);
  Ref<TAudioSample> s;
  const test::ReadCost cost = test::MeasureRead(path, std::chrono::seconds(20), [&] { s = LoadAudioSample(path); });
  ASSERT_TRUE(s);
  EXPECT_EQ(s->samples, alone->samples);
  EXPECT_LE(cost.bytesRead, int64_t(first.size() + kMaxOggGap) + 65536);
  for (const auto& [gap, frames] : {std::pair{size_t{0}, 1200}, std::pair{size_t{1000}, 1200},
                                    std::pair{kMaxOggGap, 1200}, std::pair{kMaxOggGap + 1, 800}}) {
    s = FromBytes(first + std::string(gap, '\0') + second);
    ASSERT_TRUE(s) << gap;
    EXPECT_EQ(s->length, frames) << gap;
  }
}

// Everything a reader must refuse, each with the reason it gives.
TEST(AudioSample, DamagedAndUnsupportedFilesGiveNullWithAReason) {
  WaveLayout good;
  const std::string wave = Wave(good);
  auto withLayout = [](auto change) {
    WaveLayout l;
    change(l);
    return Wave(l);
  };
  std::string noData = wave.substr(0, 36);  // RIFF header and fmt chunk only
  std::string noFormat = wave;
  std::memcpy(&noFormat[12], "junk", 4);  // the fmt chunk becomes an unknown one
  std::string hugeChunk = wave;
  std::memcpy(&hugeChunk[16], "\xF0\xFF\xFF\xFF", 4);  // fmt size past the end
  const std::string ogg = tools::OggBytes(1, 8000, tools::Tone(1, 8000, 800, 440));
  std::string damagedOgg = ogg;
  for (size_t i = 40; i < 120 && i < damagedOgg.size(); ++i) damagedOgg[i] = char(damagedOgg[i] ^ 0x5A);

  struct Case {
    const char* what;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"empty", "", "too short"},
      {"header cut short", wave.substr(0, 10), "header is cut short"},
      {"not WAVE", "RIFF\x04\0\0\0AVI "s, "not a WAV file"},
      {"no fmt chunk", noFormat, "no fmt chunk"},
      {"no data chunk", noData, "no data chunk"},
      {"chunk size past the end", hugeChunk, "past the end"},
      {"data size past the end", withLayout([](WaveLayout& l) { l.statedDataSize = 0xFFFFFFF0; }), "past the end"},
      {"data cut short", wave.substr(0, wave.size() - 1), "past the end"},
      {"zero channels", withLayout([](WaveLayout& l) {
         l.channels = 0;
         l.statedBlockAlign = 2;
       }),
       "zero channels"},
      {"zero rate", withLayout([](WaveLayout& l) { l.rate = 0; }), "rate of zero"},
      {"wrong block align", withLayout([](WaveLayout& l) { l.statedBlockAlign = 3; }), "block align"},
      {"24 bit", withLayout([](WaveLayout& l) { l.bits = 24; }), "24 bits"},
      {"float", withLayout([](WaveLayout& l) { l.formatTag = 3; }), "not PCM"},
      {"ADPCM", withLayout([](WaveLayout& l) { l.formatTag = 2; }), "not PCM"},
      {"three channels", withLayout([](WaveLayout& l) { l.channels = 3; }), "3 channels"},
      {"Ogg cut in its headers", ogg.substr(0, 60), "headers are missing or damaged"},
      {"Ogg headers damaged", damagedOgg, "Ogg Vorbis"},
      {"Ogg page and nothing else", "OggS", "headers are missing or damaged"},
      {"Ogg with three channels", tools::OggBytes(3, 8000, tools::Tone(3, 8000, 400, 440)), "3 channels"},
      {"neither", "MThd\0\0\0\6"s, "neither a WAV nor an Ogg Vorbis file"},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_FALSE(FromBytes(c.bytes, &why)) << c.what;
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
  }
}

// A stream that knows neither its size nor its position, and holds little: a lying
// data size is found out by reading, not by reserving what the header claims.
class UnsizedStream : public TStream {
public:
  explicit UnsizedStream(std::string bytes) : bytes_(std::move(bytes)) {}
  int64_t Size() override { return 0; }
  int64_t Pos() override { return -1; }
  int64_t Read(void* buffer, int64_t count) override {
    const int64_t n = std::min<int64_t>(count, int64_t(bytes_.size() - at_));
    std::memcpy(buffer, bytes_.data() + at_, size_t(n));
    at_ += size_t(n);
    return n;
  }

private:
  std::string bytes_;
  size_t at_ = 0;
};

TEST(AudioSample, StreamsOfUnknownSizeAreReadAsFarAsTheyGo) {
  WaveLayout l;
  Ref<UnsizedStream> whole = New<UnsizedStream>(Wave(l, 50));
  Ref<TAudioSample> s = LoadAudioSample(whole.get());
  ASSERT_TRUE(s);
  EXPECT_EQ(s->length, 50);
  l.statedDataSize = 0x7FFFFFF0;
  std::string why;
  Ref<UnsizedStream> lying = New<UnsizedStream>(Wave(l, 50));
  EXPECT_FALSE(LoadAudioSample(lying.get(), &why));
  EXPECT_NE(why.find("past the end"), std::string::npos) << why;
}

// Seeded mutations of valid files of both kinds: whatever a reader makes of them, a
// sample it returns is whole, and nothing is read out of bounds.
TEST(AudioSample, MutatedFilesNeverBreakTheReaders) {
  WaveLayout stereo;
  stereo.channels = 2;
  stereo.oddChunkFirst = true;
  const std::string seeds[] = {Wave(WaveLayout{}, 64), Wave(stereo, 64),
                               tools::OggBytes(1, 8000, tools::Tone(1, 8000, 600, 440)),
                               tools::OggBytes(2, 8000, tools::Tone(2, 8000, 600, 440))};
  std::mt19937 random(20240611);
  int accepted = 0;
  for (const std::string& seed : seeds) {
    for (int round = 0; round < 400; ++round) {
      std::string bytes = seed;
      const int edits = 1 + int(random() % 4);
      for (int e = 0; e < edits && !bytes.empty(); ++e) {
        const size_t at = random() % bytes.size();
        switch (random() % 4) {
          case 0: bytes[at] = char(random()); break;
          case 1: bytes.resize(at); break;
          case 2: bytes.insert(at, 1 + random() % 8, char(random())); break;
          default: bytes[at] = char(bytes[at] ^ (1 << (random() % 8))); break;
        }
      }
      Ref<TAudioSample> s = FromBytes(bytes);
      if (!s) continue;
      ++accepted;
      EXPECT_GE(s->format, SF_MONO8);
      EXPECT_LE(s->format, SF_STEREO16BE);
      EXPECT_EQ(s->samples.size(), size_t(s->length) * size_t(BytesPerFrame(s->format)));
    }
  }
  EXPECT_GT(accepted, 0);  // the run reached the decoding, not only the headers
}

}  // namespace
}  // namespace gh
