#pragma once
// TLuaStream: a stream handed to scripts with a few typed reads and writes, each
// forwarded to the wrapped `stream`. Scene loading gives an entity's script its
// user-data block this way. Without a wrapped stream reads give 0 and writes do
// nothing; a read past the end is a Lua error (the script call fails, the engine goes
// on), not the engine's runtime error, since the bytes come from a file.
#include <string>

#include "platform/stream.h"

namespace gh {

class TLuaStream : public TStream {
  GH_OBJECT(TLuaStream, TStream)
public:
  TLuaStream() = default;
  explicit TLuaStream(TStream* wrapped) : stream(wrapped) {}

  void ReadBytes(void* buffer, int64_t count) override;
  void WriteBytes(const void* buffer, int64_t count) override;
  int ReadByte() override;
  int WriteByte(int n) override;
  int ReadShort() override;
  int WriteShort(int n) override;
  int ReadInt() override;
  int WriteInt(int n) override;
  float ReadFloat() override;
  int WriteFloat(float n) override;
  int WriteLine(const std::string& text) override;

  Ref<TStream> stream;

private:
  // The wrapped stream; a Lua error when `stream` leads back into a ring of streams.
  TStream* Wrapped();
};

}  // namespace gh
