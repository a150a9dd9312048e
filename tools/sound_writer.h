#pragma once
// Sound files for fixtures and the demo: RIFF/RIFX WAVE files of any layout (also the
// broken ones the tests need) and Ogg Vorbis files encoded with libvorbisenc. Samples
// are pure tones, so a test can tell sounds apart by their pitch.
#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace gh::tools {

// Interleaved samples in [-1, 1]: a sine of the frequency at the amplitude on every
// channel (the right channel of a stereo tone a fifth higher, so swapped channels show).
inline std::vector<float> Tone(int channels, int rate, int frames, double frequency, double amplitude = 0.5) {
  std::vector<float> out(size_t(frames) * size_t(channels));
  const double pi = 3.14159265358979323846;
  for (int f = 0; f < frames; ++f)
    for (int c = 0; c < channels; ++c)
      out[size_t(f) * channels + c] = float(amplitude *
                                            std::sin(2 * pi * frequency * (c == 1 ? 1.5 : 1.0) * f / rate));
  return out;
}

struct WaveLayout {
  int channels = 1;
  int bits = 16;
  int rate = 22050;
  bool bigEndian = false;      // "RIFX"
  bool extensible = false;     // format tag 0xFFFE with the PCM sub-format
  int formatTag = 1;           // written when not extensible
  bool oddChunkFirst = false;  // an unknown chunk of odd size (and its pad byte) before "fmt "
  // Overrides of what the fmt chunk says (0: the true value).
  int statedBlockAlign = 0;
  int64_t statedDataSize = -1;  // what the data chunk header claims (-1: the true size)
};

inline void PutLE(std::string& s, uint64_t v, int bytes, bool big) {
  for (int i = 0; i < bytes; ++i) {
    const int shift = big ? 8 * (bytes - 1 - i) : 8 * i;
    s.push_back(char((v >> shift) & 0xFF));
  }
}

// The PCM bytes of the samples in the layout's width and byte order.
inline std::string PcmBytes(const std::vector<float>& samples, int bits, bool bigEndian) {
  std::string out;
  for (float x : samples) {
    if (bits == 8) {
      out.push_back(char(int(std::lround(x * 127.0f)) + 128));
    } else {
      const int16_t v = int16_t(std::lround(x * 32767.0f));
      PutLE(out, uint16_t(v), 2, bigEndian);
    }
  }
  return out;
}

inline std::string WaveBytes(const WaveLayout& l, const std::vector<float>& samples) {
  const bool big = l.bigEndian;
  const std::string pcm = PcmBytes(samples, l.bits, big);
  std::string fmt;
  const int align = l.statedBlockAlign ? l.statedBlockAlign : l.channels * l.bits / 8;
  PutLE(fmt, l.extensible ? 0xFFFE : l.formatTag, 2, big);
  PutLE(fmt, uint16_t(l.channels), 2, big);
  PutLE(fmt, uint32_t(l.rate), 4, big);
  PutLE(fmt, uint32_t(l.rate) * uint32_t(align), 4, big);
  PutLE(fmt, uint16_t(align), 2, big);
  PutLE(fmt, uint16_t(l.bits), 2, big);
  if (l.extensible) {
    PutLE(fmt, 22, 2, big);                       // extra bytes
    PutLE(fmt, uint16_t(l.bits), 2, big);         // valid bits
    PutLE(fmt, l.channels == 1 ? 4 : 3, 4, big);  // channel mask
    PutLE(fmt, 1, 4, big);                        // PCM
    const unsigned char tail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    fmt.append(reinterpret_cast<const char*>(tail), 12);
  }
  std::string body = "WAVE";
  auto chunk = [&](const char* id, const std::string& bytes, int64_t statedSize) {
    body.append(id, 4);
    PutLE(body, uint32_t(statedSize), 4, big);
    body += bytes;
    if (bytes.size() % 2) body.push_back('\0');
  };
  if (l.oddChunkFirst) chunk("LIST", "odd", 3);
  chunk("fmt ", fmt, int64_t(fmt.size()));
  chunk("data", pcm, l.statedDataSize >= 0 ? l.statedDataSize : int64_t(pcm.size()));
  std::string file = big ? "RIFX" : "RIFF";
  PutLE(file, uint32_t(body.size()), 4, big);
  return file + body;
}

// Ogg Vorbis of the samples (interleaved), at a fixed quality and stream serial so that
// the bytes are the same on every run. Links of a chained file need serials of their
// own; pageBytes above 0 ends audio pages at about that size (libogg's default is 4 KiB),
// so that a short sound has pages to lose.
inline std::string OggBytes(int channels, int rate, const std::vector<float>& samples, float quality = 0.4f,
                            int serial = 0x5EED, int pageBytes = 0) {
  vorbis_info info;
  vorbis_info_init(&info);
  if (vorbis_encode_init_vbr(&info, channels, rate, quality) != 0) {
    vorbis_info_clear(&info);
    throw std::runtime_error("vorbis encoder refused the layout");
  }
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_dsp_state dsp;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block block;
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, serial);

  std::string out;
  auto writePage = [&](const ogg_page& page) {
    out.append(reinterpret_cast<const char*>(page.header), size_t(page.header_len));
    out.append(reinterpret_cast<const char*>(page.body), size_t(page.body_len));
  };
  auto pageOut = [&](ogg_page& page) {
    return (pageBytes > 0 ? ogg_stream_pageout_fill(&stream, &page, pageBytes)
                          : ogg_stream_pageout(&stream, &page)) != 0;
  };
  ogg_packet header, commentPacket, codebooks;
  vorbis_analysis_headerout(&dsp, &comment, &header, &commentPacket, &codebooks);
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &commentPacket);
  ogg_stream_packetin(&stream, &codebooks);
  ogg_page page;
  while (ogg_stream_flush(&stream, &page) != 0) writePage(page);

  const int frames = int(samples.size() / size_t(channels));
  constexpr int kChunk = 1024;
  for (int start = 0;;) {
    const int n = frames - start < kChunk ? frames - start : kChunk;
    if (n > 0) {
      float** buffer = vorbis_analysis_buffer(&dsp, n);
      for (int f = 0; f < n; ++f)
        for (int c = 0; c < channels; ++c) buffer[c][f] = samples[size_t(start + f) * channels + c];
    }
    vorbis_analysis_wrote(&dsp, n);  // 0 marks the end
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1) {
        ogg_stream_packetin(&stream, &packet);
        while (pageOut(page)) writePage(page);
      }
    }
    if (n <= 0) break;
    start += n;
  }
  while (ogg_stream_flush(&stream, &page) != 0) writePage(page);

  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return out;
}

}  // namespace gh::tools
