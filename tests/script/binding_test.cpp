// The binding kit and the wrapper rules, on toy classes registered the way the
// generated glue registers engine classes.
#include <gtest/gtest.h>

#include <deque>

#include "lua_fixture.h"
#include "script/glue_support.h"

namespace gh::test {
namespace {

using namespace gh::script;

class Toy : public Object {
  GH_OBJECT(Toy, Object)
public:
  virtual int Who() { return 1; }
  int value = 0;
  float f = 0;
  std::string s;
  Ref<Toy> other;
  std::vector<float> floats;
  std::vector<Ref<Toy>> kids;
  int fixed[3] = {0, 0, 0};
};

class SubToy : public Toy {
  GH_OBJECT(SubToy, Toy)
public:
  int Who() override { return 2; }
  std::string ToString() override { return "SubToy!"; }
  int extra = 7;
};

// A method of this class hides the field f of Toy (reads find the method, writes the
// field), and its field Set hides Toy's method.
class SubSubToy : public SubToy {
  GH_OBJECT(SubSubToy, SubToy)
};

class Stranger : public Object {
  GH_OBJECT(Stranger, Object)
};

// A toy of a class made at run time, below Toy or SubToy (it is a SubToy in memory
// either way): as many classes as a test needs.
class Kin : public SubToy {
public:
  explicit Kin(const ClassInfo* cls) : cls_(cls) {}
  const ClassInfo* Class() const override { return cls_; }

private:
  const ClassInfo* cls_;
};

// What the toy commands saw.
struct Seen {
  int calls = 0;
  std::vector<int> ints;
  std::string text;
  Toy* a = nullptr;
  Toy* b = nullptr;
  Object* any = nullptr;
} seen;

// Wrappers written the way script/generate.py writes them.
int TakeIntBody(lua_State* L) {
  const int p1 = ArgInt(L, 1);
  return CallAndPush<Result::Int>(L, [&] { return p1; });
}
int TakeStringBody(lua_State* L) {
  const std::string p1 = ArgString(L, 1);
  return CallAndPush<Result::Int>(L, [&] {
    seen.text = p1;
    return static_cast<int>(p1.size());
  });
}
// Two objects, the first required (a command with n = 2).
int TwoBody(lua_State* L) {
  Toy* const p1 = ArgObject<Toy>(L, 1, true, "Two", 1, "Toy");
  Toy* const p2 = ArgObject<Toy>(L, 2, false, "Two", 2, "Toy");
  return CallAndPush<Result::Int>(L, [&] {
    ++seen.calls;
    seen.a = p1;
    seen.b = p2;
  });
}
// A command with three numbers: every one is read when none is given.
int ThreeNumbersBody(lua_State* L) {
  const float p1 = ArgFloat(L, 1);
  const int p2 = ArgInt(L, 2);
  const std::string p3 = ArgString(L, 3);
  return CallAndPush<Result::String>(L, [&] {
    ++seen.calls;
    return std::to_string(p1) + "/" + std::to_string(p2) + "/" + p3;
  });
}
int AddFaceBody(lua_State* L) {
  Toy* const self = ArgSelf<Toy>(L, "Toy:AddFace");
  const Ref<ArrayObject> a1 = ArgArray(L, 2, 'i', "Toy:AddFace", 1);
  return CallAndPush<Result::Object>(L, [&] {
    seen.ints = ToIntVector(a1.get());
    return self;
  });
}
// A method with two parameters (object, int): the n >= 2 method rule.
int SetBody(lua_State* L) {
  Toy* const self = ArgSelf<Toy>(L, "Toy:Set");
  Toy* const p1 = ArgObject<Toy>(L, 2, false, "Toy:Set", 1, "Toy");
  const int p2 = ArgInt(L, 3);
  return CallAndPush<Result::Int>(L, [&] {
    ++seen.calls;
    self->other = p1;
    self->value = p2;
  });
}
int WhoBody(lua_State* L) {
  Toy* const self = ArgSelf<Toy>(L, "Toy:Who");
  return CallAndPush<Result::Int>(L, [&] { return self->Who(); });
}
int AnyBody(lua_State* L) {
  Ref<Object> b1;
  Object* const p1 = ArgAny(L, 1, &b1, "Any", 1);
  return CallAndPush<Result::Object>(L, [&] { return Ref<Object>(p1); });
}
int MakeSubBody(lua_State* L) {
  return CallAndPush<Result::Object>(L, [] { return New<SubToy>(); });
}
int MakeSubSubBody(lua_State* L) {
  return CallAndPush<Result::Object>(L, [] { return New<SubSubToy>(); });
}
// Declared to return a Toy; gives a SubSubToy for 1.
int MakeToyOrSubSubBody(lua_State* L) {
  const int p1 = ArgInt(L, 1);
  return CallAndPush<Result::Object, Toy>(L, [&]() -> Ref<Toy> {
    if (p1 == 1) return New<SubSubToy>();
    return New<Toy>();
  });
}
int MakeStrangerBody(lua_State* L) {
  return CallAndPush<Result::Object>(L, [] { return New<Stranger>(); });
}
int Grid(lua_State* L) {  // a 2-D array, which Lua cannot receive
  Ref<ArrayObject> a = New<ArrayObject>('i', 4);
  a->dimensions = {2, 2};
  lua_pushquorarray(L, a.get());
  return 1;
}
int Nested(lua_State* L) {  // an array of arrays becomes nested tables
  Ref<ArrayObject> outer = New<ArrayObject>('[', 2);
  for (int i = 0; i < 2; ++i) {
    Ref<ArrayObject> inner = New<ArrayObject>('f', 2);
    inner->reals = {i + 0.5, i + 1.5};
    outer->objects[i] = inner;
  }
  lua_pushquorarray(L, outer.get());
  return 1;
}

static constexpr char kValue[] = "Toy.value";
static constexpr char kF[] = "Toy.f";
static constexpr char kS[] = "Toy.s";
static constexpr char kOther[] = "Toy.other";
static constexpr char kFloats[] = "Toy.floats";
static constexpr char kKids[] = "Toy.kids";
static constexpr char kFixed[] = "Toy.fixed";
static constexpr char kExtra[] = "SubToy.extra";
const FieldAccess fValue = {&FieldOf<&Toy::value>::Get, &FieldOf<&Toy::value>::Set<kValue>};
const FieldAccess fF = {&FieldOf<&Toy::f>::Get, &FieldOf<&Toy::f>::Set<kF>};
const FieldAccess fS = {&FieldOf<&Toy::s>::Get, &FieldOf<&Toy::s>::Set<kS>};
const FieldAccess fOther = {&FieldOf<&Toy::other>::Get, &FieldOf<&Toy::other>::Set<kOther>};
const FieldAccess fFloats = {&FieldOf<&Toy::floats>::Get, &FieldOf<&Toy::floats>::Set<kFloats>};
const FieldAccess fKids = {&FieldOf<&Toy::kids>::Get, &FieldOf<&Toy::kids>::Set<kKids>};
const FieldAccess fFixed = {&FieldOf<&Toy::fixed>::Get, &FieldOf<&Toy::fixed>::Set<kFixed>};
const FieldAccess fExtra = {&FieldOf<&SubToy::extra>::Get, &FieldOf<&SubToy::extra>::Set<kExtra>};
const FieldAccess fGrid = {&MultidimensionalGet, &MultidimensionalSet};

void RegisterToys() {
  static bool done = false;
  if (done) return;
  done = true;
  const ClassInfo* toy = Toy::StaticClass();
  const ClassInfo* sub = SubToy::StaticClass();
  lugi_register_method(&Guarded<TakeIntBody>, "TakeInt", nullptr);
  lugi_register_method(&Guarded<TakeStringBody>, "TakeString", nullptr);
  lugi_register_method(&Guarded<TwoBody>, "Two", nullptr);
  lugi_register_method(&Guarded<ThreeNumbersBody>, "ThreeNumbers", nullptr);
  lugi_register_method(&Guarded<AnyBody>, "Any", nullptr);
  lugi_register_method(&Guarded<MakeSubBody>, "MakeSub", nullptr);
  lugi_register_method(&Guarded<MakeStrangerBody>, "MakeStranger", nullptr);
  lugi_register_method(&Guarded<MakeSubSubBody>, "MakeSubSub", nullptr);
  lugi_register_method(&Guarded<MakeToyOrSubSubBody>, "MakeToyOrSubSub", nullptr);
  lugi_register_field(&fValue, kFieldInt, "Set", SubSubToy::StaticClass());  // hides Toy's method
  lugi_register_method(&Guarded<WhoBody>, "f", SubSubToy::StaticClass());
  lugi_register_method(&Guarded<Grid>, "Grid", nullptr);
  lugi_register_method(&Guarded<Nested>, "Nested", nullptr);
  lugi_register_method(&Guarded<AddFaceBody>, "AddFace", toy);
  lugi_register_method(&Guarded<SetBody>, "Set", toy);
  lugi_register_method(&Guarded<WhoBody>, "Who", toy);
  lugi_register_method(&Guarded<WhoBody>, "Who", sub);  // an override registered again
  lugi_register_field(&fValue, kFieldInt, "value", toy);
  lugi_register_field(&fF, kFieldFloat, "f", toy);
  lugi_register_field(&fS, kFieldString, "s", toy);
  lugi_register_field(&fOther, kFieldObject, "other", toy);
  lugi_register_field(&fFloats, kFieldArray, "floats", toy);
  lugi_register_field(&fKids, kFieldArray, "kids", toy);
  lugi_register_field(&fFixed, kFieldArray, "fixed", toy);
  lugi_register_field(&fGrid, kFieldArray, "grid", toy);
  lugi_register_field(&fExtra, kFieldInt, "extra", sub);
  lugi_register_field(&fValue, kFieldInt, "Who", toy);  // second use of a name: loses
}

class Binding : public LuaFixture {
protected:
  void SetUp() override {
    RegisterToys();
    LuaFixture::SetUp();
    seen = Seen{};
    Toy::StaticClass()->scriptName = "Toy";
    SubToy::StaticClass()->scriptName = "SubToy";
    lua_pushlightuserdata(state_->L, const_cast<ClassInfo*>(Toy::StaticClass()));
    lua_pushcclosure(state_->L, &p_lugi_new_object, 1);
    lua_setglobal(state_->L, "NewToy");
  }
};

TEST_F(Binding, IntArgumentsRoundHalfToEvenAndWrap) {
  struct Case {
    const char* lua;
    double want;
  };
  const Case cases[] = {{"true", 1},
                        {"false", 0},
                        {"2.5", 2},
                        {"3.5", 4},
                        {"-0.5", 0},
                        {"-2.5", -2},
                        {"'7'", 7},
                        {"'x'", 0},
                        {"nil", 0},
                        {"{}", 0},
                        {"4294967301", 5},
                        {"2147483648", -2147483648.0},
                        {"1.4999", 1},
                        {"' 12 '", 12},
                        // Beyond the fast path's 2^51 the wrap still holds; numbers no int
                        // holds at all (NaN, infinities, beyond 2^63) give the lowest int.
                        {"2^52 + 5", 5},
                        {"-(2^52 + 5)", -5},
                        {"1e300", -2147483648.0},
                        {"-1e300", -2147483648.0},
                        {"0/0", -2147483648.0},
                        {"math.huge", -2147483648.0},
                        {"-math.huge", -2147483648.0}};
  for (const Case& c : cases) EXPECT_EQ(Number(std::string("TakeInt(") + c.lua + ")"), c.want) << c.lua;
  EXPECT_EQ(Number("TakeInt()"), 0);
}

TEST_F(Binding, StringArgumentsAreBytesOrNumberText) {
  EXPECT_EQ(Number("TakeString(12)"), 2);
  EXPECT_EQ(seen.text, "12");
  EXPECT_EQ(Number("TakeString(0.5)"), 3);
  EXPECT_EQ(seen.text, "0.5");
  EXPECT_EQ(Number("TakeString(true)"), 0);
  EXPECT_EQ(Number("TakeString('a\\0b')"), 3) << "a zero byte keeps the full length";
}

TEST_F(Binding, ReadingRuleDependsOnDeclaredAndGivenCounts) {
  // A command called with nothing takes zero values: a required object is refused as
  // nil, never as a position the kit cannot read.
  RunFails("Two()", "Argument 1 is nil or not a Toy.");
  EXPECT_EQ(seen.calls, 0);
  EXPECT_EQ(Text("ThreeNumbers()"), "0.000000/0/");
  EXPECT_EQ(Text("ThreeNumbers(1.5)"), "1.500000/0/") << "only the given one is read";
  EXPECT_EQ(Text("ThreeNumbers(1, 2.5, 'x', 99)"), "1.000000/2/x") << "extra arguments ignored";
  Run("t = NewToy() u = NewToy()");
  Run("Two(t)");
  EXPECT_EQ(seen.b, nullptr);
  // Methods count self: t:Set() with g = 1 reads nothing; g = 2 reads one.
  Run("t.value = 5 t:Set() ");
  EXPECT_EQ(Number("t.value"), 0);
  EXPECT_TRUE(True("t.other == nil"));
  Run("t:Set(u, true)");
  EXPECT_TRUE(True("t.other == u and t.value == 1"));
  Run("t:Set(u, 3, 99)");
  EXPECT_EQ(Number("t.value"), 3);
}

TEST_F(Binding, ObjectArgumentsAndReceivers) {
  Run("t = NewToy() s = MakeSub() x = MakeStranger()");
  Run("Two(t, s)");
  EXPECT_EQ(seen.calls, 1);
  Run("Two(t, nil)");
  EXPECT_EQ(seen.b, nullptr) << "nil where the parameter allows it";
  // Where nil is allowed, anything else that is no Toy is refused all the same.
  for (const char* other : {"x", "'text'", "{t}"})
    RunFails(std::string("Two(t, ") + other + ")", "Argument 2 is nil or not a Toy.");
  RunFails("t:Set(x, 1)", "Argument 1 is nil or not a Toy.");
  RunFails("Two(x, t)", "Argument 1 is nil or not a Toy.");
  RunFails("Two(nil, t)", "Argument 1 is nil or not a Toy.");
  RunFails("Two(t, 5)", "Value at index (2) is not an object.");
  RunFails("Two(t, print)", "Value at index (2) is not an object.");
  EXPECT_EQ(seen.calls, 2) << "a reader's error leaves no partial effect";
  // Receivers: absent, not an object, wrong class.
  RunFails("t.Who()", "Invalid index (1)");
  RunFails("t.Who(3)", "Value at index (1) is not an object.");
  RunFails("t.Who(x)", "No instance for call to Toy:Who");
  // The base wrapper dispatches to the override.
  EXPECT_EQ(Number("s:Who()"), 2);
  EXPECT_EQ(Number("t:Who()"), 1);
  // Strings and tables given as any object arrive boxed and come back as they were.
  EXPECT_EQ(Text("Any('abc')"), "abc");
  EXPECT_EQ(Number("#Any({1, 2, 3})"), 3);
  EXPECT_TRUE(True("Any(nil) == nil"));
}

// Values whose pointer lua_touserdata gives but which are no live kit block: a light
// userdata (at an address where nothing lies), a userdata smaller than a block, and a
// finalised object's userdata. The readers, the metamethods and the finaliser refuse
// them as before, without reading them as a block (the first two would crash or read
// past their end); a finaliser called again releases nothing more.
TEST_F(Binding, UserdataThatAreNoLiveObjectAreRefusedUnread) {
  lua_State* L = state_->L;
  lua_pushlightuserdata(L, reinterpret_cast<void*>(uintptr_t{8}));
  lua_setglobal(L, "wild");
  lua_newuserdata(L, 0);
  lua_setglobal(L, "tiny");
  Ref<Toy> gone = New<Toy>();
  const int count = gone->RefCount();
  lua_pushquorobject(L, gone.get());
  lua_setglobal(L, "gone");
  Run("t = NewToy() who = t.Who mt = getmetatable(t) mt.__gc(gone) mt.__gc(gone)");
  EXPECT_EQ(gone->RefCount(), count);
  for (const char* v : {"wild", "tiny"}) {
    RunFails(std::string("who(") + v + ")", "Value at index (1) is not an object.");
    RunFails(std::string("Two(t, ") + v + ")", "Value at index (2) is not an object.");
    RunFails(std::string("return mt.__index(") + v + ", 'value')", "Value at index (1) is not an object.");
    RunFails(std::string("mt.__newindex(") + v + ", 'value', 1)", "Value at index (1) is not an object.");
    Run(std::string("mt.__gc(") + v + ")");
  }
  RunFails("who(gone)", "No instance for call to Toy:Who");
  RunFails("Two(gone, t)", "Argument 1 is nil or not a Toy.");
  RunFails("return gone.value", "Index for object is not a valid field or method.");
  EXPECT_EQ(gone->RefCount(), count);
  EXPECT_EQ(Number("who(t)"), 1);
}

TEST_F(Binding, ArrayArgumentsNeedTheirElementKind) {
  Run("t = NewToy()");
  Run("t:AddFace({true, false, true})");
  EXPECT_EQ(seen.ints, (std::vector<int>{1, 0, 1}));
  Run("t:AddFace({0, 1, 2})");
  EXPECT_TRUE(seen.ints.empty()) << "numbers make a double array, not an int array";
  Run("t:AddFace(nil)");
  EXPECT_TRUE(seen.ints.empty());
  Run("t:AddFace()");
  RunFails("t:AddFace(5)", "Value at index (2) is not a table.");
  RunFails("t:AddFace({print})", "Arrays of type function are not unsupported");
  // Nested tables: a cycle or deep nesting is refused, not followed, and the error names
  // the function and the argument. 64 tables inside each other are the most a value
  // may have.
  RunFails("c = {} c[1] = c Any(c)", "Any: argument 1 is nested too deeply.");
  Run("function Deep(n) local d = {1} for i = 2, n do d = {d} end return d end");
  EXPECT_EQ(Number("#Any(Deep(64))"), 1);
  RunFails("Any(Deep(65))", "Any: argument 1 is nested too deeply.");
  RunFails("t:AddFace(Deep(65))", "Toy:AddFace: argument 1 is nested too deeply.");
  RunFails("t.kids = {Deep(64)}", "Value for Toy.kids is nested too deeply.");
}

TEST_F(Binding, TableConversionFollowsTheFirstElement) {
  lua_State* L = state_->L;
  struct Case {
    const char* table;
    char tag;
    size_t n;
  };
  const Case cases[] = {{"{true, 5}", 'i', 2}, {"{1.5, 'x'}", 'd', 2}, {"{'a', 2}", '$', 2}, {"{}", ':', 0}};
  for (const Case& c : cases) {
    luaL_dostring(L, (std::string("return ") + c.table).c_str());
    Ref<ArrayObject> a = lua_toquorarray(L, -1);
    lua_settop(L, 0);
    EXPECT_EQ(a->Length(), c.n) << c.table;
    if (c.n) {
      EXPECT_EQ(a->tag, c.tag) << c.table;
    }
    if (c.tag == 'i' && c.n) {
      EXPECT_EQ(a->ints, (std::vector<int64_t>{1, 1}));
    }
    if (c.tag == 'd' && c.n) {
      EXPECT_EQ(a->reals, (std::vector<double>{1.5, 0}));
    }
    if (c.tag == '$' && c.n) {
      EXPECT_EQ(a->strings, (std::vector<std::string>{"a", "2"}));
    }
    if (!c.n) {
      EXPECT_EQ(a.get(), ArrayObject::Empty());
    }
  }
  RunFails("Grid()", "UNSUPPORTED: Attempt to push multidimension array");
  EXPECT_EQ(Number("Nested()[2][1]"), 1.5);
}

TEST_F(Binding, OneUserdataPerObjectHoldingOneReference) {
  Ref<Toy> toy = New<Toy>();
  int before = toy->RefCount();
  lua_State* L = state_->L;
  lua_pushquorobject(L, toy.get());
  lua_pushquorobject(L, toy.get());
  EXPECT_TRUE(lua_rawequal(L, -1, -2));
  EXPECT_EQ(toy->RefCount(), before + 1);
  lua_settop(L, 0);
  state_->CollectGarbage();
  EXPECT_EQ(toy->RefCount(), before);
  // A collected userdata's object is pushed as a new one.
  lua_pushquorobject(L, toy.get());
  EXPECT_EQ(toy->RefCount(), before + 1);
  lua_settop(L, 0);
}

// Numbers freed by collected userdata are taken by other objects; each push still finds
// its object's own userdata, in each state.
TEST_F(Binding, UserdataIdentitySurvivesCollectionsAndStates) {
  lua_State* L = state_->L;
  Ref<TLuaState> second = New<TLuaState>();
  lua_State* L2 = second->L;
  Ref<Toy> a = New<Toy>(), b = New<Toy>();
  const int base = a->RefCount();
  lua_pushquorobject(L, a.get());
  lua_pushquorobject(L2, a.get());
  lua_settop(L, 0);
  state_->CollectGarbage();  // a's userdata in the first state goes; the second keeps its
  lua_pushquorobject(L, b.get());
  lua_pushquorobject(L, a.get());
  lua_pushquorobject(L, b.get());
  lua_pushquorobject(L2, a.get());
  EXPECT_TRUE(lua_rawequal(L, 1, 3));
  EXPECT_FALSE(lua_rawequal(L, 1, 2));
  EXPECT_EQ(ObjectAt(L, 2), a.get());
  EXPECT_TRUE(lua_rawequal(L2, 1, 2));
  EXPECT_EQ(a->RefCount(), base + 2);
  // A userdata finalised by a script's own call of __gc holds no object: the object
  // gets a live one again.
  lua_getmetatable(L, 2);
  lua_getfield(L, -1, "__gc");
  lua_pushvalue(L, 2);
  lua_call(L, 1, 0);
  lua_pop(L, 1);
  lua_pushquorobject(L, a.get());
  EXPECT_FALSE(lua_rawequal(L, 2, -1));
  EXPECT_EQ(ObjectAt(L, -1), a.get());
  lua_settop(L, 0);
  lua_settop(L2, 0);
  state_->CollectGarbage();
  second = nullptr;
  GCCollect();
  EXPECT_EQ(a->RefCount(), base);
  EXPECT_EQ(b->RefCount(), base);
}

// A number freed by a collected userdata is taken by the next object: objects made and
// dropped in a loop keep the numbers as low as the objects alive at once.
TEST_F(Binding, CollectedObjectsGiveBackTheirNumbers) {
  Run("for i = 1, 5000 do local t = NewToy() if i % 100 == 0 then collectgarbage() end end collectgarbage()");
  Ref<Toy> probe = New<Toy>();
  lua_pushquorobject(state_->L, probe.get());
  EXPECT_GT(probe->BindingSlot(), 0u);
  EXPECT_LT(probe->BindingSlot(), 5000u);
  lua_settop(state_->L, 0);
}

// The cache of resolved names has fewer slots than there are classes here, so classes
// share slots: each class still gets its own answer for one name (a field below SubToy,
// an error below Toy alone), however often it is asked.
TEST_F(Binding, OneNameOnMoreClassesThanTheCacheHoldsAnswersForEachClass) {
  constexpr int kClasses = 600;
  static std::deque<ClassInfo> classes;  // the kit numbers classes for the process's life
  lua_State* L = state_->L;
  std::vector<Ref<Kin>> kin;
  lua_newtable(L);
  for (int i = 0; i < kClasses; ++i) {
    if (classes.size() < size_t(kClasses)) {
      const ClassInfo* super = i % 2 ? SubToy::StaticClass() : Toy::StaticClass();
      classes.push_back(ClassInfo{"Kin", super, super->depth + 1, nullptr, "Kin"});
    }
    kin.push_back(New<Kin>(&classes[size_t(i)]));
    lua_pushquorobject(L, kin.back().get());
    lua_rawseti(L, -2, i + 1);
  }
  lua_setglobal(L, "kin");
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    Run("wrong = 0 "
        "for i, k in ipairs(kin) do "
        "  local ok, v = pcall(function() return k.extra end) "
        "  if (i % 2 == 0) ~= (ok and v == 7) then wrong = wrong + 1 end "
        "end");
    EXPECT_EQ(Number("wrong"), 0);
  }
  Run("kin = nil collectgarbage()");
}

// Names are resolved once per class and name and remembered; repeated look-ups, on
// objects of related classes in any order, answer as the first did.
TEST_F(Binding, RepeatedLookupsAnswerAsTheFirst) {
  Run("t = NewToy() s = MakeSub() u = MakeSubSub()");
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(Number("s.extra"), 7);
    RunFails("return t.extra", "Index for object is not a valid field or method.");
    EXPECT_EQ(Number("u.extra"), 7);
    EXPECT_EQ(Number("t:Who() * 10 + s:Who()"), 12);
    EXPECT_TRUE(True("type(u.f) == 'function' and type(t.f) == 'number'"));
    Run("u.f = 1.5 t.f = 0.5");  // the hidden field is written all the same
    EXPECT_TRUE(True("type(u.f) == 'function'"));
    EXPECT_EQ(Number("t.f"), 0.5);
    RunFails("u.Who = 1", "Index for object is not a valid field or method.");
    RunFails("return s[1]", "Index for object is not a valid field or method.");
  }
}

// A function's results of its declared class and of subclasses, in any order, each
// behave as their own class.
TEST_F(Binding, ResultsOfTheDeclaredClassAndOfSubclasses) {
  Run("made = {} for i, kind in ipairs{1, 0, 1, 0, 0, 1} do made[i] = MakeToyOrSubSub(kind) end");
  for (const char* sub : {"made[1]", "made[3]", "made[6]"}) {
    EXPECT_TRUE(True(std::string("type(") + sub + ".Set) == 'number' and " + sub + ".extra == 7")) << sub;
  }
  for (const char* toy : {"made[2]", "made[4]", "made[5]"}) {
    EXPECT_TRUE(True(std::string("type(") + toy + ".Set) == 'function'")) << toy;
    RunFails(std::string("return ") + toy + ".extra", "Index for object is not a valid field or method.");
  }
  EXPECT_TRUE(True("getmetatable(made[5]) == getmetatable(made[6])"));
}

// Objects' userdata and their classes' metatables are kept apart: objects whose numbers
// are the classes' own small numbers keep their one userdata while those metatables are
// made, and objects pushed after a collection took every userdata still act as their
// classes.
TEST_F(Binding, ObjectsAndClassMetatablesKeptApart) {
  lua_State* L = state_->L;
  for (int round = 0; round < 2; ++round) {
    const std::vector<Ref<Object>> objects = {New<Toy>(), New<SubToy>(), New<SubSubToy>(), New<Stranger>()};
    for (const Ref<Object>& o : objects) lua_pushquorobject(L, o.get());
    for (int i = 0; i < 4; ++i) {
      lua_pushquorobject(L, objects[size_t(i)].get());
      EXPECT_TRUE(lua_rawequal(L, i + 1, -1)) << "round " << round << ", object " << i;
      lua_pop(L, 1);
    }
    for (const char* name : {"toy", "sub", "subsub", "stranger"}) {
      lua_pushvalue(L, 1);
      lua_remove(L, 1);
      lua_setglobal(L, name);
    }
    EXPECT_TRUE(True("toy.value == 0 and type(toy.Set) == 'function'")) << round;
    EXPECT_TRUE(True("sub.extra == 7 and sub:ToString() == 'SubToy!' and type(subsub.Set) == 'number'")) << round;
    RunFails("return toy.extra", "Index for object is not a valid field or method.");
    RunFails("return stranger.value", "Index for object is not a valid field or method.");
    Run("toy, sub, subsub, stranger = nil");
    lua_settop(L, 0);
    state_->CollectGarbage();
  }
}

// A field's type code is checked once, when it is registered: an unknown code is the
// program's fault.
TEST(BindingRegistration, UnknownFieldTypeCodesAreRefused) {
  const size_t before = GlueInfoCount();
  for (int code : {0, 3, 512, int(kFieldBoolFlag), kFieldInt | 0x10000}) {
    EXPECT_THROW(lugi_register_field(&fValue, code, "bad", Toy::StaticClass()), EngineError) << code;
  }
  EXPECT_EQ(GlueInfoCount(), before) << "nothing refused was registered";
}

// Every object shows scripts the one shared metatable, and errors raised by look-ups
// carry the script's own position.
TEST_F(Binding, ObjectsShareOneMetatableAsScriptsSeeIt) {
  Run("t = NewToy() s = MakeSub() x = MakeStranger()");
  EXPECT_TRUE(True("getmetatable(t) == getmetatable(s) and getmetatable(s) == getmetatable(x)"));
  EXPECT_TRUE(True("getmetatable(t).__index(s, 'extra') == 7"));
  testing::internal::CaptureStdout();
  ASSERT_EQ(state_->DoString("local a = 1\nlocal b = t.nothing"), 0);
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(LuaError);
  EXPECT_EQ(LuaError->linenumber, 2);
  EXPECT_NE(LuaError->text.find("Index for object is not a valid field or method."), std::string::npos);
  LuaError = nullptr;
  // An object whose userdata was finalised while a script still reaches it (here by a
  // call of __gc) has no names at all, methods included.
  Run("getmetatable(t).__gc(t)");
  RunFails("return t.Who", "Index for object is not a valid field or method.");
  RunFails("return t.value", "Index for object is not a valid field or method.");
  RunFails("t.value = 1", "Index for object is not a valid field or method.");
}

TEST_F(Binding, FieldAndMethodLookup) {
  Run("t = NewToy() s = MakeSub()");
  RunFails("return t.nothing", "Index for object is not a valid field or method.");
  RunFails("return t[1]", "Index for object is not a valid field or method.");
  RunFails("t.Who = 3", "Index for object is not a valid field or method.");
  RunFails("t.newkey = 3", "Index for object is not a valid field or method.");
  Run("s.value = 4 s.extra = 9");
  EXPECT_EQ(Number("s.value + s.extra"), 13) << "fields of the super class are reached";
  EXPECT_TRUE(True("type(t.Who) == 'function' and t.Who == NewToy().Who"));
  EXPECT_EQ(Text("s:ToString()"), "SubToy!");
  EXPECT_NE(Text("t:ToString()"), "SubToy!");
  // Comparisons go through Compare: distinct objects never equal.
  Run("t2 = NewToy()");
  EXPECT_TRUE(True("t ~= t2 and t == t and (t < t2) ~= (t2 < t) and t <= t"));
  EXPECT_EQ(Number("t:Compare(t)"), 0);
  RunFails("t:SendMessage()", "Too few arguments (0 for 1) for Object#SendMessage");
  RunFails("t:SendMessage(1, 2, 3)", "Too many arguments (3 for 2) for Object#SendMessage");
  EXPECT_TRUE(True("t:SendMessage('hi') == nil and t:SendMessage('hi', t) == nil"));
  RunFails("t.ToString()", "No instance for call to Object#ToString");
  RunFails("t:ToString(1)", "Too many arguments (1 for 0) to Object#ToString");
  RunFails("t.Compare()", "No instance for call to Object#Compare");
  RunFails("t:Compare()", "Too few arguments (0 for 1) for Object#Compare");
  // A foreign userdata dressed in the kit's metatable is still not an object.
  RunFails("debug.setmetatable(io.stdout, getmetatable(t)) Any(io.stdout)", "is not an object.");
}

TEST_F(Binding, AForeignUserdataIsNeverFinalisedAsAnObject) {
  lua_State* L = state_->L;
  Ref<Toy> toy = New<Toy>();
  lua_pushquorobject(L, toy.get());
  const int held = toy->RefCount();
  // A userdata of the kit's size whose first word holds the object's address, given the
  // kit's metatable: only the kit's own userdata may release their object.
  struct Forged {
    Object* object;
    const void* metatable;
  };
  auto* forged = static_cast<Forged*>(lua_newuserdata(L, sizeof(Forged)));
  forged->object = toy.get();
  forged->metatable = nullptr;
  lua_getmetatable(L, -2);
  lua_setmetatable(L, -2);
  lua_pop(L, 1);
  lua_gc(L, LUA_GCCOLLECT, 0);
  EXPECT_EQ(toy->RefCount(), held);
  lua_pop(L, 1);
}

TEST_F(Binding, FieldWritesConvertAndCheckTheirValues) {
  Run("t = NewToy() s = MakeSub() x = MakeStranger()");
  Run("t.value = 2.5 a = t.value t.value = true b = t.value t.value = 'x' c = t.value");
  EXPECT_EQ(Number("a * 100 + b * 10 + c"), 210);
  Run("t.f = 0.1");
  EXPECT_EQ(Number("t.f"), static_cast<double>(0.1f)) << "stored as a 32-bit float";
  Run("t.s = 'ab\\0cd' ");
  EXPECT_EQ(Text("t.s"), "ab") << "text up to the first zero byte";
  Run("t.s = {} ");
  EXPECT_EQ(Text("t.s"), "");
  Run("t.other = s");
  EXPECT_TRUE(True("t.other == s"));
  RunFails("t.other = x", "is not a Toy.");
  EXPECT_TRUE(True("t.other == s")) << "a refused write leaves the field";
  Run("t.other = nil");
  EXPECT_TRUE(True("t.other == nil"));
  Run("t.floats = {1, 2.5}");
  EXPECT_EQ(Number("t.floats[2]"), 2.5);
  RunFails("t.floats = {'a'}", "is not an array of number");
  Run("t.kids = {s, t}");
  EXPECT_TRUE(True("t.kids[1] == s and t.kids[2] == t"));
  RunFails("t.kids = {x}", "is not a Toy.");
  Run("t.kids = {}");
  EXPECT_EQ(Number("#t.kids"), 0);
  Run("t.fixed = {1, 2, 3}");
  EXPECT_EQ(Number("t.fixed[3]"), 3);
  RunFails("t.fixed = {1, 2}", "must have 3 elements");
  RunFails("return t.grid", "UNSUPPORTED: Attempt to push multidimension array");
  RunFails("t.grid = {}", "multidimension");
  // Strings stored in object-typed places come back as Lua strings.
  EXPECT_EQ(Text("Any('zz')"), "zz");
}

}  // namespace
}  // namespace gh::test
