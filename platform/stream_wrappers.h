#pragma once
// Streams that stand in front of another stream: a plain forwarder, a byte-order
// wrapper for typed values and a text wrapper for line encodings.
#include "platform/stream.h"

namespace gh {

// Forwards every raw operation to the inner stream.
class TStreamWrapper : public TStream {
  GH_OBJECT(TStreamWrapper, TStream)

public:
  TStreamWrapper() = default;
  explicit TStreamWrapper(Ref<TStream> inner) : inner_(std::move(inner)) {}

  int Eof() override { return inner_ ? inner_->Eof() : 1; }
  int64_t Pos() override { return inner_ ? inner_->Pos() : -1; }
  int64_t Size() override { return inner_ ? inner_->Size() : 0; }
  int64_t Seek(int64_t position) override { return inner_ ? inner_->Seek(position) : -1; }
  int64_t Read(void* buffer, int64_t count) override { return inner_ ? inner_->Read(buffer, count) : 0; }
  int64_t Write(const void* buffer, int64_t count) override { return inner_ ? inner_->Write(buffer, count) : 0; }
  int Flush() override { return inner_ ? inner_->Flush() : 0; }
  int Close() override { return inner_ ? inner_->Close() : 0; }

  TStream* Inner() const { return inner_.get(); }

protected:
  Ref<TStream> inner_;
};

// Typed values in big-endian byte order ("bigendian::" protocol).
class TBigEndianStream : public TStreamWrapper {
  GH_OBJECT(TBigEndianStream, TStreamWrapper)

public:
  TBigEndianStream() = default;
  explicit TBigEndianStream(Ref<TStream> inner) : TStreamWrapper(std::move(inner)) {}

  int ReadShort() override;
  int ReadInt() override;
  int64_t ReadLong() override;
  float ReadFloat() override;
  double ReadDouble() override;
  int WriteShort(int n) override;
  int WriteInt(int n) override;
  int WriteLong(int64_t n) override;
  int WriteFloat(float n) override;
  int WriteDouble(double n) override;
};

// Text lines in an encoding; engine text is 8-bit (one byte per character, Latin-1).
// Characters beyond 255 read as "?". Reading skips a byte-order mark at the start.
enum class TextEncoding { kLatin1, kUtf8, kUtf16LE, kUtf16BE };

class TTextStream : public TStreamWrapper {
  GH_OBJECT(TTextStream, TStreamWrapper)

public:
  TTextStream() = default;
  TTextStream(Ref<TStream> inner, TextEncoding encoding) : TStreamWrapper(std::move(inner)), encoding_(encoding) {}

  std::string ReadLine() override;
  int WriteLine(const std::string& text) override;
  int WriteString(const std::string& text) override;
  // One character; -1 at the end of data.
  int ReadChar();
  void WriteChar(int c);

private:
  int ReadCodeUnit16();
  TextEncoding encoding_ = TextEncoding::kLatin1;
  bool startChecked_ = false;
};

}  // namespace gh
