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

bool ReadScriptFile(const std::string& path, std::string& bytes) {
  if (!ScriptProtocolAllowed(path)) return false;
  if (path.find("::") == std::string::npos && FileType(path) != kFileRegular) return false;
  return LoadStreamBytes(path, bytes);
}

std::string ResolveScriptPath(const std::string& candidate) {
  if (!ScriptProtocolAllowed(candidate)) return {};
  if (candidate.find("::") == std::string::npos && FileType(candidate) != kFileRegular) return {};
  return ReadStream(candidate) ? candidate : std::string();
}

}  // namespace gh::script
