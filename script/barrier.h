#pragma once
// The one barrier between Lua and C++ exceptions. Every function Lua can call runs its
// body inside Guarded: the engine's runtime error (EngineError, ScriptError among them)
// becomes a Lua error that pcall catches, the operation having given back what it held
// as its stack unwound. Memory running out inside the engine is the same Lua error as
// Lua's own, "not enough memory". A ProgramEndError (RunTimeError, AppLog's error level) and any
// exception that is not the engine's end the program (with a Lua traceback when a
// script call of DoString, DoFile or Invoke is running, else with the message on
// standard error). No C++ exception ever unwinds through Lua frames.
//
// Lua errors raised inside the body (luaL_error) pass through the barrier untouched:
// LuaJIT unwinds them as foreign exceptions, which only catch(...) would see. So never
// write catch(...) around code that calls Lua, and never mark such code noexcept.
#include <exception>
#include <new>

#include "platform/engine_error.h"
#include "script/lua.h"

namespace gh {

class TLuaState;

namespace script {

// DoString, DoFile and Invoke hold a handler while their protected call runs.
class HandlerScope {
public:
  explicit HandlerScope(TLuaState* state);
  ~HandlerScope();
  HandlerScope(const HandlerScope&) = delete;
  HandlerScope& operator=(const HandlerScope&) = delete;
};
int HandlerDepth();

// The engine's runtime error reached a Lua-callable function: never returns.
[[noreturn]] void FatalScriptException(lua_State* L, const char* message);
// Raises the text as a Lua error at the calling script's position.
[[noreturn]] int RaiseScriptError(lua_State* L);

// Raises Lua's own out-of-memory error.
[[noreturn]] int RaiseOutOfMemory(lua_State* L);

template <lua_CFunction F>
int Guarded(lua_State* L) {
  bool outOfMemory = false;
  try {
    return F(L);
  } catch (const ProgramEndError& e) {
    FatalScriptException(L, e.what());
  } catch (const EngineError& e) {
    lua_pushstring(L, e.what());
  } catch (const std::bad_alloc&) {
    // Raised once the handler has ended, the memory the call held given back.
    outOfMemory = true;
  } catch (const std::exception& e) {
    FatalScriptException(L, e.what());
  }
  // Outside the handler: raising from inside a catch block would nest exceptions.
  if (outOfMemory) return RaiseOutOfMemory(L);
  return RaiseScriptError(L);
}

// A closure that guards a plain lua_CFunction given at run time (its one upvalue).
int GuardedUpvalue(lua_State* L);
void PushGuardedFunction(lua_State* L, lua_CFunction fn);

}  // namespace script
}  // namespace gh
