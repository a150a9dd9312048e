/*
 * Owns one Lua state carrying the kit's bindings and lets the engine set and read globals, load
 * and run chunks, and report failures. DoString, DoFile and Invoke each check the nesting limit,
 * run a protected call inside a script::HandlerScope and turn a failure into the shared LuaError
 * through HandleError. Require adds a once-per-path guard on top of DoFile.
 */
#include "script/lua_state.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "foundation/engine_globals.h"
#include "foundation/log.h"
#include "foundation/process_exit.h"
#include "platform/clock.h"
#include "platform/filesystem.h"
#include "platform/message_box.h"
#include "platform/text.h"
#include "script/barrier.h"
#include "script/kit.h"
#include "script/lua_convert.h"
#include "script/script_files.h"

namespace gh {

Ref<TLuaState> GlobalLuaState;
// The last error, shared by all states: Require keeps one that is already held, and
// RunScriptFolder clears it after reporting.
Ref<TLuaError> LuaError;
int LuaGCInterval = 5000;

namespace {

// Prints each line separately: "a\nb\n" gives "a", "b" and a final empty line.
void PrintLines(const std::string& text) {
  size_t start = 0;
  for (;;) {
    size_t nl = text.find('\n', start);
    Print(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
}

}  // namespace

TLuaState::TLuaState() : executedfiles(New<TMap>()), runscripts(New<TMap>()) {
  L = luaL_newstate();
  if (!L) RuntimeError("Failed to create a Lua state.");
  luaL_openlibs(L);
  InitLuGI(L);
  lastcollectgarbagetime = Millisecs();
}

TLuaState::~TLuaState() {
  if (L) lua_close(L);
}

// Drops everything through the first "::": "abstract::start.lua" gives "start.lua", and a name
// without one is kept whole.
std::string TLuaState::StripProtocol(const std::string& path) {
  size_t p = path.find("::");
  return p == std::string::npos ? path : path.substr(p + 2);
}

std::string TLuaState::ExtractProtocol(const std::string& path) {
  size_t p = path.find("::");
  return p == std::string::npos ? std::string() : ToLower(path.substr(0, p));
}

// Example: "Game::ai/Unit.Lua" keeps protocol "game", cuts the extension after the last slash to
// "ai/Unit", then tries "game::ai/unit.lua" and "game::ai/unit.luac" through
// script::ResolveScriptPath; the first non-empty result wins, else the result is empty.
std::string TLuaState::DeterminePath(const std::string& name) {
  std::string protocol = ExtractProtocol(name);
  std::string rest = StripProtocol(name);
  size_t slash = rest.rfind('/');
  size_t dot = rest.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) rest.resize(dot);
  for (const char* ext : {".lua", ".luac"}) {
    std::string candidate = ToLower(ReplaceAll(rest + ext, "\\", "/"));
    if (!protocol.empty()) candidate.insert(0, protocol + "::");
    std::string resolved = script::ResolveScriptPath(candidate);
    if (!resolved.empty()) return resolved;
  }
  return {};
}

// Runs each resolved path at most once: a path already recorded returns 1 at once, whether its
// earlier run succeeded or not.
int TLuaState::Require(const std::string& name) {
  std::string path = DeterminePath(name);
  // An unresolved name sets and notifies a "cannot open" error only when no error is already held.
  if (path.empty()) {
    if (!LuaError) {
      LuaError = New<TLuaError>();
      LuaError->fulltext = LuaError->text = "cannot open " + name;
      Notify("can't open " + name, 0);
    }
    return 0;
  }
  // A script may have replaced the map through the field.
  if (!executedfiles) executedfiles = New<TMap>();
  if (executedfiles->Contains(path)) return 1;
  executedfiles->InsertText(path, path);  // before running: a failing file is not tried again
  return DoFile(path, 0);
}

int TLuaState::CollectGarbage() {
  lua_gc(L, LUA_GCCOLLECT, 0);
  return 0;
}

int TLuaState::Pop(int n) {
  if (n > 0) lua_pop(L, std::min(n, lua_gettop(L)));
  return 0;
}

int TLuaState::StackSize() { return lua_gettop(L); }

// Only shrinks: a larger n leaves the stack as it is, and a negative one clears it.
int TLuaState::SetStackSize(int n) {
  if (n < 0) n = 0;
  if (lua_gettop(L) > n) lua_settop(L, n);
  return 0;
}

int TLuaState::ClearStack() { return SetStackSize(0); }

int TLuaState::SetFunction(const std::string& name) { return SetFunction(name.c_str()); }

// Pushes the global and returns 1 only when it is a function; otherwise the stack is unchanged and
// 0 is returned. Invoke expects the arguments to be pushed after it.
int TLuaState::SetFunction(const char* name) {
  if (!lua_checkstack(L, 1)) {
    RecordError("stack overflow", true);
    return 0;
  }
  lua_getfield(L, LUA_GLOBALSINDEX, name);
  if (lua_isfunction(L, -1)) return 1;
  lua_pop(L, 1);
  return 0;
}

// Each setter restores the entry height, so nothing is left on the stack whether or not room was
// found.
int TLuaState::SetInt(const std::string& name, int value) {
  int top = StackSize();
  if (lua_checkstack(L, 4)) {
    PushInt(value);
    lua_setfield(L, LUA_GLOBALSINDEX, name.c_str());
  }
  SetStackSize(top);
  return 0;
}

int TLuaState::SetFloat(const std::string& name, float value) {
  int top = StackSize();
  if (lua_checkstack(L, 4)) {
    PushFloat(value);
    lua_setfield(L, LUA_GLOBALSINDEX, name.c_str());
  }
  SetStackSize(top);
  return 0;
}

int TLuaState::SetString(const std::string& name, const std::string& value) {
  int top = StackSize();
  if (lua_checkstack(L, 4)) {
    PushString(value);
    lua_setfield(L, LUA_GLOBALSINDEX, name.c_str());
  }
  SetStackSize(top);
  return 0;
}

int TLuaState::SetObject(const std::string& name, Object* value) {
  int top = StackSize();
  if (lua_checkstack(L, 4)) {
    PushObject(value);
    lua_setfield(L, LUA_GLOBALSINDEX, name.c_str());
  }
  SetStackSize(top);
  return 0;
}

// The Pop readers leave a value of the wrong type in place, so SetStackSize(top) is what removes
// it; a missing global reads as nil and gives 0.
int TLuaState::GetInt(const std::string& name) {
  int top = StackSize();
  if (!lua_checkstack(L, 1)) return 0;
  lua_getfield(L, LUA_GLOBALSINDEX, name.c_str());
  int v = PopInt();
  SetStackSize(top);
  return v;
}

float TLuaState::GetFloat(const std::string& name) {
  int top = StackSize();
  if (!lua_checkstack(L, 1)) return 0;
  lua_getfield(L, LUA_GLOBALSINDEX, name.c_str());
  float v = PopFloat();
  SetStackSize(top);
  return v;
}

std::string TLuaState::GetString(const std::string& name) {
  int top = StackSize();
  if (!lua_checkstack(L, 1)) return {};
  lua_getfield(L, LUA_GLOBALSINDEX, name.c_str());
  std::string v = PopString();
  SetStackSize(top);
  return v;
}

Ref<Object> TLuaState::GetObject(const std::string& name) {
  int top = StackSize();
  if (!lua_checkstack(L, 1)) return nullptr;
  lua_getfield(L, LUA_GLOBALSINDEX, name.c_str());
  Ref<Object> v = PopObject();
  SetStackSize(top);
  return v;
}

// Without room for one slot, each Push records and prints "stack overflow" and pushes nothing.
int TLuaState::PushInt(int value) {
  if (!lua_checkstack(L, 1)) {
    RecordError("stack overflow", true);
    return 0;
  }
  lua_pushinteger(L, value);
  return 0;
}

int TLuaState::PushFloat(double value) {
  if (!lua_checkstack(L, 1)) {
    RecordError("stack overflow", true);
    return 0;
  }
  lua_pushnumber(L, value);
  return 0;
}

int TLuaState::PushString(const std::string& value) {
  if (!lua_checkstack(L, 1)) {
    RecordError("stack overflow", true);
    return 0;
  }
  lua_pushstring(L, value.c_str());
  return 0;
}

int TLuaState::PushObject(Object* value) {
  if (!lua_checkstack(L, 4)) {
    RecordError("stack overflow", true);
    return 0;
  }
  lua_pushquorobject(L, value);
  return 0;
}

// Pops only a number or numeric string, rounded by script::LuaToInt (2.5 gives 2); any other value
// returns 0 and stays on the stack.
int TLuaState::PopInt() {
  if (lua_gettop(L) == 0 || !lua_isnumber(L, -1)) return 0;
  int v = script::LuaToInt(L, -1);
  lua_pop(L, 1);
  return v;
}

float TLuaState::PopFloat() {
  if (lua_gettop(L) == 0 || !lua_isnumber(L, -1)) return 0;
  auto v = static_cast<float>(lua_tonumber(L, -1));
  lua_pop(L, 1);
  return v;
}

// Keeps embedded zero bytes and pops a number as its Lua text; any other type returns empty and is
// not popped.
std::string TLuaState::PopString() {
  if (lua_gettop(L) == 0) return {};
  int t = lua_type(L, -1);
  if (t != LUA_TSTRING && t != LUA_TNUMBER) return {};
  size_t len;
  const char* s = lua_tolstring(L, -1, &len);
  std::string v(s, len);
  lua_pop(L, 1);
  return v;
}

// The reference is taken before the pop; a value that is no kit object is neither read nor popped.
Ref<Object> TLuaState::PopObject() {
  if (lua_gettop(L) == 0) return nullptr;
  Object* o = ObjectAt(L, -1);
  if (!o) return nullptr;
  Ref<Object> v(o);
  lua_pop(L, 1);
  return v;
}

void TLuaState::RecordError(const std::string& message, bool print) {
  LuaError = New<TLuaError>();
  LuaError->fulltext = LuaError->text = message;
  if (print) Print("Lua error: " + message);
}

// Reads the string or number on top (an error value of another type gives an empty message),
// parses and prints it, and leaves it on the stack; 0 is returned for callers to pass on.
int TLuaState::HandleError() {
  std::string message;
  if (lua_gettop(L) > 0 && (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER)) {
    size_t len;
    const char* s = lua_tolstring(L, -1, &len);
    message.assign(s, len);
  }
  LuaError = TLuaError::Create(message);
  Print("Lua error: " + LuaError->fulltext);
  return 0;
}

// True, with an error recorded and printed, once script::HandlerDepth reaches kMaxScriptNesting.
bool TLuaState::NestedTooDeeply() {
  if (script::HandlerDepth() < kMaxScriptNesting) return false;
  RecordError("script calls nested too deeply (" + std::to_string(kMaxScriptNesting) + " levels)", true);
  return true;
}

// The text counts only up to its first zero byte; on success every result stays on the stack.
int TLuaState::DoString(const std::string& text) {
  if (NestedTooDeeply()) return 0;
  if (luaL_loadstring(L, text.c_str()) != 0) return HandleError();
  int status;
  {
    script::HandlerScope handler(this);
    status = lua_pcall(L, 0, LUA_MULTRET, 0);
  }
  return status == 0 ? 1 : HandleError();
}

// On success the chunk stays on the stack for DoFile; -1 and -2 from script::LoadScriptFile become
// cannot-open and cannot-read errors, and any other non-zero status is a Lua load error read by
// HandleError.
int TLuaState::LoadFile(const std::string& path, int) {
  if (!lua_checkstack(L, 1)) {
    RecordError("stack overflow", true);
    return 0;
  }
  std::string damage;
  const int status = script::LoadScriptFile(L, path, &damage);
  if (status == -1) {
    RecordError("cannot open " + path, true);
    return 0;
  }
  if (status == -2) {
    RecordError("cannot read " + path + ": " + damage, true);
    return 0;
  }
  if (status != 0) return HandleError();
  return 1;
}

int TLuaState::DoFile(const std::string& path, int results) {
  if (NestedTooDeeply()) return 0;
  if (results < 0) results = LUA_MULTRET;
  if (!LoadFile(path, 0)) return 0;
  if (results > 0 && !lua_checkstack(L, results)) {
    // Takes the loaded chunk off again when the results cannot fit.
    lua_pop(L, 1);
    RecordError("stack overflow", true);
    return 0;
  }
  int status;
  {
    script::HandlerScope handler(this);
    status = lua_pcall(L, 0, results, 0);
  }
  return status == 0 ? 1 : HandleError();
}

// The function sits below the args arguments: with three values on the stack, args 2 is accepted
// (function at slot 1) and args 3 is refused.
int TLuaState::Invoke(int args, int results) {
  // The function must stand below the arguments, and room for the results must exist.
  if (args < 0 || args >= lua_gettop(L) || results < LUA_MULTRET || (results > 0 && !lua_checkstack(L, results))) {
    RecordError("Invoke: no function below the arguments", true);
    return 0;
  }
  if (NestedTooDeeply()) return 0;
  int status;
  {
    script::HandlerScope handler(this);
    status = lua_pcall(L, args, results, 0);
  }
  if (status != 0) return HandleError();
  if (autogc && LuaGCInterval > 0) {
    int now = Millisecs();
    if (now - lastcollectgarbagetime > LuaGCInterval) lastcollectgarbagetime = now;
  }
  return 1;
}

// Calls debug.traceback, protected, on the running thread or else the main state; if debug or
// traceback is missing or the call fails, the default text is printed.
void TLuaState::HandleException(lua_State* running, const std::string& message) {
  lua_State* T = running ? running : L;
  std::string trace = "No Lua debugger found.";
  if (T && lua_checkstack(T, 3)) {
    lua_getfield(T, LUA_GLOBALSINDEX, "debug");
    if (lua_istable(T, -1)) {
      lua_getfield(T, -1, "traceback");
      if (lua_isfunction(T, -1) && lua_pcall(T, 0, 1, 0) == 0 && lua_type(T, -1) == LUA_TSTRING) {
        trace = lua_tostring(T, -1);
      }
    }
  }
  // The traceback alone does not say what went wrong.
  if (!message.empty()) PrintLines(message);
  PrintLines(trace);
  // A script call that ends in the engine's runtime error is a failure: exit code 1.
  EndProgram(1);
}

// Calls a global with no arguments and restores the stack height; returns 0 when the global is no
// function or the call fails.
int TLuaState::CallGlobal(const std::string& name) {
  int top = StackSize();
  int ok = 0;
  if (SetFunction(name)) ok = Invoke(0, 0);
  SetStackSize(top);
  return ok;
}

void TLuaState::SetGlobalFunction(const std::string& name, lua_CFunction fn) {
  lua_checkstack(L, 2);
  script::PushGuardedFunction(L, fn);
  lua_setfield(L, LUA_GLOBALSINDEX, name.c_str());
}

int InitScripting(int runStartScripts) {
  GlobalLuaState = New<TLuaState>();
  if (runStartScripts) {
    RunScriptFolder(GlobalLuaState.get(), AppDir() + "/Scripts/start");
  }
  return 0;
}

// Runs the folder's .lua files, extension matched in any case, in listing order; each failure is
// notified and printed, then LuaError is cleared so the next file's error stands alone, and the
// walk goes on.
int RunScriptFolder(TLuaState* state, const std::string& folder) {
  std::vector<std::string> names;
  ListDirectory(folder, names);  // sorted; an unreadable folder gives nothing
  for (const std::string& name : names) {
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || ToLower(name.substr(dot + 1)) != "lua") continue;
    const std::string path = std::string(folder).append("/").append(name);
    Print("Invoking script \"" + path + "\"...");
    if (!state->DoFile(path, 0) && LuaError) {
      Notify(LuaError->text, 1);
      Print(LuaError->fulltext);
      LuaError = nullptr;
    }
  }
  return 0;
}

// With once set, the name is resolved and run through Require; otherwise DoFile takes the path as
// given. Returns 0 without a global state.
int RunScript(const std::string& path, int once) {
  if (!GlobalLuaState) return 0;
  return once ? GlobalLuaState->Require(path) : GlobalLuaState->DoFile(path, 0);
}

}  // namespace gh
