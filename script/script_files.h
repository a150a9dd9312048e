#pragma once
// Where scripts come from. Scripts run only from plain paths and the archive and
// abstract protocols; code fetched over the network ("http::", "tcp::") is never run.
#include <string>

namespace gh::script {

// True when a script may be loaded from this path's protocol.
bool ScriptProtocolAllowed(const std::string& path);
// Reads the whole file; false when it cannot be opened or its protocol is refused, and
// when its bytes are damaged (an archive entry with a bad checksum or a lying size):
// then *damage says why.
bool ReadScriptFile(const std::string& path, std::string& bytes, std::string* damage = nullptr);
// Resolves a candidate script path (abstract names included); "" when nothing opens.
std::string ResolveScriptPath(const std::string& candidate);

}  // namespace gh::script
