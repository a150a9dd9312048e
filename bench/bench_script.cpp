// The cost of the generated wrappers and the binding kit: a script calling an engine
// command with 0, 3 and 14 numbers, with entities as arguments, making a vector, reading
// a field and calling methods, against a bare lua_CFunction doing the same work with the
// plain Lua API on userdata that hold the same objects (a pointer, no checks; methods
// found as a plain binding finds them: a table of methods as the __index of an object
// without fields, one C __index that answers fields and methods where there are
// fields). Each
// side runs kCalls calls from Lua per round; the two sides alternate within every
// benchmark iteration (and which goes first alternates), and their sums must agree.
// The goal is 1.2 times the bare call.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <utility>
#include <vector>

#include "alternating_rounds.h"
#include "engine/engine_boundaries.h"
#include "math/tvec.h"
#include "platform/object.h"
#include "scene/entity_commands.h"
#include "scene/pivot.h"
#include "scene/world.h"
#include "script/glue.h"
#include "script/lua_state.h"
#include "script/wrap.h"

namespace gh {
namespace {

using namespace gh::script;

using Clock = std::chrono::steady_clock;

// Calls per side and round, a frame's worth: with 10,000 a round of new vectors spans
// much of a collector cycle, and the fastest rounds are those that fall in its pause.
constexpr int kCalls = 1000;
int bareVecMetatable = LUA_NOREF;

int Work0() { return 1; }
int Work3(int a, float b, int c) { return a + static_cast<int>(b) + c; }
float Work14(float a, float b, float c, float d, float e, float f, float g, float h, float i, float j, int k, int l,
             int m, int n) {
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
  return CallAndPush<Result::Int>(L, [&] { return Work0(); });
}
int Gen3Body(lua_State* L) {
  const int p1 = ArgInt(L, 1);
  const float p2 = ArgFloat(L, 2);
  const int p3 = ArgInt(L, 3);
  return CallAndPush<Result::Int>(L, [&] { return Work3(p1, p2, p3); });
}
int Gen14Body(lua_State* L) {
  const float p1 = ArgFloat(L, 1), p2 = ArgFloat(L, 2), p3 = ArgFloat(L, 3), p4 = ArgFloat(L, 4), p5 = ArgFloat(L, 5),
              p6 = ArgFloat(L, 6), p7 = ArgFloat(L, 7), p8 = ArgFloat(L, 8), p9 = ArgFloat(L, 9),
              p10 = ArgFloat(L, 10);
  const int p11 = ArgInt(L, 11), p12 = ArgInt(L, 12), p13 = ArgInt(L, 13), p14 = ArgInt(L, 14);
  return CallAndPush<Result::Float>(L, [&] {
    return Work14(p1, p2, p3, p4, p5, p6, p7, p8, p9, p10, p11, p12, p13, p14);
  });
}
int GenScaleBody(lua_State* L) {
  Probe* const self = ArgSelf<Probe>(L, "Probe:Scale");
  const float p1 = ArgFloat(L, 2);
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

// Engine objects as bare userdata: a pointer, no metatable, no checks.
template <class T>
T* BareObject(lua_State* L, int index) {
  return *static_cast<T**>(lua_touserdata(L, index));
}
int BareGetEntityType(lua_State* L) {
  lua_pushinteger(L, GetEntityType(BareObject<TEntity>(L, 1)));
  return 1;
}
int BareEntityDistance(lua_State* L) {
  lua_pushnumber(L, EntityDistance(BareObject<TEntity>(L, 1), BareObject<TEntity>(L, 2)));
  return 1;
}

// A bare vector class: a userdata holding a counted reference, released by __gc; its
// __index is one C function that finds a name in its upvalue table: a field's offset is
// read, a method is handed back.
int BareVecGc(lua_State* L) {
  BareObject<TVec3>(L, 1)->Release();
  return 0;
}
int BareVecIndex(lua_State* L) {
  lua_pushvalue(L, 2);
  lua_rawget(L, lua_upvalueindex(1));
  if (lua_type(L, -1) == LUA_TNUMBER) {
    const auto offset = static_cast<size_t>(lua_tointeger(L, -1));
    lua_pushnumber(L,
                   *reinterpret_cast<const float*>(reinterpret_cast<const char*>(BareObject<TVec3>(L, 1)) + offset));
  }
  return 1;
}
int BareVecLength(lua_State* L) {
  lua_pushnumber(L, BareObject<TVec3>(L, 1)->Length());
  return 1;
}
int BareVecDot(lua_State* L) {
  lua_pushnumber(L, BareObject<TVec3>(L, 1)->Dot(BareObject<TVec3>(L, 2)));
  return 1;
}
void PushBareVec(lua_State* L, TVec3* v) {
  *static_cast<TVec3**>(lua_newuserdata(L, sizeof(TVec3*))) = v;
  v->Retain();
  lua_rawgeti(L, LUA_REGISTRYINDEX, bareVecMetatable);
  lua_setmetatable(L, -2);
}
int BareVec3(lua_State* L) {
  Ref<TVec3> v = Vec3(static_cast<float>(lua_tonumber(L, 1)), static_cast<float>(lua_tonumber(L, 2)),
                      static_cast<float>(lua_tonumber(L, 3)));
  PushBareVec(L, v.get());
  return 1;
}

// A LuaJIT FFI path for hot commands: a plain C function the compiled trace calls
// directly, given the userdata's block (the FFI passes a full userdata as its payload
// address). It takes only what cannot fail: a kit box of an entity of the right class.
// For anything else it answers NaN and the Lua side falls back to the generated
// wrapper, which raises the usual errors; nothing here can throw, so no exception
// reaches Lua without the barrier.
extern "C" double FastGetEntityType(void* block) {
  auto* box = static_cast<KitBox*>(block);
  if (!box || box->tag != &kKitBoxTag || !box->object || !box->object->IsA(TEntity::StaticClass()))
    return __builtin_nan("");
  return GetEntityType(static_cast<TEntity*>(box->object));
}
extern "C" double FastEntityDistance(void* a, void* b) {
  auto* ba = static_cast<KitBox*>(a);
  auto* bb = static_cast<KitBox*>(b);
  if (!ba || !bb || ba->tag != &kKitBoxTag || bb->tag != &kKitBoxTag || !ba->object || !bb->object ||
      !ba->object->IsA(TEntity::StaticClass()) || !bb->object->IsA(TEntity::StaticClass()))
    return __builtin_nan("");
  return EntityDistance(static_cast<TEntity*>(ba->object), static_cast<TEntity*>(bb->object));
}

// The Lua side: the fast call when the arguments are userdata of the right count (only a
// full userdata reaches the C function as its block; other values would raise the FFI's
// own conversion errors), the wrapper for everything else and for a NaN answer.
const char* const kFfiPaths = R"LUA(
-- (the engine binds its own require in place of Lua's: the module comes from
-- the loader table)
local ffi = package.loaded.ffi or package.preload.ffi("ffi")
local select, type = select, type
local fastType = ffi.cast("double (*)(void *)", FAST_GET_ENTITY_TYPE)
local slowType = GetEntityType
function FfiGetEntityType(...)
  local e = ...
  if select("#", ...) == 1 and type(e) == "userdata" then
    local r = fastType(e)
    if r == r then return r end
  end
  return slowType(...)
end
local fastDistance = ffi.cast("double (*)(void *, void *)", FAST_ENTITY_DISTANCE)
local slowDistance = EntityDistance
function FfiEntityDistance(...)
  local a, b = ...
  if select("#", ...) == 2 and type(a) == "userdata" and type(b) == "userdata" then
    local r = fastDistance(a, b)
    if r == r then return r end
  end
  return slowDistance(...)
end
)LUA";

// A table of C functions by name, pushed.
void PushFunctions(lua_State* L, std::initializer_list<std::pair<const char*, lua_CFunction>> functions) {
  lua_newtable(L);
  for (const auto& [name, function] : functions) {
    lua_pushcfunction(L, function);
    lua_setfield(L, -2, name);
  }
}

struct Fixture {
  Fixture() {
    lugi_register_method(&Guarded<Gen0Body>, "Gen0", nullptr);
    lugi_register_method(&Guarded<Gen3Body>, "Gen3", nullptr);
    lugi_register_method(&Guarded<Gen14Body>, "Gen14", nullptr);
    lugi_register_method(&Guarded<GenScaleBody>, "Scale", Probe::StaticClass());
    RegisterEngineGlue();
    RegisterAppGlue();
    ConnectScriptAnswers();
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
    lua_newtable(L);  // metatable: its __index the table of methods
    PushFunctions(L, {{"Scale", BareScale}});
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
    lua_setglobal(L, "bareobject");

    // Entities and vectors, for the kit and bare.
    world = New<TWorld>();
    Ref<TEntity> e = CreatePivot(nullptr), f = CreatePivot(nullptr);
    f->SetPositionf(3, 4, 0, 1);
    state->SetObject("e", e.get());
    state->SetObject("f", f.get());
    *static_cast<TEntity**>(lua_newuserdata(L, sizeof(TEntity*))) = e.get();
    lua_setglobal(L, "bare_e");
    *static_cast<TEntity**>(lua_newuserdata(L, sizeof(TEntity*))) = f.get();
    lua_setglobal(L, "bare_f");
    entities = {e, f};
    lua_register(L, "BareGetEntityType", BareGetEntityType);
    lua_register(L, "BareEntityDistance", BareEntityDistance);
    lua_register(L, "BareVec3", BareVec3);
    lua_newtable(L);  // the bare vector's metatable
    lua_pushcfunction(L, BareVecGc);
    lua_setfield(L, -2, "__gc");
    PushFunctions(L, {{"Length", BareVecLength}, {"Dot", BareVecDot}});  // and the fields' offsets
    {
      Ref<TVec3> probeVec = New<TVec3>();
      lua_pushinteger(L, static_cast<lua_Integer>(reinterpret_cast<char*>(&probeVec->x) -
                                                  reinterpret_cast<char*>(probeVec.get())));
    }
    lua_setfield(L, -2, "x");
    lua_pushcclosure(L, BareVecIndex, 1);
    lua_setfield(L, -2, "__index");
    bareVecMetatable = luaL_ref(L, LUA_REGISTRYINDEX);
    state->DoString("v = Vec3(1, 2, 3) w = Vec3(4, 5, 6)");
    lua_pushlightuserdata(L, reinterpret_cast<void*>(&FastGetEntityType));
    lua_setglobal(L, "FAST_GET_ENTITY_TYPE");
    lua_pushlightuserdata(L, reinterpret_cast<void*>(&FastEntityDistance));
    lua_setglobal(L, "FAST_ENTITY_DISTANCE");
    if (luaL_dostring(L, kFfiPaths) != 0) {
      std::fprintf(stderr, "the FFI paths did not load: %s\n", lua_tostring(L, -1));
      std::abort();
    }
    CheckFfiPathsBehaveAlike();
    Ref<TVec3> bv = Vec3(1, 2, 3), bw = Vec3(4, 5, 6);
    PushBareVec(L, bv.get());
    lua_setglobal(L, "bare_v");
    PushBareVec(L, bw.get());
    lua_setglobal(L, "bare_w");
  }
  // What scripts see stays: the FFI path and the wrapper give the same results and raise
  // the same errors (nil, a freed entity, no argument, another type, a plain object).
  void CheckFfiPathsBehaveAlike() {
    const char* const check = R"(
      local g = CreatePivot() FreeEntity(g)
      local cases = {{}, {nil}, {e}, {g}, {1}, {"x"}, {v}, {e, e}}
      local function same(fast, slow, ...)
        local a = {pcall(fast, ...)}
        local b = {pcall(slow, ...)}
        if a[1] ~= b[1] or tostring(a[2]) ~= tostring(b[2]) then
          error("the FFI path differs: " .. tostring(a[2]) .. " / " .. tostring(b[2]))
        end
      end
      for _, c in ipairs(cases) do same(FfiGetEntityType, GetEntityType, unpack(c, 1, table.maxn(c))) end
      local pairs2 = {{e, f}, {e, nil}, {nil, f}, {e, g}, {g, e}, {e}, {}, {e, v}, {e, 1}}
      for _, c in ipairs(pairs2) do same(FfiEntityDistance, EntityDistance, unpack(c, 1, 2)) end
    )";
    if (luaL_dostring(state->L, check) != 0) {
      std::fprintf(stderr, "%s\n", lua_tostring(state->L, -1));
      std::abort();
    }
  }
  // A Lua function running body kCalls times and giving the sum of its values.
  int Loop(const std::string& body) {
    std::string chunk = "return function() local s = 0 for i = 1, " + std::to_string(kCalls) + " do s = s + " + body +
                        " end return s end";
    if (luaL_dostring(state->L, chunk.c_str()) != 0) {
      std::fprintf(stderr, "%s\n", lua_tostring(state->L, -1));
      std::abort();
    }
    return luaL_ref(state->L, LUA_REGISTRYINDEX);
  }
  // One run of a loop: its seconds, and its sum in *answer. What the loop let go of
  // (vectors) is freed as a frame's collection would, within the side's time.
  double Run(int ref, double* answer) {
    lua_State* L = state->L;
    const auto t0 = Clock::now();
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    if (lua_pcall(L, 0, 1, 0) != 0) {
      std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
      std::abort();
    }
    *answer = lua_tonumber(L, -1);
    lua_pop(L, 1);
    if (GCPending() > 4096) GCCollect();
    return std::chrono::duration<double>(Clock::now() - t0).count();
  }
  // Each side in a function of its own, so that a profiler (callgrind's
  // --toggle-collect) can tell them apart. (seconds, answer)
  [[gnu::noipa]] std::pair<double, double> RunEngine(int ref) {
    double answer;
    const double seconds = Run(ref, &answer);
    return {seconds, answer};
  }
  [[gnu::noipa]] std::pair<double, double> RunBare(int ref) {
    double answer;
    const double seconds = Run(ref, &answer);
    return {seconds, answer};
  }
  Ref<TLuaState> state;
  Ref<Probe> probe;
  Ref<TWorld> world;
  std::vector<Ref<TEntity>> entities;
};

Fixture& F() {
  static Fixture* f = new Fixture();
  return *f;
}

bool disagreed = false;

// The engine's call and the bare one, kCalls of each per side, in alternating rounds
// (which side goes first alternates). Both loops must give the same sum in every round.
// Counters: per call, the fastest round and the median round of each side, the ratio
// of the fastest rounds and the median of the rounds' ratios.
void BM_Call(benchmark::State& st, const char* engineBody, const char* bareBody) {
  Fixture& f = F();
  const int engine = f.Loop(engineBody), bare = f.Loop(bareBody);
  std::vector<double> engineNs, bareNs, ratios;
  bool agree = true;
  bench::AlternatingRounds(
      st, [&] { return f.RunEngine(engine); }, [&] { return f.RunBare(bare); },
      [&](std::pair<double, double> e, std::pair<double, double> b) {
        agree = agree && e.second == b.second;
        engineNs.push_back(e.first * 1e9 / kCalls);  // ns per call
        bareNs.push_back(b.first * 1e9 / kCalls);
        ratios.push_back(e.first / b.first);
        st.SetIterationTime(e.first);
      });
  luaL_unref(f.state->L, LUA_REGISTRYINDEX, engine);
  luaL_unref(f.state->L, LUA_REGISTRYINDEX, bare);
  if (!agree) {
    disagreed = true;
    std::fprintf(stderr, "%s and %s give different answers\n", engineBody, bareBody);
    st.SkipWithError("answers differ: the engine and the bare call disagree");
    return;
  }
  const double engineMin = *std::min_element(engineNs.begin(), engineNs.end());
  const double bareMin = *std::min_element(bareNs.begin(), bareNs.end());
  st.counters["engine_min_ns"] = engineMin;
  st.counters["bare_min_ns"] = bareMin;
  st.counters["engine_median_ns"] = bench::Median(engineNs);
  st.counters["bare_median_ns"] = bench::Median(bareNs);
  st.counters["ratio_of_mins"] = engineMin / bareMin;
  st.counters["median_ratio"] = bench::Median(ratios);
  st.SetItemsProcessed(st.iterations() * kCalls);
}

#define CALL_BENCH(name, engine, bare) BENCHMARK_CAPTURE(BM_Call, name, engine, bare)->UseManualTime()

CALL_BENCH(Command0, "Gen0()", "Bare0()");
CALL_BENCH(Command3, "Gen3(i, 2.5, 3)", "Bare3(i, 2.5, 3)");
CALL_BENCH(Command14, "Gen14(1, 2, 3, 4, 5, 6, 7, 8, 9, i, 1, 2, 3, 4)",
           "Bare14(1, 2, 3, 4, 5, 6, 7, 8, 9, i, 1, 2, 3, 4)");
CALL_BENCH(GetEntityType, "GetEntityType(e)", "BareGetEntityType(bare_e)");
CALL_BENCH(EntityDistance, "EntityDistance(e, f)", "BareEntityDistance(bare_e, bare_f)");
CALL_BENCH(NewVec3AndField, "Vec3(i, 2, 3).x", "BareVec3(i, 2, 3).x");
CALL_BENCH(Field, "v.x", "bare_v.x");
CALL_BENCH(VectorLength, "v:Length()", "bare_v:Length()");
CALL_BENCH(VectorDot, "v:Dot(w)", "bare_v:Dot(bare_w)");
// A method found by __index against a userdata whose __index is its table of methods,
// and against a plain function given the object.
CALL_BENCH(MethodScale, "probe:Scale(i)", "bareobject:Scale(i)");
CALL_BENCH(MethodScaleAgainstPlainCall, "probe:Scale(i)", "BareScale(bareprobe, i)");
// The FFI path (not bound for scripts) against the bare call.
CALL_BENCH(FfiGetEntityType, "FfiGetEntityType(e)", "BareGetEntityType(bare_e)");
CALL_BENCH(FfiEntityDistance, "FfiEntityDistance(e, f)", "BareEntityDistance(bare_e, bare_f)");

}  // namespace
}  // namespace gh

// A benchmark whose sides disagree fails the program.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return gh::disagreed ? 1 : 0;
}
