/*
 * Answers the engine's script hooks from the global Lua state. Apart from StartScripting, each
 * hook does nothing or returns 0 or false when no state exists. Those that push values save the
 * stack height first and restore it at the end, so the stack is left as found whether or not a
 * call ran. Object scripts are tables found as objecttable[object] or classtable[key], and their
 * functions run with that table as self.
 */
#include "script/hook_calls.h"

#include "foundation/engine_globals.h"
#include "foundation/script_hooks.h"
#include "script/lua_state.h"
#include "script/lua_stream.h"

namespace gh {

namespace {

void StartScripting() {
  // Starts scripting only once: a second start keeps the existing state.
  if (!GlobalLuaState) InitScripting(0);
}

void RunFolder(const std::string& folder) {
  if (GlobalLuaState) RunScriptFolder(GlobalLuaState.get(), folder);
}

void CallGlobal(const char* name, Object* argument) {
  TLuaState* s = GlobalLuaState.get();
  if (!s) return;
  // Saved so that whatever SetFunction and Invoke leave behind is discarded, found or not.
  const int top = s->StackSize();
  if (s->SetFunction(name)) {
    s->PushObject(argument);
    s->Invoke(1, 0);
  }
  s->SetStackSize(top);
}

void PushValue(TLuaState* s, const ScriptValue& v) {
  lua_State* L = s->L;
  switch (v.kind) {
    case ScriptValue::Kind::kObject: s->PushObject(v.object); break;
    case ScriptValue::Kind::kString: lua_pushlstring(L, v.text.data(), v.text.size()); break;
    case ScriptValue::Kind::kInteger:
    // Both numeric kinds push the number field as a Lua number.
    case ScriptValue::Kind::kNumber: lua_pushnumber(L, v.number); break;
    // Any other kind still pushes one value, nil, so the argument count holds.
    default: lua_pushnil(L); break;
  }
}

ScriptValue ReadValue(TLuaState* s, int index) {
  lua_State* L = s->L;
  ScriptValue v;
  switch (lua_type(L, index)) {
    case LUA_TNUMBER:
      v.kind = ScriptValue::Kind::kNumber;
      // Numbers also get their text below; for example 2.5 gives number 2.5 and text "2.5".
      v.number = lua_tonumber(L, index);
      break;
    case LUA_TSTRING:
      v.kind = ScriptValue::Kind::kString;
      // Strings keep both forms; for example "12" gives number 12 and text "12".
      v.number = lua_tonumber(L, index);  // 0 for a string that is no number
      break;
    case LUA_TUSERDATA: v.kind = ScriptValue::Kind::kObject; break;
    // Nil, booleans, tables and functions return v untouched.
    default: return v;
  }
  if (v.kind != ScriptValue::Kind::kObject) {
    size_t n = 0;
    // The in-place change is discarded when the caller restores the stack height.
    const char* text = lua_tolstring(L, index, &n);  // a number becomes its text in place
    if (text) v.text.assign(text, n);
  }
  return v;
}

// Pushes table[key] for the global table `name` and the object key; true with the value
// (a table) on top, else the stack is as before plus whatever was pushed (the caller
// restores it).
bool PushTableEntry(TLuaState* s, const char* name, Object* key) {
  lua_State* L = s->L;
  lua_getglobal(L, name);
  if (!lua_istable(L, -1)) return false;
  s->PushObject(key);
  lua_gettable(L, -2);
  if (!lua_istable(L, -1)) return false;
  // Drops the global table so that only the object's own table stays on top.
  lua_remove(L, -2);
  return true;
}

// With the table on top: calls table.function(table, args...), then reads one result
// when asked. 1 when it ran.
int CallTableFunction(TLuaState* s, const char* function, const ScriptValue* args, int count, ScriptValue* result) {
  lua_State* L = s->L;
  lua_getfield(L, -1, function);
  if (!lua_isfunction(L, -1)) return 0;
  // Copies the table above the function as self, then removes the original below: the stack ends
  // function, self.
  lua_pushvalue(L, -2);
  lua_remove(L, -3);
  // Room for the arguments plus one spare; too little stack counts as not run.
  if (!lua_checkstack(L, count + 1)) return 0;
  for (int i = 0; i < count; ++i) PushValue(s, args[i]);
  // Self counts as one of the count + 1 arguments; only an answer of 1 is success.
  if (s->Invoke(count + 1, result ? 1 : 0) != 1) return 0;
  if (result) *result = ReadValue(s, -1);
  return 1;
}

int CallObjectFunction(Object* object, const char* function, const ScriptValue* args, int count,
                       ScriptValue* result) {
  TLuaState* s = GlobalLuaState.get();
  if (!s) return 0;
  // Holding a reference keeps the state alive for the whole call, even if the global pointer is
  // reset meanwhile.
  Ref<TLuaState> keep(s);
  const int top = s->StackSize();
  // When objecttable[object] is not a table nothing is called and 0 is returned.
  const int ok = PushTableEntry(s, "objecttable", object) ? CallTableFunction(s, function, args, count, result) : 0;
  s->SetStackSize(top);
  return ok;
}

int CallObjectScript(Object* object, const char* function) {
  return CallObjectFunction(object, function, nullptr, 0, nullptr);
}

// The stream goes to the script as a TLuaStream (a scene's user-data bytes for "Load").
int CallObjectScriptWithStream(Object* object, const char* function, TStream* stream) {
  Ref<TLuaStream> wrapped = stream ? New<TLuaStream>(stream) : nullptr;
  const ScriptValue argument = ScriptValue::Of(wrapped.get());
  // A null stream sends no argument at all, so count becomes 0.
  return CallObjectFunction(object, function, &argument, wrapped ? 1 : 0, nullptr);
}

int CallClassFunction(Object* key, const char* function, const ScriptValue* args, int count) {
  TLuaState* s = GlobalLuaState.get();
  if (!s) return 0;
  Ref<TLuaState> keep(s);
  const int top = s->StackSize();
  // Looked up in classtable by the key object; no result is read.
  const int ok = PushTableEntry(s, "classtable", key) ? CallTableFunction(s, function, args, count, nullptr) : 0;
  s->SetStackSize(top);
  return ok;
}

int LoadChunkAsGlobal(const std::string& file, const std::string& name) {
  TLuaState* s = GlobalLuaState.get();
  if (!s) return 0;
  Ref<TLuaState> keep(s);
  const int top = s->StackSize();
  // The name sits below the chunk LoadFile leaves, so lua_settable stores _G[name] = chunk.
  lua_pushlstring(s->L, name.data(), name.size());
  const int ok = s->LoadFile(file, 0);
  if (ok) lua_settable(s->L, LUA_GLOBALSINDEX);
  s->SetStackSize(top);
  return ok;
}

int InvokeGlobal(const std::string& name, Object* argument) {
  TLuaState* s = GlobalLuaState.get();
  if (!s) return 0;
  Ref<TLuaState> keep(s);
  const int top = s->StackSize();
  int ok = 0;
  lua_getglobal(s->L, name.c_str());
  // A global that is not a function leaves ok at 0.
  if (lua_isfunction(s->L, -1)) {
    s->PushObject(argument);
    ok = s->Invoke(1, 0) == 1 ? 1 : 0;
  }
  s->SetStackSize(top);
  return ok;
}

bool StateExists() { return static_cast<bool>(GlobalLuaState); }
// False when no state exists, otherwise its corrupt flag tested against 0.
bool StateCorrupt() { return GlobalLuaState && GlobalLuaState->corrupt != 0; }

}  // namespace

void InstallScriptHooks() {
  // Each hook is assigned outright, so a second call rewrites the same functions.
  ScriptHooks& hooks = EngineScriptHooks();
  hooks.startScripting = StartScripting;
  hooks.runFolder = RunFolder;
  hooks.callGlobal = CallGlobal;
  hooks.callObjectScript = CallObjectScript;
  hooks.callObjectScriptWithStream = CallObjectScriptWithStream;
  hooks.callObjectFunction = CallObjectFunction;
  hooks.callClassFunction = CallClassFunction;
  hooks.loadChunkAsGlobal = LoadChunkAsGlobal;
  hooks.invokeGlobal = InvokeGlobal;
  hooks.stateExists = StateExists;
  hooks.stateCorrupt = StateCorrupt;
}

}  // namespace gh
