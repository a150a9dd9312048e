// The RIFF WAVE reader ("RIFX" files are the same with big-endian numbers and samples).
// Chunks are walked in file order: "fmt " says what the samples are, "data" holds
// them, anything else is skipped with its pad byte. Only uncompressed 8- or 16-bit
// mono or stereo data is taken (format tag 1, or the extensible tag with the PCM
// sub-format), as one of the six sample formats.
#include <cstring>

#include "audio/audio_sample.h"
#include "audio/sample_input.h"

namespace gh {
namespace {

constexpr uint16_t kTagPCM = 1;
constexpr uint16_t kTagExtensible = 0xFFFE;
// The sub-format GUID of extensible PCM after its leading tag (the first four bytes).
constexpr unsigned char kPCMGuidTail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

template <class T>
T Refused(std::string* why, const std::string& reason, T result) {
  RefuseSample(why, reason);
  return result;
}

struct Numbers {
  bool big = false;
  uint16_t U16(const unsigned char* p) const { return big ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]); }
  uint32_t U32(const unsigned char* p) const {
    return big ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
               : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
  }
};

struct Format {
  uint16_t tag = 0, channels = 0, blockAlign = 0, bits = 0;
  uint32_t rate = 0;
  bool pcmSubFormat = false;
};

// The sample format the fmt chunk describes, or 0 with the reason.
int SampleFormatOf(const Format& f, bool big, std::string* why) {
  if (f.tag != kTagPCM && !(f.tag == kTagExtensible && f.pcmSubFormat)) {
    return Refused(why, "WAV data is not PCM (format tag " + std::to_string(f.tag) + "); only PCM is read", 0);
  }
  if (f.channels == 0) return Refused(why, "WAV has zero channels", 0);
  if (f.channels > 2)
    return Refused(why, "WAV has " + std::to_string(f.channels) + " channels; at most 2 are read", 0);
  if (f.rate == 0) return Refused(why, "WAV has a sample rate of zero", 0);
  if (f.bits != 8 && f.bits != 16)
    return Refused(why, "WAV has " + std::to_string(f.bits) + " bits per sample; only 8 and 16 are read", 0);
  if (f.blockAlign != f.channels * f.bits / 8)
    return Refused(why, "WAV block align " + std::to_string(f.blockAlign) + " does not match its channels and bits",
                   0);
  if (f.channels == 1) return f.bits == 8 ? SF_MONO8 : big ? SF_MONO16BE : SF_MONO16LE;
  return f.bits == 8 ? SF_STEREO8 : big ? SF_STEREO16BE : SF_STEREO16LE;
}

bool ReadFormat(SampleInput& in, const Numbers& n, uint32_t size, Format& f, std::string* why) {
  if (size < 16) return Refused(why, "WAV fmt chunk is too short", false);
  unsigned char b[40] = {};
  const uint32_t take = size < sizeof b ? size : uint32_t(sizeof b);
  if (!in.ReadExactly(b, take)) return Refused(why, "WAV fmt chunk is cut short", false);
  f.tag = n.U16(b);
  f.channels = n.U16(b + 2);
  f.rate = n.U32(b + 4);
  f.blockAlign = n.U16(b + 12);
  f.bits = n.U16(b + 14);
  // Extensible: cbSize, valid bits, channel mask, then the sub-format GUID.
  if (f.tag == kTagExtensible && take >= 40)
    f.pcmSubFormat = n.U32(b + 24) == kTagPCM && std::memcmp(b + 28, kPCMGuidTail, 12) == 0;
  // The rest of the chunk and its pad byte.
  const int64_t rest = int64_t(size) - take + (size & 1);
  if (!in.Skip(rest)) return Refused(why, "WAV fmt chunk is cut short", false);
  return true;
}

}  // namespace

Ref<TAudioSample> ReadWave(SampleInput& in, std::string* why) {
  unsigned char head[12];
  if (!in.ReadExactly(head, 12)) return RefuseSample(why, "WAV header is cut short");
  Numbers n;
  n.big = std::memcmp(head, "RIFX", 4) == 0;
  if ((!n.big && std::memcmp(head, "RIFF", 4) != 0) || std::memcmp(head + 8, "WAVE", 4) != 0)
    return RefuseSample(why, "not a WAV file");

  Format format;
  bool haveFormat = false;
  for (;;) {
    unsigned char chunk[8];
    if (!in.ReadExactly(chunk, 8))
      return RefuseSample(why, haveFormat ? "WAV has no data chunk" : "WAV has no fmt chunk");
    const uint32_t size = n.U32(chunk + 4);
    const int64_t padded = int64_t(size) + (size & 1);
    const int64_t remaining = in.Remaining();

    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (remaining >= 0 && int64_t(size) > remaining)
        return RefuseSample(why, "WAV fmt chunk runs past the end of the file");
      if (!ReadFormat(in, n, size, format, why)) return nullptr;
      haveFormat = true;
      continue;
    }
    if (std::memcmp(chunk, "data", 4) != 0) {
      if (remaining >= 0 && padded > remaining) return RefuseSample(why, "WAV chunk runs past the end of the file");
      if (!in.Skip(padded)) return RefuseSample(why, "WAV chunk runs past the end of the file");
      continue;
    }

    if (!haveFormat) return RefuseSample(why, "WAV has no fmt chunk before its data");
    const int sampleFormat = SampleFormatOf(format, n.big, why);
    if (sampleFormat == 0) return nullptr;
    if (remaining >= 0 && int64_t(size) > remaining)
      return RefuseSample(why, "WAV data chunk runs past the end of the file");
    if (int64_t(size) > kMaxSampleBytes) return RefuseSample(why, "WAV data is too long");

    Ref<TAudioSample> sample = New<TAudioSample>();
    sample->format = sampleFormat;
    sample->hertz = int(format.rate > 0x7fffffffu ? 0x7fffffffu : format.rate);
    // Filled as the bytes arrive, so a lying size on a stream of unknown length costs
    // no more memory than the stream really holds.
    std::vector<unsigned char>& bytes = sample->samples;
    constexpr int64_t kStep = 1 << 20;
    for (int64_t done = 0; done < int64_t(size);) {
      const int64_t step = int64_t(size) - done < kStep ? int64_t(size) - done : kStep;
      bytes.resize(size_t(done + step));
      if (!in.ReadExactly(bytes.data() + done, step))
        return RefuseSample(why, "WAV data chunk runs past the end of the file");
      done += step;
    }
    const int frameBytes = BytesPerFrame(sampleFormat);
    sample->length = int(int64_t(size) / frameBytes);
    bytes.resize(size_t(sample->length) * size_t(frameBytes));  // a trailing partial frame is dropped
    return sample;
  }
}

}  // namespace gh
