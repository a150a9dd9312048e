#pragma once
// What engine code below script/ asks of the scripting layer: the world's Lua hooks,
// model scripts, the start-folder scripts. script/hook_calls.cpp answers them and
// installs itself when a program sets scripting up (RegisterEngineGlue, InitScripting);
// while an entry is unset no script runs.
#include <string>

namespace gh {

class Object;
class TStream;

// A value handed to a script function or read back from one.
struct ScriptValue {
  enum class Kind { kNil, kObject, kString, kInteger, kNumber };
  Kind kind = Kind::kNil;
  Object* object = nullptr;
  std::string text;   // a string, or a number's text
  double number = 0;  // a number, or a string's numeric value (0 when it has none)

  static ScriptValue Of(Object* o) { return {Kind::kObject, o, {}, 0}; }
  static ScriptValue Of(const std::string& s) { return {Kind::kString, nullptr, s, 0}; }
  static ScriptValue Integer(int n) { return {Kind::kInteger, nullptr, {}, double(n)}; }
  static ScriptValue Number(double n) { return {Kind::kNumber, nullptr, {}, n}; }
};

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
  // Calls `function` of objecttable[object] with the table as self, then the arguments;
  // with result not null, one result is read into it. 1 when the function existed and ran
  // without error.
  int (*callObjectFunction)(Object* object, const char* function, const ScriptValue* args, int count,
                            ScriptValue* result) = nullptr;
  // Calls `function` of classtable[key] with the class table first, then the arguments;
  // no result. 1 when it ran.
  int (*callClassFunction)(Object* key, const char* function, const ScriptValue* args, int count) = nullptr;
  // Loads a script file (source, or LuaJIT bytecode) as a chunk and stores it in the
  // global `name`, without running it; 1 when it loaded (errors are reported by the state).
  int (*loadChunkAsGlobal)(const std::string& file, const std::string& name) = nullptr;
  // Calls the global function `name` with the object as its one argument, no result; 1
  // when it exists and ran without error.
  int (*invokeGlobal)(const std::string& name, Object* argument) = nullptr;
  // Whether the global Lua state exists, and whether it is flagged as corrupt.
  bool (*stateExists)() = nullptr;
  bool (*stateCorrupt)() = nullptr;
};

ScriptHooks& EngineScriptHooks();

}  // namespace gh
