// The cost of the generated wrappers: a script calling an engine command with 0, 3 and
// 14 arguments (and a method on an object), against a bare lua_CFunction doing the
// same work with the plain Lua API. Each benchmark iteration runs 1000 calls from Lua.
#include <benchmark/benchmark.h>

#include "script/glue.h"
#include "script/lua_state.h"
#include "script/wrap.h"

namespace gh {
namespace {

using namespace gh::script;

volatile double sink;

int Work0() { return 1; }
int Work3(int a, float b, int c) { return a + static_cast<int>(b) + c; }
float Work14(float a, float b, float c, float d, float e, float f, float g, float h, float i, float j,
             int k, int l, int m, int n) {
  return a + b + c + d + e + f + g + h + i + j + static_cast<float>(k + l + m + n);
}

class Probe : public Object {
  GH_OBJECT(Probe, Object)
public:
  float Scale(float s) { return x * s; }
  float x = 2;
};

// Wrappers as script/generate.py writes them.
int Gen0Body(lua_State* L) {
  const int count = ReadCount(L, 0, false);
  (void)count;
  return CallAndPush<Result::Int>(L, [&] { return Work0(); });
}
int Gen3Body(lua_State* L) {
  const int count = ReadCount(L, 3, false);
  const int p1 = ArgInt(L, 1, 1 <= count);
  const float p2 = ArgFloat(L, 2, 2 <= count);
  const int p3 = ArgInt(L, 3, 3 <= count);
  return CallAndPush<Result::Int>(L, [&] { return Work3(p1, p2, p3); });
}
int Gen14Body(lua_State* L) {
  const int count = ReadCount(L, 14, false);
  const float p1 = ArgFloat(L, 1, 1 <= count), p2 = ArgFloat(L, 2, 2 <= count), p3 = ArgFloat(L, 3, 3 <= count),
              p4 = ArgFloat(L, 4, 4 <= count), p5 = ArgFloat(L, 5, 5 <= count), p6 = ArgFloat(L, 6, 6 <= count),
              p7 = ArgFloat(L, 7, 7 <= count), p8 = ArgFloat(L, 8, 8 <= count), p9 = ArgFloat(L, 9, 9 <= count),
              p10 = ArgFloat(L, 10, 10 <= count);
  const int p11 = ArgInt(L, 11, 11 <= count), p12 = ArgInt(L, 12, 12 <= count), p13 = ArgInt(L, 13, 13 <= count),
            p14 = ArgInt(L, 14, 14 <= count);
  return CallAndPush<Result::Float>(
      L, [&] { return Work14(p1, p2, p3, p4, p5, p6, p7, p8, p9, p10, p11, p12, p13, p14); });
}
int GenScaleBody(lua_State* L) {
  Probe* const self = ArgSelf<Probe>(L, "Probe:Scale");
  const int count = ReadCount(L, 1, true);
  const float p1 = ArgFloat(L, 2, 1 <= count);
  return CallAndPush<Result::Float>(L, [&] { return self->Scale(p1); });
}

// The same work with the bare API.
int Bare0(lua_State* L) {
  lua_pushinteger(L, Work0());
  return 1;
}
int Bare3(lua_State* L) {
  lua_pushinteger(L, Work3(static_cast<int>(lua_tonumber(L, 1)), static_cast<float>(lua_tonumber(L, 2)),
                           static_cast<int>(lua_tonumber(L, 3))));
  return 1;
}
int Bare14(lua_State* L) {
  float f[10];
  for (int i = 0; i < 10; ++i) f[i] = static_cast<float>(lua_tonumber(L, i + 1));
  int n[4];
  for (int i = 0; i < 4; ++i) n[i] = static_cast<int>(lua_tonumber(L, i + 11));
  lua_pushnumber(L, Work14(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9], n[0], n[1], n[2], n[3]));
  return 1;
}
// A bare method: the object as plain userdata holding the pointer, no class checks.
int BareScale(lua_State* L) {
  auto* p = *static_cast<Probe**>(lua_touserdata(L, 1));
  lua_pushnumber(L, p->Scale(static_cast<float>(lua_tonumber(L, 2))));
  return 1;
}

// A minimal hand-written method binding: the userdata's __index finds the function in a
// method table.
int BareIndex(lua_State* L) {
  lua_pushvalue(L, 2);
  lua_rawget(L, lua_upvalueindex(1));
  return 1;
}

struct Fixture {
  Fixture() {
    lugi_register_method(&Guarded<Gen0Body>, "Gen0", nullptr);
    lugi_register_method(&Guarded<Gen3Body>, "Gen3", nullptr);
    lugi_register_method(&Guarded<Gen14Body>, "Gen14", nullptr);
    lugi_register_method(&Guarded<GenScaleBody>, "Scale", Probe::StaticClass());
    RegisterEngineGlue();
    RegisterAppGlue();
    state = New<TLuaState>();
    lua_State* L = state->L;
    lua_register(L, "Bare0", Bare0);
    lua_register(L, "Bare3", Bare3);
    lua_register(L, "Bare14", Bare14);
    lua_register(L, "BareScale", BareScale);
    probe = New<Probe>();
    state->SetObject("probe", probe.get());
    *static_cast<Probe**>(lua_newuserdata(L, sizeof(Probe*))) = probe.get();
    lua_setglobal(L, "bareprobe");
    *static_cast<Probe**>(lua_newuserdata(L, sizeof(Probe*))) = probe.get();
    lua_newtable(L);                    // metatable
    lua_newtable(L);                    // methods
    lua_pushcfunction(L, BareScale);
    lua_setfield(L, -2, "Scale");
    lua_pushcclosure(L, BareIndex, 1);
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
    lua_setglobal(L, "bareobject");
  }
  // A Lua function running body 1000 times.
  int Loop(const std::string& body) {
    std::string chunk = "return function() local s = 0 for i = 1, 1000 do s = s + " + body + " end return s end";
    luaL_dostring(state->L, chunk.c_str());
    return luaL_ref(state->L, LUA_REGISTRYINDEX);
  }
  void Run(benchmark::State& st, int ref) {
    lua_State* L = state->L;
    for (auto _ : st) {
      lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
      lua_call(L, 0, 1);
      sink = lua_tonumber(L, -1);
      lua_pop(L, 1);
    }
    st.SetItemsProcessed(st.iterations() * 1000);
  }
  Ref<TLuaState> state;
  Ref<Probe> probe;
};

Fixture& F() {
  static Fixture* f = new Fixture();
  return *f;
}

#define CALL_BENCH(name, body)                         \
  void name(benchmark::State& st) {                    \
    static int ref = F().Loop(body);                   \
    F().Run(st, ref);                                  \
  }                                                    \
  BENCHMARK(name)

CALL_BENCH(BM_Bare0, "Bare0()");
CALL_BENCH(BM_Wrapped0, "Gen0()");
CALL_BENCH(BM_Bare3, "Bare3(i, 2.5, 3)");
CALL_BENCH(BM_Wrapped3, "Gen3(i, 2.5, 3)");
CALL_BENCH(BM_Bare14, "Bare14(1, 2, 3, 4, 5, 6, 7, 8, 9, i, 1, 2, 3, 4)");
CALL_BENCH(BM_Wrapped14, "Gen14(1, 2, 3, 4, 5, 6, 7, 8, 9, i, 1, 2, 3, 4)");
CALL_BENCH(BM_BareMethod, "BareScale(bareprobe, i)");
CALL_BENCH(BM_BareMethodIndex, "bareobject:Scale(i)");
CALL_BENCH(BM_WrappedMethod, "probe:Scale(i)");

}  // namespace
}  // namespace gh

BENCHMARK_MAIN();
