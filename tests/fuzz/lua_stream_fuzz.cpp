// The stream scripts read user data through: reads of the kinds a script can ask for,
// in an order drawn from the input's first bytes, over the rest of the input. Running
// out of bytes must be a script error (a Lua error for the script), never the engine's
// read error.
#include <vector>

#include "platform/memory_stream.h"
#include "script/lua_stream.h"
#include "support/fuzz_support.h"

using namespace gh;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Choices choices(data, size);
  std::vector<uint8_t> ops(choices.Byte() % 32);
  for (uint8_t& op : ops) op = choices.Byte();
  Ref<TStream> bytes = TRamStream::Create(const_cast<uint8_t*>(choices.Rest()), int64_t(choices.RestSize()), true,
                                          false);
  Ref<TLuaStream> s = New<TLuaStream>(bytes.get());
  unsigned char buffer[64];
  try {
    for (uint8_t op : ops) {
      switch (op % 5) {
        case 0: s->ReadByte(); break;
        case 1: s->ReadShort(); break;
        case 2: s->ReadInt(); break;
        case 3: s->ReadFloat(); break;
        default: s->ReadBytes(buffer, op / 5 % 64); break;
      }
    }
  } catch (const ScriptError&) {
  } catch (const EngineError& e) {
    fuzz::Fail(e.what());
  }
  s = nullptr;
  bytes = nullptr;
  GCCollect();
  return 0;
}
