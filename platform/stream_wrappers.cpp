/*
 * Implements the byte-order and text wrappers. The big-endian stream reuses the base class's
 * little-endian typed reads and writes and reverses each value's bytes around them. The text
 * stream decodes one character at a time from the inner stream in its encoding and skips a leading
 * byte-order mark. It narrows characters to 8-bit engine text in ReadLine and encodes each byte of
 * engine text on the way out.
 */
#include "platform/stream_wrappers.h"

#include <cstring>

namespace gh {

namespace {

// Reverses the object's bytes in place; for example, 0x0100 as uint16_t becomes 0x0001.
template <class T>
T Swapped(T value) {
  unsigned char b[sizeof(T)];
  std::memcpy(b, &value, sizeof(T));
  for (size_t i = 0; i < sizeof(T) / 2; ++i) std::swap(b[i], b[sizeof(T) - 1 - i]);
  std::memcpy(&value, b, sizeof(T));
  return value;
}

}  // namespace

// Bytes 00 01 are read little-endian as 0x0100 and swapped to 1. The uint16_t casts keep the
// result unsigned.
int TBigEndianStream::ReadShort() { return Swapped<uint16_t>(uint16_t(TStream::ReadShort())); }
int TBigEndianStream::ReadInt() { return Swapped<int32_t>(TStream::ReadInt()); }
int64_t TBigEndianStream::ReadLong() { return Swapped<int64_t>(TStream::ReadLong()); }
float TBigEndianStream::ReadFloat() { return Swapped<float>(TStream::ReadFloat()); }
double TBigEndianStream::ReadDouble() { return Swapped<double>(TStream::ReadDouble()); }
// Swapping before the base's little-endian write puts the bytes out big-endian, so 1 is written as
// 00 01.
int TBigEndianStream::WriteShort(int n) { return TStream::WriteShort(Swapped<uint16_t>(uint16_t(n))); }
int TBigEndianStream::WriteInt(int n) { return TStream::WriteInt(Swapped<int32_t>(n)); }
int TBigEndianStream::WriteLong(int64_t n) { return TStream::WriteLong(Swapped<int64_t>(n)); }
int TBigEndianStream::WriteFloat(float n) { return TStream::WriteFloat(Swapped<float>(n)); }
int TBigEndianStream::WriteDouble(double n) { return TStream::WriteDouble(Swapped<double>(n)); }

// Two one-byte Reads give -1 when either byte is missing; the encoding decides which byte is the
// high one.
int TTextStream::ReadCodeUnit16() {
  unsigned char b[2];
  if (Read(b, 1) != 1) return -1;
  if (Read(b + 1, 1) != 1) return -1;
  return encoding_ == TextEncoding::kUtf16LE ? (b[0] | (b[1] << 8)) : ((b[0] << 8) | b[1]);
}

int TTextStream::ReadChar() {
  int c = -1;
  switch (encoding_) {
    case TextEncoding::kLatin1: {
      unsigned char b;
      if (Read(&b, 1) == 1) c = b;
      break;
    }
    case TextEncoding::kUtf8: {
      unsigned char b;
      if (Read(&b, 1) != 1) break;
      // Classifies the lead byte by its top bits: 0xxxxxxx takes no more bytes, 110xxxxx one,
      // 1110xxxx two and 11110xxx three. Any other byte gives -1.
      int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
      if (extra < 0) {
        c = b;  // a stray byte stands for itself
        break;
      }
      // The mask keeps the lead byte's payload bits, and each following byte adds its low six. For
      // example, C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
      c = extra == 0 ? b : (b & (0x3F >> extra));
      for (int i = 0; i < extra; ++i) {
        unsigned char n;
        if (Read(&n, 1) != 1) break;
        c = (c << 6) | (n & 0x3F);
      }
      break;
    }
    case TextEncoding::kUtf16LE:
    case TextEncoding::kUtf16BE: {
      c = ReadCodeUnit16();
      // A high surrogate joins the next unit when that unit is a low one. For example, D83D DE00
      // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      if (c >= 0xD800 && c < 0xDC00) {
        int low = ReadCodeUnit16();
        if (low >= 0xDC00 && low < 0xE000) c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
      }
      break;
    }
  }
  // Runs for the first character only. A mark found there is dropped by reading again, and the
  // flag is already set, so the recursion does not repeat it.
  if (!startChecked_) {
    startChecked_ = true;
    if (c == 0xFEFF) return ReadChar();
  }
  return c;
}

void TTextStream::WriteChar(int c) {
  unsigned char b[4];
  int n = 0;
  switch (encoding_) {
    case TextEncoding::kLatin1: b[n++] = static_cast<unsigned char>(c); break;
    case TextEncoding::kUtf8:
      // The two-byte form covers values below 0x800, which includes every byte WriteString passes.
      // For example, 0xE9 is written as C3 A9.
      if (c < 0x80) {
        b[n++] = static_cast<unsigned char>(c);
      } else {
        b[n++] = static_cast<unsigned char>(0xC0 | (c >> 6));
        b[n++] = static_cast<unsigned char>(0x80 | (c & 0x3F));
      }
      break;
    case TextEncoding::kUtf16LE:
      b[n++] = static_cast<unsigned char>(c);
      b[n++] = static_cast<unsigned char>(c >> 8);
      break;
    case TextEncoding::kUtf16BE:
      b[n++] = static_cast<unsigned char>(c >> 8);
      b[n++] = static_cast<unsigned char>(c);
      break;
  }
  WriteBytes(b, n);
}

// A character of -1 ends the line at the end of data, as a line feed or zero does.
std::string TTextStream::ReadLine() {
  std::string line;
  for (;;) {
    int c = ReadChar();
    if (c < 0 || c == '\n' || c == 0) break;
    if (c == '\r') continue;
    line.push_back(c > 255 ? '?' : static_cast<char>(c));
  }
  return line;
}

int TTextStream::WriteString(const std::string& text) {
  for (unsigned char c : text) WriteChar(c);
  return 0;
}

// CR and LF go through WriteChar, so they are encoded too: four bytes in either UTF-16 order.
int TTextStream::WriteLine(const std::string& text) {
  WriteString(text);
  WriteChar('\r');
  WriteChar('\n');
  return 0;
}

}  // namespace gh
