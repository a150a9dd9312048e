#pragma once
// The byte stream every loader and saver goes through. A stream has raw operations
// (Read/Write move as many bytes as they can and say how many) and block operations
// built on them (ReadBytes/WriteBytes move all bytes or raise). Typed values are
// little-endian; text lines are 8-bit characters.
//
// Streams are opened by URL-like paths through OpenStream/ReadStream/WriteStream
// (platform/stream_factory.h): "protocol::rest" goes to the protocol factories, any
// other path is a plain file.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine_error.h"
#include "platform/object.h"

namespace gh {

// A read that cannot get all the bytes it asks for.
class StreamReadError : public EngineError {
public:
  explicit StreamReadError(std::string message = "Error reading from stream") : EngineError(std::move(message)) {}
};

// A write that cannot put all its bytes.
class StreamWriteError : public EngineError {
public:
  explicit StreamWriteError(std::string message = "Error writing to stream") : EngineError(std::move(message)) {}
};

class TStream : public Object {
  GH_OBJECT(TStream, Object)

public:
  // 1 when no byte is left to read (by default: the position has reached the size).
  virtual int Eof();
  // The read/write position; -1 for a stream without one.
  virtual int64_t Pos();
  // Total bytes; 0 when unknown.
  virtual int64_t Size();
  // Moves to an absolute position and returns the position reached.
  virtual int64_t Seek(int64_t position);
  // Raw transfer: returns the number of bytes moved, 0 at the end of data. Never negative.
  virtual int64_t Read(void* buffer, int64_t count);
  virtual int64_t Write(const void* buffer, int64_t count);
  // Flush and Close give -1 when bytes written to the stream did not all arrive (a
  // write, or the flush of buffered bytes, failed), else 0: a saver closes and asks.
  virtual int Flush();
  virtual int Close();

  // Block transfer: all count bytes, or StreamReadError / StreamWriteError.
  virtual void ReadBytes(void* buffer, int64_t count);
  virtual void WriteBytes(const void* buffer, int64_t count);
  // Reads and drops up to count bytes; returns how many were dropped.
  int64_t SkipBytes(int64_t count);

  // Typed reads, little-endian. ReadByte and ReadShort are unsigned.
  virtual int ReadByte();
  virtual int ReadShort();
  virtual int ReadInt();
  virtual int64_t ReadLong();
  virtual float ReadFloat();
  virtual double ReadDouble();
  // Bytes up to a line feed, a zero byte or the end of data; carriage returns dropped.
  virtual std::string ReadLine();
  // Exactly length bytes.
  virtual std::string ReadString(int64_t length);

  // Typed writes, little-endian; each returns 0.
  virtual int WriteByte(int n);
  virtual int WriteShort(int n);
  virtual int WriteInt(int n);
  virtual int WriteLong(int64_t n);
  virtual int WriteFloat(float n);
  virtual int WriteDouble(double n);
  // The text followed by carriage return and line feed.
  virtual int WriteLine(const std::string& text);
  // The text's bytes, nothing added.
  virtual int WriteString(const std::string& text);
};

// Copies the rest of one stream into another; returns the bytes copied.
int64_t CopyStream(TStream* from, TStream* to, int64_t bufferSize = 65536);
// Copies exactly count bytes (raises when the source ends first).
void CopyBytes(TStream* from, TStream* to, int64_t count);

// The rest of a stream into out, for readers whose files have a size limit: false when
// it holds more than limit bytes, found without reading when the stream states a larger
// size, else by reading no more than limit + 1 bytes (out then holds nothing useful).
bool ReadAtMost(TStream* stream, size_t limit, std::string& out);

// The lines of a text as ReadLine gives them one after another until the end: each
// ends at a line feed, a zero byte or the end of the text, carriage returns dropped; a
// text that ends with a line's end has no empty line after it.
std::vector<std::string> TextLines(std::string_view text);

}  // namespace gh
