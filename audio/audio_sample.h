#pragma once
// Audio samples in memory and their two readers: RIFF/RIFX WAVE (uncompressed 8 or
// 16 bit, mono or stereo) and Ogg Vorbis (decoded through vorbisfile, reading our
// streams). Every sample has one of six formats; anything else is refused.
//
// The readers trust nothing in a file: each size is checked against the bytes that
// are really there before it is used, so a damaged or lying file gives Null with a
// reason, never a read out of bounds or an allocation sized by a header alone.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/object.h"

namespace gh {

class TStream;

enum SampleFormat {
  SF_MONO8 = 1,       // unsigned 8 bit
  SF_MONO16LE = 2,    // signed 16 bit, little-endian
  SF_MONO16BE = 3,    // signed 16 bit, big-endian
  SF_STEREO8 = 4,     // unsigned 8 bit, left then right
  SF_STEREO16LE = 5,  // signed 16 bit, little-endian, left then right
  SF_STEREO16BE = 6,  // signed 16 bit, big-endian, left then right
};

// Bytes per frame (one sample of every channel) of a format; 0 for an unknown one.
int BytesPerFrame(int format);
// 1 or 2; 0 for an unknown format.
int ChannelsOf(int format);

class TAudioSample : public Object {
  GH_OBJECT(TAudioSample, Object)

public:
  int format = 0;                      // SampleFormat
  int hertz = 0;                       // frames per second
  int length = 0;                      // frames
  std::vector<unsigned char> samples;  // length * BytesPerFrame(format) bytes

  // A copy in another format of the same channels and width: the big-endian formats
  // and their little-endian forms convert into each other (bytes swapped); any other
  // pair, or the same format, gives a plain copy.
  Ref<TAudioSample> Convert(int toFormat) const;
};

// Loads a sample from a path (any stream protocol: "abstract::", "zip::", files) or an
// open stream, by its leading bytes: "RIFF"/"RIFX" for WAVE, "OggS" for Ogg Vorbis.
// Null when the data cannot be read or has no supported format; why (when given)
// then holds one line saying what was wrong.
Ref<TAudioSample> LoadAudioSample(const std::string& url, std::string* why = nullptr);
Ref<TAudioSample> LoadAudioSample(TStream* stream, std::string* why = nullptr);

// The readers on their own, for streams already known to hold their kind of data.
// Each reads from the stream's current position.
Ref<TAudioSample> ReadWaveSample(TStream* stream, std::string* why = nullptr);
Ref<TAudioSample> ReadOggSample(TStream* stream, std::string* why = nullptr);

// The longest sample data the readers accept (the audio library takes an int size).
inline constexpr int64_t kMaxSampleBytes = 0x7fffffff;

}  // namespace gh
