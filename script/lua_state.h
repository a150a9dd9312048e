#pragma once
// TLuaState: one Lua virtual machine with the engine's binding installed. The engine's
// own state is GlobalLuaState (foundation/engine_globals.h), made by InitScripting.
//
// How the engine calls a script function (hooks, model scripts):
//   int top = s->StackSize();
//   if (s->SetFunction("UpdateWorldHook")) { s->PushObject(world); s->Invoke(1, 0); }
//   s->SetStackSize(top);
// or, for a global function without arguments, s->CallGlobal("FlipHook").
// Invoke returning 0 means the Lua error was recorded and printed; carry on.
#include <string>

#include "platform/map.h"
#include "platform/object.h"
#include "script/lua.h"
#include "script/lua_error.h"

namespace gh {

class TLuaState : public Object {
  GH_OBJECT(TLuaState, Object)
public:
  TLuaState();
  ~TLuaState() override;
  TLuaState(const TLuaState&) = delete;
  TLuaState& operator=(const TLuaState&) = delete;

  lua_State* L = nullptr;
  int corrupt = 0;
  std::string file;
  int lastcollectgarbagetime = 0;
  int autogc = 1;
  Ref<TMap> executedfiles;  // resolved paths that Require has run (key and value alike)
  Ref<TMap> runscripts;     // nothing fills it

  // Runs the script that name resolves to, once per state (1 when it ran or had run).
  int Require(const std::string& name);
  static std::string StripProtocol(const std::string& path);
  static std::string ExtractProtocol(const std::string& path);
  // The script path name resolves to (".lua" first, then ".luac"), or "".
  std::string DeterminePath(const std::string& name);

  int CollectGarbage();
  int Pop(int n);
  int StackSize();
  int SetStackSize(int n);
  int ClearStack();
  int SetFunction(const std::string& name);
  int SetFunction(const char* name);  // the hooks' names, which need no string made
  int SetInt(const std::string& name, int value);
  int SetFloat(const std::string& name, float value);
  int SetString(const std::string& name, const std::string& value);
  int SetObject(const std::string& name, Object* value);
  int GetInt(const std::string& name);
  float GetFloat(const std::string& name);
  std::string GetString(const std::string& name);
  Ref<Object> GetObject(const std::string& name);
  int PushInt(int value);
  int PushFloat(double value);
  int PushString(const std::string& value);
  int PushObject(Object* value);
  int PopInt();
  float PopFloat();
  std::string PopString();
  Ref<Object> PopObject();

  // Each returns 1 on success; 0 after recording and printing the Lua error. Script
  // calls from the engine nest (a hook calling a command that calls a hook, a file that
  // runs itself): past kMaxScriptNesting levels, in every state together, the call is
  // refused with the Lua error "script calls nested too deeply".
  static constexpr int kMaxScriptNesting = 200;
  int DoString(const std::string& text);
  int DoFile(const std::string& path, int results);
  int LoadFile(const std::string& path, int n);
  int Invoke(int args, int results);
  int HandleError();
  // Prints the error's message (when given), then the Lua traceback, and ends the program.
  [[noreturn]] void HandleException(lua_State* running = nullptr, const std::string& message = "");

  // Calls the global function name with no arguments if it exists; the stack is
  // restored. 1 when it ran without error.
  int CallGlobal(const std::string& name);
  // Defines a global function; its body runs behind the exception barrier.
  void SetGlobalFunction(const std::string& name, lua_CFunction fn);

private:
  // True, with the error recorded and printed, when no further script call may nest.
  bool NestedTooDeeply();
  // Records an error that did not come from Lua (bad stack use, unreadable file).
  void RecordError(const std::string& message, bool print);
};

// The pending error: the last recorded one not yet reported by RunScriptFolder.
extern Ref<TLuaError> LuaError;
extern int LuaGCInterval;

// Makes a new GlobalLuaState; with a non-zero argument also runs the start folder
// "Scripts/start" of the application (working) folder.
int InitScripting(int runStartScripts);
// Runs every "*.lua" file of the folder in listing order, reporting failures.
int RunScriptFolder(TLuaState* state, const std::string& folder);
// On GlobalLuaState: Require when once is not 0, else DoFile with no results.
int RunScript(const std::string& path, int once);

}  // namespace gh
