/*
 * Defines the format tables, the byte-order conversion of samples and the loaders that pick a
 * reader by a stream's first four bytes. LoadAudioSample reads those bytes through one
 * SampleInput, then builds a second SampleInput given the same bytes and passes it to ReadWave or
 * ReadOgg. Any other leading bytes are refused through RefuseSample.
 */
#include "audio/audio_sample.h"

#include <cstring>

#include "audio/sample_input.h"
#include "platform/stream_factory.h"

namespace gh {

// Bytes per channel sample times channels: 16-bit stereo gives 2 * 2 = 4.
int BytesPerFrame(int format) {
  switch (format) {
    case SF_MONO8: return 1;
    case SF_MONO16LE:
    case SF_MONO16BE:
    case SF_STEREO8: return 2;
    case SF_STEREO16LE:
    case SF_STEREO16BE: return 4;
    default: return 0;
  }
}

// Relies on the enum order: the mono formats are 1 to 3 and the stereo ones 4 to 6.
int ChannelsOf(int format) {
  if (format >= SF_MONO8 && format <= SF_MONO16BE) return 1;
  if (format >= SF_STEREO8 && format <= SF_STEREO16BE) return 2;
  return 0;
}

namespace {

// A frame with two bytes per channel: SF_STEREO16LE gives 4 == 2 * 2, SF_STEREO8 gives 2 != 4. An
// unknown format gives 0 == 0 and passes, but it then fails Convert's channel test against any
// known format.
bool Is16Bit(int format) { return BytesPerFrame(format) == 2 * ChannelsOf(format); }

bool IsBigEndian(int format) { return format == SF_MONO16BE || format == SF_STEREO16BE; }

}  // namespace

Ref<TAudioSample> TAudioSample::Convert(int toFormat) const {
  Ref<TAudioSample> copy = New<TAudioSample>();
  copy->hertz = hertz;
  copy->length = length;
  copy->samples = samples;
  copy->format = format;
  // Only the byte order of 16-bit data changes; the channels stay as they are.
  if (toFormat != format && ChannelsOf(toFormat) == ChannelsOf(format) && Is16Bit(format) && Is16Bit(toFormat) &&
      IsBigEndian(format) != IsBigEndian(toFormat)) {
    // Swaps each byte pair, so big-endian 0x12 0x34 becomes 0x34 0x12; a trailing odd byte stays
    // where it is.
    for (size_t i = 0; i + 1 < copy->samples.size(); i += 2) std::swap(copy->samples[i], copy->samples[i + 1]);
    copy->format = toFormat;
  }
  return copy;
}

Ref<TAudioSample> ReadWaveSample(TStream* stream, std::string* why) {
  if (!stream) return RefuseSample(why, "no stream");
  SampleInput in(stream);
  return ReadWave(in, why);
}

Ref<TAudioSample> ReadOggSample(TStream* stream, std::string* why) {
  if (!stream) return RefuseSample(why, "no stream");
  SampleInput in(stream);
  return ReadOgg(in, why);
}

Ref<TAudioSample> LoadAudioSample(TStream* stream, std::string* why) {
  if (!stream) return RefuseSample(why, "the file cannot be opened");
  unsigned char magic[4];
  SampleInput peek(stream);
  // Fewer than four bytes cannot name a format, so no reader is tried.
  if (!peek.ReadExactly(magic, 4)) return RefuseSample(why, "the file is too short for a sound");
  SampleInput in(stream, magic, 4);
  if (std::memcmp(magic, "RIFF", 4) == 0 || std::memcmp(magic, "RIFX", 4) == 0) return ReadWave(in, why);
  if (std::memcmp(magic, "OggS", 4) == 0) return ReadOgg(in, why);
  return RefuseSample(why, "neither a WAV nor an Ogg Vorbis file");
}

Ref<TAudioSample> LoadAudioSample(const std::string& url, std::string* why) {
  Ref<TStream> stream = ReadStream(url);
  if (!stream) return RefuseSample(why, "the file cannot be opened");
  Ref<TAudioSample> sample = LoadAudioSample(stream.get(), why);
  // Closed after a sample and after a refusal alike.
  stream->Close();
  return sample;
}

}  // namespace gh
