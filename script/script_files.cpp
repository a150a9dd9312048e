#include "script/script_files.h"

#include "platform/filesystem.h"
#include "platform/stream_factory.h"

namespace gh::script {

bool ScriptProtocolAllowed(const std::string& path) {
  std::string protocol, rest;
  if (!SplitProtocol(path, protocol, rest)) return true;
  return protocol == "abstract" || protocol == "zip" || protocol == "zip?" || protocol == "zipe" ||
         protocol == "incbin";
}

bool ReadScriptFile(const std::string& path, std::string& bytes, std::string* damage) {
  if (!ScriptProtocolAllowed(path)) return false;
  if (path.find("::") == std::string::npos && FileType(path) != kFileRegular) return false;
  // A damaged or lying archive entry raises while it is read (no Lua runs in here).
  try {
    return LoadStreamBytes(path, bytes);
  } catch (const std::exception& e) {
    bytes.clear();
    if (damage) *damage = e.what();
    return false;
  }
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
