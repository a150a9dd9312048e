#include "script/hook_calls.h"

#include "foundation/engine_globals.h"
#include "foundation/script_hooks.h"
#include "script/lua_state.h"
#include "script/lua_stream.h"

namespace gh {

namespace {

void StartScripting() {
  if (!GlobalLuaState) InitScripting(0);
}

void RunFolder(const std::string& folder) {
  if (GlobalLuaState) RunScriptFolder(GlobalLuaState.get(), folder);
}

void CallGlobal(const char* name, Object* argument) {
  TLuaState* s = GlobalLuaState.get();
  if (!s) return;
  const int top = s->StackSize();
  if (s->SetFunction(name)) {
    s->PushObject(argument);
    s->Invoke(1, 0);
  }
  s->SetStackSize(top);
}

// Calls function of objecttable[object] with the table as self and, when given, the
// stream as a TLuaStream.
int CallObjectFunction(Object* object, const char* function, TStream* stream) {
  TLuaState* s = GlobalLuaState.get();
  if (!s) return 0;
  lua_State* L = s->L;
  const int top = s->StackSize();
  int ok = 0;
  lua_getglobal(L, "objecttable");
  if (lua_istable(L, -1)) {
    s->PushObject(object);
    lua_gettable(L, -2);
    if (lua_istable(L, -1)) {
      lua_remove(L, -2);
      lua_getfield(L, -1, function);
      if (lua_isfunction(L, -1)) {
        lua_pushvalue(L, -2);
        lua_remove(L, -3);
        int arguments = 1;
        if (stream) {
          Ref<TLuaStream> wrapped = New<TLuaStream>(stream);
          s->PushObject(wrapped.get());
          arguments = 2;
        }
        ok = s->Invoke(arguments, 0) == 1 ? 1 : 0;
      }
    }
  }
  s->SetStackSize(top);
  return ok;
}

int CallObjectScript(Object* object, const char* function) { return CallObjectFunction(object, function, nullptr); }

}  // namespace

void InstallScriptHooks() {
  ScriptHooks& hooks = EngineScriptHooks();
  hooks.startScripting = StartScripting;
  hooks.runFolder = RunFolder;
  hooks.callGlobal = CallGlobal;
  hooks.callObjectScript = CallObjectScript;
  hooks.callObjectScriptWithStream = CallObjectFunction;
}

}  // namespace gh
