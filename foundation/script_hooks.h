#pragma once
// What engine code below script/ asks of the scripting layer: the world's Lua hooks,
// model scripts, the start-folder scripts. script/hook_calls.cpp answers them and
// installs itself when a program sets scripting up (RegisterEngineGlue, InitScripting);
// while an entry is unset no script runs.
#include <string>

namespace gh {

class Object;
class TStream;

struct ScriptHooks {
  // Makes the global Lua state when none exists yet.
  void (*startScripting)() = nullptr;
  // Runs the "*.lua" files of the folder in the global Lua state.
  void (*runFolder)(const std::string& folder) = nullptr;
  // Calls the global Lua function `name` with the object as its one argument; a
  // missing global, or one that is no function, is skipped.
  void (*callGlobal)(const char* name, Object* argument) = nullptr;
  // Calls `function` of the object's script table (objecttable[object]) with the table
  // as self. Returns 1 when it ran; 0 for no table, no such function or a Lua error.
  int (*callObjectScript)(Object* object, const char* function) = nullptr;
  // The same with a second argument: the stream handed to the script as a TLuaStream
  // (a scene's user-data bytes for "Load").
  int (*callObjectScriptWithStream)(Object* object, const char* function, TStream* stream) = nullptr;
};

ScriptHooks& EngineScriptHooks();

}  // namespace gh
