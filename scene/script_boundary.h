#pragma once
// What engine code below script/ asks of the scripting layer: the world's Lua hooks,
// model scripts, the start-folder scripts. script/script_answers.h answers it; the
// engine start-up connects the answers (engine/engine_boundaries.cpp). Until then the
// defaults answer "no scripting": no state exists and no script runs.
//
// Every call into a script goes through one primitive, Call; the helpers below it
// (CallGlobalScript, CallObjectScript, CallClassScript) are the shapes the engine uses.
#include <initializer_list>
#include <span>
#include <string>

namespace gh {

class Object;
class TStream;

// A value handed to a script function or read back from one.
struct ScriptValue {
  // kStream: a stream (object) the script gets as a TLuaStream.
  enum class Kind { kNil, kObject, kString, kInteger, kNumber, kStream };
  Kind kind = Kind::kNil;
  Object* object = nullptr;  // an object, or the stream of kStream
  std::string text;          // a string, or a number's text
  double number = 0;         // a number, or a string's numeric value (0 when it has none)

  static ScriptValue Of(Object* o) { return {Kind::kObject, o, {}, 0}; }
  static ScriptValue Of(const std::string& s) { return {Kind::kString, nullptr, s, 0}; }
  static ScriptValue Stream(TStream* s);
  static ScriptValue Integer(int n) { return {Kind::kInteger, nullptr, {}, double(n)}; }
  static ScriptValue Number(double n) { return {Kind::kNumber, nullptr, {}, n}; }
};

// Names the script function a call runs: a global function, `function` of an object's
// script table (objecttable[object]) or of a class table (classtable[key]); the table
// is passed first, as self.
struct ScriptFunction {
  enum class Table { kGlobals, kObject, kClass };
  Table table = Table::kGlobals;
  Object* key = nullptr;
  const char* name = "";

  static ScriptFunction Global(const char* name) { return {Table::kGlobals, nullptr, name}; }
  static ScriptFunction OfObject(Object* object, const char* function) { return {Table::kObject, object, function}; }
  static ScriptFunction OfClass(Object* key, const char* function) { return {Table::kClass, key, function}; }
};

enum class ScriptState { kNone, kReady, kCorrupt };

class ScriptBoundary {
public:
  // The answers connected now; the defaults while none are.
  static ScriptBoundary& Get();
  // Connects answers (nullptr: the defaults again). They must outlive their use.
  static void Set(ScriptBoundary* answers);

  virtual ~ScriptBoundary() = default;

  // Makes the global Lua state when none exists yet.
  virtual void Start() {}
  // Runs the "*.lua" files of the folder in the global Lua state.
  virtual void RunFolder(const std::string& /*folder*/) {}
  // Loads a script file (source, or LuaJIT bytecode) as a chunk and stores it in the
  // global `name`, without running it; true when it loaded (errors are reported by the
  // state).
  virtual bool LoadChunkAsGlobal(const std::string& /*file*/, const std::string& /*name*/) { return false; }
  // Whether the global Lua state exists, and whether it is flagged as corrupt.
  virtual ScriptState State() { return ScriptState::kNone; }
  // Calls the function with the arguments (after the table, for a table's function);
  // with result not null, one result is read into it. True when the function existed
  // and ran without error; a missing table or function, or one that is no function, is
  // skipped. The state stays alive and its stack as it was.
  virtual bool Call(const ScriptFunction& /*function*/, std::span<const ScriptValue> /*args*/,
                    ScriptValue* /*result*/) {
    return false;
  }
};

// The global function `name` with the object as its one argument.
bool CallGlobalScript(const char* name, Object* argument);
// `function` of objecttable[object], the table as self, then the arguments.
bool CallObjectScript(Object* object, const char* function, std::initializer_list<ScriptValue> args = {},
                      ScriptValue* result = nullptr);
// `function` of classtable[key], the table as self, then the arguments; no result.
bool CallClassScript(Object* key, const char* function, std::initializer_list<ScriptValue> args = {});

}  // namespace gh
