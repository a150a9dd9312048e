#include "script/script_answers.h"

#include <vector>

#include "foundation/engine_globals.h"
#include "script/lua_state.h"
#include "script/lua_stream.h"

namespace gh {

namespace {

// A stream argument goes to the script as a TLuaStream (a scene's user-data bytes for
// "Load"); `streams` keeps the wrappers alive for the call.
void PushValue(TLuaState* s, const ScriptValue& v, std::vector<Ref<TLuaStream>>& streams) {
  lua_State* L = s->L;
  switch (v.kind) {
    case ScriptValue::Kind::kObject: s->PushObject(v.object); break;
    case ScriptValue::Kind::kStream:
      if (v.object) {
        streams.push_back(New<TLuaStream>(static_cast<TStream*>(v.object)));
        s->PushObject(streams.back().get());
      } else {
        lua_pushnil(L);
      }
      break;
    case ScriptValue::Kind::kString: lua_pushlstring(L, v.text.data(), v.text.size()); break;
    case ScriptValue::Kind::kInteger:
    case ScriptValue::Kind::kNumber: lua_pushnumber(L, v.number); break;
    default: lua_pushnil(L); break;
  }
}

ScriptValue ReadValue(TLuaState* s, int index) {
  lua_State* L = s->L;
  ScriptValue v;
  switch (lua_type(L, index)) {
    case LUA_TNUMBER:
      v.kind = ScriptValue::Kind::kNumber;
      v.number = lua_tonumber(L, index);
      break;
    case LUA_TSTRING:
      v.kind = ScriptValue::Kind::kString;
      v.number = lua_tonumber(L, index);  // 0 for a string that is no number
      break;
    case LUA_TUSERDATA: v.kind = ScriptValue::Kind::kObject; break;
    default: return v;
  }
  if (v.kind != ScriptValue::Kind::kObject) {
    size_t n = 0;
    const char* text = lua_tolstring(L, index, &n);  // a number becomes its text in place
    if (text) v.text.assign(text, n);
  }
  return v;
}

// Pushes the function and, for a table's function, the table after it as self (`self`
// is then 1); false when the table or the function is missing (the caller restores the
// stack).
bool PushFunction(TLuaState* s, const ScriptFunction& f, int& self) {
  lua_State* L = s->L;
  self = 0;
  if (!lua_checkstack(L, 4)) return false;
  if (f.table == ScriptFunction::Table::kGlobals) {
    lua_getfield(L, LUA_GLOBALSINDEX, f.name);
    return lua_isfunction(L, -1);
  }
  lua_getfield(L, LUA_GLOBALSINDEX, f.table == ScriptFunction::Table::kObject ? "objecttable" : "classtable");
  if (!lua_istable(L, -1)) return false;
  s->PushObject(f.key);
  lua_gettable(L, -2);
  if (!lua_istable(L, -1)) return false;
  lua_remove(L, -2);
  lua_getfield(L, -1, f.name);
  if (!lua_isfunction(L, -1)) return false;
  lua_pushvalue(L, -2);  // the table as self
  lua_remove(L, -3);
  self = 1;
  return true;
}

}  // namespace

void ScriptAnswers::Start() {
  if (!GlobalLuaState) InitScripting(0);
}

void ScriptAnswers::RunFolder(const std::string& folder) {
  if (GlobalLuaState) RunScriptFolder(GlobalLuaState.get(), folder);
}

bool ScriptAnswers::LoadChunkAsGlobal(const std::string& file, const std::string& name) {
  TLuaState* s = GlobalLuaState.get();
  if (!s) return false;
  Ref<TLuaState> keep(s);
  const int top = s->StackSize();
  lua_pushlstring(s->L, name.data(), name.size());
  const int ok = s->LoadFile(file, 0);
  if (ok) lua_settable(s->L, LUA_GLOBALSINDEX);
  s->SetStackSize(top);
  return ok == 1;
}

ScriptState ScriptAnswers::State() {
  if (!GlobalLuaState) return ScriptState::kNone;
  return GlobalLuaState->corrupt != 0 ? ScriptState::kCorrupt : ScriptState::kReady;
}

bool ScriptAnswers::Call(const ScriptFunction& function, std::span<const ScriptValue> args, ScriptValue* result) {
  TLuaState* s = GlobalLuaState.get();
  if (!s) return false;
  Ref<TLuaState> keep(s);  // the script may end the state
  const int top = s->StackSize();
  std::vector<Ref<TLuaStream>> streams;
  int self = 0;
  bool ok = PushFunction(s, function, self) && lua_checkstack(s->L, int(args.size()) + 1);
  if (ok) {
    for (const ScriptValue& v : args) PushValue(s, v, streams);
    ok = s->Invoke(self + int(args.size()), result ? 1 : 0) == 1;
    if (ok && result) *result = ReadValue(s, -1);
  }
  s->SetStackSize(top);
  return ok;
}

}  // namespace gh
