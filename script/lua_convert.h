#pragma once
// Conversions of Lua values to engine values, shared by the wrappers, field writes
// and the Lua state's Pop operations.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "script/lua.h"

namespace gh::script {

// A number to int as the engine's 32-bit conversion does it: rounded to nearest with
// halves to even, wrapping modulo 2^32 (not lua_tointeger, which truncates here).
inline int NumberToInt(double d) {
  // Adding 1.5 * 2^52 rounds to an integer in the current (nearest-even) mode and leaves
  // it, modulo 2^32, in the low bits: the classic 32-bit conversion, without a libm call.
  if (std::fabs(d) < 2251799813685248.0) {
    double biased = d + 6755399441055744.0;
    uint64_t bits;
    std::memcpy(&bits, &biased, sizeof bits);
    return static_cast<int32_t>(static_cast<uint32_t>(bits));
  }
  if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) return INT32_MIN;
  auto wide = static_cast<int64_t>(std::nearbyint(d));
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(wide)));
}

// The int reading of a Lua value: booleans 1/0, numbers and numeric strings rounded,
// anything else 0.
inline int LuaToInt(lua_State* L, int index) {
  double d = lua_tonumber(L, index);  // 0 for anything that is no number, booleans too
  if (d == 0 && lua_type(L, index) == LUA_TBOOLEAN) return lua_toboolean(L, index);
  return NumberToInt(d);
}

inline float LuaToFloat(lua_State* L, int index) { return static_cast<float>(lua_tonumber(L, index)); }
inline double LuaToDouble(lua_State* L, int index) { return lua_tonumber(L, index); }

// Strings byte for byte at full length; numbers in their Lua text form; else "".
inline std::string LuaToString(lua_State* L, int index) {
  int t = lua_type(L, index);
  if (t != LUA_TSTRING && t != LUA_TNUMBER) return {};
  size_t len;
  const char* s = lua_tolstring(L, index, &len);
  return std::string(s, len);
}

// Pushes text up to its first zero byte, as engine strings reach Lua.
inline void PushEngineString(lua_State* L, const std::string& s) { lua_pushstring(L, s.c_str()); }

}  // namespace gh::script
