// The Ogg Vorbis reader: vorbisfile decodes, reading our stream's pages through its
// callbacks (no seeking, so every protocol works; what follows the pages is not read).
// The output is 16-bit little-endian mono or stereo; a stream with more channels, or
// whose later links change the channels or the rate, is refused.
#include <vorbis/vorbisfile.h>

#include <cerrno>
#include <exception>

#include "audio/audio_sample.h"
#include "audio/ogg_pages.h"
#include "audio/sample_input.h"

namespace gh {
namespace {

// What the decoder reads: the input's pages, and the error its stream raised (a damaged
// zip entry), kept to be raised again once the decoder is out of the way.
struct Source {
  OggPageFeed pages;
  std::exception_ptr failure;
};

size_t ReadCallback(void* buffer, size_t size, size_t count, void* source) {
  if (size == 0 || count == 0) return 0;
  auto* s = static_cast<Source*>(source);
  if (s->failure) return 0;
  // No engine error may unwind through the decoder's C frames.
  try {
    return size_t(s->pages.Read(buffer, int64_t(size * count))) / size;
  } catch (...) {
    s->failure = std::current_exception();
    errno = EIO;
    return 0;
  }
}

// Clears the decoder however the reading ends.
struct OpenFile {
  OggVorbis_File file;
  bool open = false;
  ~OpenFile() {
    if (open) ov_clear(&file);
  }
};

Ref<TAudioSample> Decode(Source& source, std::string* why) {
  const ov_callbacks callbacks{ReadCallback, nullptr, nullptr, nullptr};
  OpenFile vf;
  if (ov_open_callbacks(&source, &vf.file, nullptr, 0, callbacks) < 0)
    return RefuseSample(why, "Ogg Vorbis headers are missing or damaged");
  vf.open = true;

  const vorbis_info* info = ov_info(&vf.file, -1);
  if (!info || info->channels < 1 || info->rate < 1)
    return RefuseSample(why, "Ogg Vorbis stream has no channels or rate");
  if (info->channels > 2)
    return RefuseSample(why,
                        "Ogg Vorbis stream has " + std::to_string(info->channels) + " channels; at most 2 are read");
  const int channels = info->channels;
  const long rate = info->rate;

  Ref<TAudioSample> sample = New<TAudioSample>();
  sample->format = channels == 1 ? SF_MONO16LE : SF_STEREO16LE;
  sample->hertz = int(rate > 0x7fffffffL ? 0x7fffffffL : rate);
  std::vector<unsigned char>& bytes = sample->samples;
  char buffer[16384];
  for (;;) {
    int section = 0;
    const long n = ov_read(&vf.file, buffer, sizeof buffer, 0, 2, 1, &section);
    if (n == 0) break;
    if (n == OV_HOLE) continue;  // a gap in the pages: decoding resumes after it
    if (n < 0) return RefuseSample(why, "Ogg Vorbis data is damaged");
    const vorbis_info* now = ov_info(&vf.file, section);
    if (!now || now->channels != channels || now->rate != rate)
      return RefuseSample(why, "Ogg Vorbis stream changes its channels or rate");
    if (int64_t(bytes.size()) + n > kMaxSampleBytes) return RefuseSample(why, "Ogg Vorbis data is too long");
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  const int frameBytes = BytesPerFrame(sample->format);
  sample->length = int(bytes.size() / size_t(frameBytes));
  bytes.resize(size_t(sample->length) * size_t(frameBytes));
  return sample;
}

}  // namespace

// A stream that fails under the decoder fails the read with its own error: a sound
// cut short by a damaged entry is no sound.
Ref<TAudioSample> ReadOgg(SampleInput& in, std::string* why) {
  Source source{OggPageFeed(in), nullptr};
  Ref<TAudioSample> sample = Decode(source, why);
  if (source.failure) std::rethrow_exception(source.failure);
  return sample;
}

}  // namespace gh
