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
TLuaStream* AsLuaStream(TStream* s) { return DownCast<TLuaStream>(s); }
}  // namespace

// A script may point `stream` at this stream or into a ring of wrappers; forwarding
// would then never end (a hang or a stack overflow), so that is refused. The walk
// moves one pointer twice as fast as the other: they meet only inside a ring.
TStream* TLuaStream::Wrapped() {
  TLuaStream* slow = this;
  TLuaStream* fast = this;
  for (;;) {
    if (!(fast = AsLuaStream(fast->stream.get())) || !(fast = AsLuaStream(fast->stream.get()))) break;
    slow = AsLuaStream(slow->stream.get());
    if (fast == slow) ScriptInputError("TLuaStream: its stream leads back to a stream it wraps");
  }
  return stream.get();
}

void TLuaStream::ReadBytes(void* buffer, int64_t count) {
  if (TStream* s = Wrapped()) Reading([&] { s->ReadBytes(buffer, count); });
}

void TLuaStream::WriteBytes(const void* buffer, int64_t count) {
  if (TStream* s = Wrapped()) s->WriteBytes(buffer, count);
}

int TLuaStream::ReadByte() {
  TStream* s = Wrapped();
  return s ? Reading([&] { return s->ReadByte(); }) : 0;
}
int TLuaStream::ReadShort() {
  TStream* s = Wrapped();
  return s ? Reading([&] { return s->ReadShort(); }) : 0;
}
int TLuaStream::ReadInt() {
  TStream* s = Wrapped();
  return s ? Reading([&] { return s->ReadInt(); }) : 0;
}
float TLuaStream::ReadFloat() {
  TStream* s = Wrapped();
  return s ? Reading([&] { return s->ReadFloat(); }) : 0.0f;
}

int TLuaStream::WriteByte(int n) {
  TStream* s = Wrapped();
  return s ? s->WriteByte(n) : 0;
}
int TLuaStream::WriteShort(int n) {
  TStream* s = Wrapped();
  return s ? s->WriteShort(n) : 0;
}
int TLuaStream::WriteInt(int n) {
  TStream* s = Wrapped();
  return s ? s->WriteInt(n) : 0;
}
int TLuaStream::WriteFloat(float n) {
  TStream* s = Wrapped();
  return s ? s->WriteFloat(n) : 0;
}
int TLuaStream::WriteLine(const std::string& text) {
  TStream* s = Wrapped();
  return s ? s->WriteLine(text) : 0;
}

}  // namespace gh
