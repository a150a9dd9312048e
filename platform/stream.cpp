/*
 * Implements the byte stream base. The raw operations default to an empty stream with no position.
 * Every block, typed and line operation is built on the virtual Read and Write, so a subclass that
 * overrides just those gets all the rest. Typed values pass through two helpers that lay bytes out
 * least significant first, whatever the host's byte order. The free functions copy between
 * streams, read a whole stream under a size limit and split text into lines the way ReadLine does.
 */
#include "platform/stream.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace gh {

namespace {

// Assembles sizeof(T) bytes, least significant first, into a 64-bit value, then copies the low
// bytes into T with memcpy, so float and double receive the bit pattern rather than a numeric
// conversion. For example, bytes 01 02 loaded as uint16_t give 0x0201, which is 513.
template <class T>
T LoadLittle(const unsigned char* p) {
  uint64_t v = 0;
  for (size_t i = 0; i < sizeof(T); ++i) v |= uint64_t(p[i]) << (8 * i);
  T out;
  if constexpr (sizeof(T) == 8) {
    std::memcpy(&out, &v, 8);
  } else {
    auto narrow = static_cast<std::conditional_t<sizeof(T) == 4, uint32_t, uint16_t>>(v);
    std::memcpy(&out, &narrow, sizeof(T));
  }
  return out;
}

// Mirror of LoadLittle: takes the bit pattern of value through memcpy and emits it one byte at a
// time, lowest byte first, so the layout does not depend on the host's byte order.
template <class T>
void StoreLittle(unsigned char* p, T value) {
  uint64_t v = 0;
  if constexpr (sizeof(T) == 8) {
    std::memcpy(&v, &value, 8);
  } else {
    std::conditional_t<sizeof(T) == 4, uint32_t, uint16_t> narrow;
    std::memcpy(&narrow, &value, sizeof(T));
    v = narrow;
  }
  for (size_t i = 0; i < sizeof(T); ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

}  // namespace

// With the default Pos of -1 and Size of 0 the comparison is false, so a stream that overrides
// neither reports 0.
int TStream::Eof() { return Pos() >= Size() ? 1 : 0; }
int64_t TStream::Pos() { return -1; }
int64_t TStream::Size() { return 0; }
int64_t TStream::Seek(int64_t) { return -1; }
int64_t TStream::Read(void*, int64_t) { return 0; }
int64_t TStream::Write(const void*, int64_t) { return 0; }
int TStream::Flush() { return 0; }
int TStream::Close() { return 0; }

// Loops because Read may move fewer bytes than asked. A return of 0 or less before count is
// reached raises StreamReadError, and the bytes read so far stay in buffer.
void TStream::ReadBytes(void* buffer, int64_t count) {
  auto* p = static_cast<unsigned char*>(buffer);
  while (count > 0) {
    int64_t n = Read(p, count);
    if (n <= 0) throw StreamReadError();
    p += n;
    count -= n;
  }
}

// Loops over partial writes in the same way; a Write of 0 or less before all bytes are out raises
// StreamWriteError.
void TStream::WriteBytes(const void* buffer, int64_t count) {
  auto* p = static_cast<const unsigned char*>(buffer);
  while (count > 0) {
    int64_t n = Write(p, count);
    if (n <= 0) throw StreamWriteError();
    p += n;
    count -= n;
  }
}

// Unlike ReadBytes it does not raise: a Read of 0 or less ends the loop, and the shortfall shows
// in the result. Chunks are at most 4096 bytes, so a count of 10000 reads 4096, 4096 and 1808.
int64_t TStream::SkipBytes(int64_t count) {
  unsigned char scratch[4096];
  int64_t skipped = 0;
  while (count > 0) {
    int64_t n = Read(scratch, count < int64_t(sizeof scratch) ? count : int64_t(sizeof scratch));
    if (n <= 0) break;
    skipped += n;
    count -= n;
  }
  return skipped;
}

int TStream::ReadByte() {
  unsigned char b;
  ReadBytes(&b, 1);
  return b;
}

// Loading as uint16_t keeps the result in 0..65535, so bytes FF FF give 65535, not -1.
int TStream::ReadShort() {
  unsigned char b[2];
  ReadBytes(b, 2);
  return LoadLittle<uint16_t>(b);
}

// Through int32_t the top bit is the sign, so FF FF FF FF gives -1.
int TStream::ReadInt() {
  unsigned char b[4];
  ReadBytes(b, 4);
  return LoadLittle<int32_t>(b);
}

int64_t TStream::ReadLong() {
  unsigned char b[8];
  ReadBytes(b, 8);
  return LoadLittle<int64_t>(b);
}

float TStream::ReadFloat() {
  unsigned char b[4];
  ReadBytes(b, 4);
  return LoadLittle<float>(b);
}

double TStream::ReadDouble() {
  unsigned char b[8];
  ReadBytes(b, 8);
  return LoadLittle<double>(b);
}

// Reads one byte per Read call and never raises. At the end of data it returns what it has, so an
// empty stream gives the same empty string as an empty line.
std::string TStream::ReadLine() {
  std::string line;
  char c;
  while (Read(&c, 1) == 1) {
    if (c == '\n' || c == 0) break;
    if (c != '\r') line.push_back(c);
  }
  return line;
}

// A length of zero or below returns empty without reading; otherwise a source that ends early
// raises StreamReadError through ReadBytes.
std::string TStream::ReadString(int64_t length) {
  if (length <= 0) return std::string();
  std::string s(static_cast<size_t>(length), '\0');
  ReadBytes(s.data(), length);
  return s;
}

int TStream::WriteByte(int n) {
  unsigned char b = static_cast<unsigned char>(n);
  WriteBytes(&b, 1);
  return 0;
}

// Only the low 16 bits of n are kept, so 65536 writes 00 00.
int TStream::WriteShort(int n) {
  unsigned char b[2];
  StoreLittle<uint16_t>(b, static_cast<uint16_t>(n));
  WriteBytes(b, 2);
  return 0;
}

int TStream::WriteInt(int n) {
  unsigned char b[4];
  StoreLittle<int32_t>(b, n);
  WriteBytes(b, 4);
  return 0;
}

int TStream::WriteLong(int64_t n) {
  unsigned char b[8];
  StoreLittle<int64_t>(b, n);
  WriteBytes(b, 8);
  return 0;
}

int TStream::WriteFloat(float n) {
  unsigned char b[4];
  StoreLittle<float>(b, n);
  WriteBytes(b, 4);
  return 0;
}

int TStream::WriteDouble(double n) {
  unsigned char b[8];
  StoreLittle<double>(b, n);
  WriteBytes(b, 8);
  return 0;
}

// Text and CR LF are joined into one buffer so they go out in a single WriteBytes call.
int TStream::WriteLine(const std::string& text) {
  std::string line;
  line.reserve(text.size() + 2);
  line += text;
  line += "\r\n";
  WriteBytes(line.data(), static_cast<int64_t>(line.size()));
  return 0;
}

int TStream::WriteString(const std::string& text) {
  WriteBytes(text.data(), static_cast<int64_t>(text.size()));
  return 0;
}

// A bufferSize below 1 falls back to 4096. The source is read until Read gives 0 or less; a short
// write on the destination raises StreamWriteError through WriteBytes.
int64_t CopyStream(TStream* from, TStream* to, int64_t bufferSize) {
  if (bufferSize < 1) bufferSize = 4096;
  std::vector<unsigned char> buffer(static_cast<size_t>(bufferSize));
  int64_t total = 0;
  for (;;) {
    int64_t n = from->Read(buffer.data(), bufferSize);
    if (n <= 0) break;
    to->WriteBytes(buffer.data(), n);
    total += n;
  }
  return total;
}

bool ReadAtMost(TStream* stream, size_t limit, std::string& out) {
  out.clear();
  // A Size of 0 stands for unknown and passes this check, which leaves the decision to the reading
  // loop.
  if (stream->Size() > int64_t(limit)) return false;
  char chunk[65536];
  // Each request is capped at limit + 1 minus what out already holds, so out never grows past
  // limit + 1. Once it holds exactly limit bytes, one more byte is requested to learn whether more
  // follow. With a limit of 10 and an unsized 20-byte stream, the first Read asks for 11, gets 11,
  // and the result is false.
  for (int64_t n;
       out.size() <= limit && (n = stream->Read(chunk, int64_t(std::min(sizeof chunk, limit + 1 - out.size())))) > 0;)
    out.append(chunk, size_t(n));
  return out.size() <= limit;
}

// Setting at to end + 1 steps over the terminator, and a zero byte splits like a line feed. For
// example, "a\r\nb\n" gives {"a","b"}, "a\n\nb" gives {"a","","b"} and "a\0b" gives {"a","b"}.
std::vector<std::string> TextLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = at;
    while (end < text.size() && text[end] != '\n' && text[end] != 0) ++end;
    std::string& line = lines.emplace_back();
    for (size_t i = at; i < end; ++i)
      if (text[i] != '\r') line.push_back(text[i]);
    at = end + 1;
  }
  return lines;
}

// Moves at most 64 KiB per round. If the source ends early, ReadBytes raises, and the chunks
// copied before then are already written to the destination.
void CopyBytes(TStream* from, TStream* to, int64_t count) {
  unsigned char buffer[65536];
  while (count > 0) {
    int64_t chunk = count < int64_t(sizeof buffer) ? count : int64_t(sizeof buffer);
    from->ReadBytes(buffer, chunk);
    to->WriteBytes(buffer, chunk);
    count -= chunk;
  }
}

}  // namespace gh
