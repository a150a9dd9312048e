/*
 * Keeps a stack of Lua states that handle fatal script errors, pushed and popped by HandlerScope
 * in nesting order. It also provides helpers that raise Lua errors and wrap C functions in
 * closures that run through Guarded.
 */
#include "script/barrier.h"

#include <cstdio>
#include <vector>

#include "foundation/process_exit.h"
#include "script/lua_state.h"

namespace gh::script {

namespace {
std::vector<TLuaState*>& handlers() {
  static std::vector<TLuaState*> h;
  return h;
}

// The identity of a Lua state's VM: its registry table.
const void* VmOf(lua_State* L) { return lua_topointer(L, LUA_REGISTRYINDEX); }
}  // namespace

HandlerScope::HandlerScope(TLuaState* state) { handlers().push_back(state); }
HandlerScope::~HandlerScope() { handlers().pop_back(); }
int HandlerDepth() { return static_cast<int>(handlers().size()); }

// The innermost handler sees the error first. The message then goes to stderr and the program ends
// with code 255, whether or not a handler ran.
void FatalScriptException(lua_State* L, const char* message) {
  if (!handlers().empty()) {
    TLuaState* state = handlers().back();
    // Trace the running thread when it belongs to the handler's VM (a coroutine).
    state->HandleException(state->L && VmOf(state->L) == VmOf(L) ? L : state->L, message ? message : "");
  }
  std::fprintf(stderr, "%s\n", message);
  EndProgram(255);
}

int RaiseScriptError(lua_State* L) {
  // Prefixes the message on the stack top with the source position of the calling Lua function,
  // then raises it; lua_error does not return.
  luaL_where(L, 1);
  lua_insert(L, -2);
  lua_concat(L, 2);
  lua_error(L);
  __builtin_unreachable();
}

int RaiseOutOfMemory(lua_State* L) {
  lua_pushliteral(L, "not enough memory");
  lua_error(L);
  __builtin_unreachable();
}

int GuardedUpvalueBody(lua_State* L) {
  auto fn = reinterpret_cast<lua_CFunction>(lua_touserdata(L, lua_upvalueindex(1)));
  return fn(L);
}

int GuardedUpvalue(lua_State* L) { return Guarded<GuardedUpvalueBody>(L); }

void PushGuardedFunction(lua_State* L, lua_CFunction fn) {
  // The C function travels as a light userdata upvalue, so one shared trampoline, GuardedUpvalue,
  // serves every wrapped function.
  lua_pushlightuserdata(L, reinterpret_cast<void*>(fn));
  lua_pushcclosure(L, &GuardedUpvalue, 1);
}

}  // namespace gh::script
