#include "script/script_files.h"

#include <memory>

#include "platform/filesystem.h"
#include "platform/stream_factory.h"
#include "script/lua.h"

namespace gh::script {

bool ScriptProtocolAllowed(const std::string& path) {
  std::string protocol, rest;
  if (!SplitProtocol(path, protocol, rest)) return true;
  return protocol == "abstract" || protocol == "zip" || protocol == "zip?" || protocol == "zipe" ||
         protocol == "incbin";
}

namespace {

struct ChunkReader {
  TStream* stream;
  std::string* damage;
  char block[65536];
};

// Lua's parser calls this for more bytes. No exception may cross the parser's C frames:
// a damaged read ends the input and is reported after the load.
const char* ReadBlock(lua_State*, void* data, size_t* size) {
  auto* reader = static_cast<ChunkReader*>(data);
  *size = 0;
  if (!reader->damage->empty()) return nullptr;
  try {
    const int64_t n = reader->stream->Read(reader->block, sizeof reader->block);
    if (n > 0) *size = size_t(n);
  } catch (const std::exception& e) {
    *reader->damage = e.what();
    if (reader->damage->empty()) *reader->damage = "damaged";
  }
  return *size ? reader->block : nullptr;
}

}  // namespace

int LoadScriptFile(lua_State* L, const std::string& path, std::string* damage) {
  damage->clear();
  if (!ScriptProtocolAllowed(path)) return -1;
  if (path.find("::") == std::string::npos && FileType(path) != kFileRegular) return -1;
  Ref<TStream> stream;
  try {
    stream = ReadStream(path);
  } catch (const std::exception& e) {
    *damage = e.what();
    return -2;
  }
  if (!stream) return -1;
  auto reader = std::make_unique<ChunkReader>();
  reader->stream = stream.get();
  reader->damage = damage;
  const int status = lua_load(L, ReadBlock, reader.get(), path.c_str());
  stream->Close();
  if (damage->empty()) return status;
  lua_pop(L, 1);  // a chunk or message made of the bytes before the damage
  return -2;
}

std::string ResolveScriptPath(const std::string& candidate) {
  if (!ScriptProtocolAllowed(candidate)) return {};
  if (candidate.find("::") == std::string::npos && FileType(candidate) != kFileRegular) return {};
  try {
    return ReadStream(candidate) ? candidate : std::string();
  } catch (const std::exception&) {
    return candidate;  // there but damaged: reading it reports why
  }
}

}  // namespace gh::script
