#include "script/lua_stream.h"

#include "platform/engine_error.h"

namespace gh {

namespace {
// Runs a read on the wrapped stream; running out of bytes becomes a script error.
template <class F>
auto Reading(F&& read) -> decltype(read()) {
  try {
    return read();
  } catch (const StreamReadError& e) {
    ScriptInputError(e.what());
  }
}
}  // namespace

void TLuaStream::ReadBytes(void* buffer, int64_t count) {
  if (stream) Reading([&] { stream->ReadBytes(buffer, count); });
}

void TLuaStream::WriteBytes(const void* buffer, int64_t count) {
  if (stream) stream->WriteBytes(buffer, count);
}

int TLuaStream::ReadByte() {
  return stream ? Reading([&] { return stream->ReadByte(); }) : 0;
}
int TLuaStream::ReadShort() {
  return stream ? Reading([&] { return stream->ReadShort(); }) : 0;
}
int TLuaStream::ReadInt() {
  return stream ? Reading([&] { return stream->ReadInt(); }) : 0;
}
float TLuaStream::ReadFloat() {
  return stream ? Reading([&] { return stream->ReadFloat(); }) : 0.0f;
}

int TLuaStream::WriteByte(int n) { return stream ? stream->WriteByte(n) : 0; }
int TLuaStream::WriteShort(int n) { return stream ? stream->WriteShort(n) : 0; }
int TLuaStream::WriteInt(int n) { return stream ? stream->WriteInt(n) : 0; }
int TLuaStream::WriteFloat(float n) { return stream ? stream->WriteFloat(n) : 0; }
int TLuaStream::WriteLine(const std::string& text) { return stream ? stream->WriteLine(text) : 0; }

}  // namespace gh
