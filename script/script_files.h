#pragma once
// Where scripts come from. Scripts run only from plain paths and the archive and
// abstract protocols; code fetched over the network ("http::", "tcp::") is never run.
#include <string>

struct lua_State;

namespace gh::script {

// True when a script may be loaded from this path's protocol.
bool ScriptProtocolAllowed(const std::string& path);
// Loads the file as a chunk onto the top of L's stack, read a block at a time as the
// parser asks: a script that stops parsing (a syntax error, such as a zero byte after its
// last line) is read no further. 0 when it loaded; -1 when it cannot be opened or its
// protocol is refused; -2 when its bytes are damaged (an archive entry with a bad
// checksum or a lying size), *damage saying why; otherwise Lua's status, the message on
// the stack.
int LoadScriptFile(lua_State* L, const std::string& path, std::string* damage);
// Resolves a candidate script path (abstract names included); "" when nothing opens.
std::string ResolveScriptPath(const std::string& candidate);

}  // namespace gh::script
