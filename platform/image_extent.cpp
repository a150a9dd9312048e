#include "platform/image_extent.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/pixmap.h"
#include "platform/stream.h"

namespace gh {

namespace {

uint32_t Little16(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t Little32(const unsigned char* p) { return Little16(p) | Little16(p + 2) << 16; }
uint32_t Big16(const unsigned char* p) { return uint32_t(p[0]) << 8 | uint32_t(p[1]); }
uint32_t Big32(const unsigned char* p) { return Big16(p) << 16 | Big16(p + 2); }

// The file's bytes as far as a walk has asked for them. Reads go in steps of at least
// kStep, so that a walk over small pieces makes few calls, through a buffer of kMaxStep,
// so that a length a header states is never allocated before its bytes are there.
class Pulled {
public:
  Pulled(TStream* stream, std::vector<unsigned char>& bytes) : stream_(stream), bytes_(bytes) { bytes_.clear(); }

  // True when the first `end` bytes are at hand.
  bool Have(size_t end) {
    while (bytes_.size() < end && !ended_) {
      if (buffer_.empty()) buffer_.resize(kMaxStep);
      const size_t want = std::clamp(end - bytes_.size(), kStep, kMaxStep);
      const int64_t n = stream_->Read(buffer_.data(), int64_t(want));
      if (n > 0) bytes_.insert(bytes_.end(), buffer_.data(), buffer_.data() + n);
      ended_ = n <= 0;
    }
    return bytes_.size() >= end;
  }
  unsigned char operator[](size_t i) const { return bytes_[i]; }
  const unsigned char* At(size_t i) const { return bytes_.data() + i; }
  // The file ends at `end`: what was read past it is not the file's.
  void EndAt(size_t end) {
    if (bytes_.size() > end) bytes_.resize(end);
  }

private:
  static constexpr size_t kStep = 4096;
  static constexpr size_t kMaxStep = 65536;
  TStream* stream_;
  std::vector<unsigned char>& bytes_;
  std::vector<unsigned char> buffer_;
  bool ended_ = false;
};

bool IsLetter(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

// --- PNG -------------------------------------------------------------------------

size_t PngEnd(Pulled& in) {
  size_t at = 8;
  while (in.Have(at + 8)) {
    const uint32_t length = Big32(in.At(at));
    const unsigned char* type = in.At(at + 4);
    if (length > 0x7FFFFFFFu || !std::all_of(type, type + 4, IsLetter)) return at;
    const bool last = std::memcmp(type, "IEND", 4) == 0;
    at += 12 + size_t(length);  // length, type, data and checksum
    if (last) return at;
  }
  return at;
}

// --- JPEG ------------------------------------------------------------------------

bool IsFrameHeader(unsigned char code) {
  return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
}

// The 8 x 8 blocks a frame header (its segment at `at`, past the length) makes every
// scan cover: whole MCUs of every component.
uint64_t FrameBlocks(const Pulled& in, size_t at, size_t length) {
  if (length < 6) return 0;
  const uint64_t height = Big16(in.At(at + 1)), width = Big16(in.At(at + 3));
  const size_t components = in[at + 5];
  if (length < 6 + 3 * components) return 0;
  uint64_t hMax = 1, vMax = 1, perMcu = 0;
  for (size_t i = 0; i < components; ++i) {
    const unsigned sampling = in[at + 7 + 3 * i];
    const uint64_t h = std::max(1u, sampling >> 4), v = std::max(1u, sampling & 15);
    hMax = std::max(hMax, h);
    vMax = std::max(vMax, v);
    perMcu += h * v;
  }
  return (width + 8 * hMax - 1) / (8 * hMax) * ((height + 8 * vMax - 1) / (8 * vMax)) * perMcu;
}

size_t JpegEnd(Pulled& in) {
  size_t at = 2;  // past the start marker
  uint64_t looseLimit = 65536;
  for (;;) {
    // Up to the next marker: a scan's coded data, or stray bytes. Inside them FF 00 is a
    // coded FF, FF D0 to FF D7 a restart marker, and FF FF fill before a marker.
    for (uint64_t loose = 0;; ++loose) {
      if (loose > looseLimit || !in.Have(at + 2)) return at;
      if (in[at] != 0xFF) {
        ++at;
        continue;
      }
      const unsigned char next = in[at + 1];
      if (next != 0x00 && next != 0xFF && (next < 0xD0 || next > 0xD7)) break;
      at += next == 0xFF ? 1 : 2;
    }
    const unsigned char code = in[at + 1];
    at += 2;
    if (code == 0xD9) return at;                 // the end marker
    if (code == 0xD8 || code == 0x01) continue;  // markers without a segment
    if (!in.Have(at + 2)) return at;
    const size_t length = Big16(in.At(at));
    if (length < 2) return at;
    if (IsFrameHeader(code) && in.Have(at + length))
      looseLimit = std::max(looseLimit, FrameBlocks(in, at + 2, length - 2) * kJpegBytesPerBlock);
    at += length;
  }
}

// --- BMP and TGA (the headers stb_image accepts) ----------------------------------

bool IsBmp(const Pulled& in) {
  const uint32_t header = Little32(in.At(14));
  return in[0] == 'B' && in[1] == 'M' &&
         (header == 12 || header == 40 || header == 56 || header == 108 || header == 124);
}

size_t BmpEnd(Pulled& in) {
  if (!in.Have(30)) return 30;
  const bool core = Little32(in.At(14)) == 12;  // 16-bit sides
  const int64_t width = core ? int64_t(Little16(in.At(18))) : int64_t(int32_t(Little32(in.At(18))));
  int64_t height = core ? int64_t(Little16(in.At(20))) : int64_t(int32_t(Little32(in.At(22))));
  const int64_t bits = Little16(in.At(core ? 24 : 28));
  if (height < 0) height = -height;  // rows stored top-down
  if (width <= 0 || height <= 0 || width > kMaxPixmapSide || height > kMaxPixmapSide || bits > 32) return 30;
  return size_t(Little32(in.At(10))) + size_t((width * bits + 31) / 32 * 4 * height);
}

bool IsTga(const Pulled& in) {
  const unsigned char indexed = in[1], type = in[2], entryBits = in[7], bits = in[16];
  auto oneOf = [](unsigned char v, std::initializer_list<unsigned char> set) {
    return std::find(set.begin(), set.end(), v) != set.end();
  };
  if (indexed > 1 || Little16(in.At(12)) < 1 || Little16(in.At(14)) < 1) return false;
  if (indexed) return oneOf(type, {1, 9}) && oneOf(entryBits, {8, 15, 16, 24, 32}) && oneOf(bits, {8, 16});
  return oneOf(type, {2, 3, 10, 11}) && oneOf(bits, {8, 15, 16, 24, 32});
}

size_t TgaEnd(const Pulled& in) {
  const bool indexed = in[1] == 1, runs = in[2] >= 9;
  const size_t pixelBytes = (size_t(in[16]) + 7) / 8;
  // The reader skips the first entry's index before the entries, as it skips the
  // identification field.
  size_t end = 18 + in[0];
  if (indexed) end += Little16(in.At(3)) + Little16(in.At(5)) * ((size_t(in[7]) + 7) / 8);
  const size_t pixels = size_t(Little16(in.At(12))) * Little16(in.At(14));
  return end + pixels * (runs ? 1 + pixelBytes : pixelBytes);
}

}  // namespace

bool ReadImageFile(TStream* stream, std::vector<unsigned char>& bytes) {
  Pulled in(stream, bytes);
  size_t end = 0;
  static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (in.Have(8) && std::memcmp(in.At(0), kPng, 8) == 0) {
    end = PngEnd(in);
  } else if (in.Have(3) && in[0] == 0xFF && in[1] == 0xD8) {
    end = JpegEnd(in);
  } else if (in.Have(18) && IsBmp(in)) {
    end = BmpEnd(in);
  } else if (in.Have(18) && IsTga(in)) {
    end = TgaEnd(in);
  } else {
    bytes.clear();
    return false;
  }
  in.Have(end);
  in.EndAt(end);
  return true;
}

}  // namespace gh
