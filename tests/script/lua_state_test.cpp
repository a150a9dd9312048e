/*
 * Tests TLuaState and TLuaError through LuaFixture, each test on a fresh state in its own
 * temporary folder. The cases cover how an error message is split into file, line and text, and
 * how DoString, DoFile and Require run chunks and report failures. They also check the stack
 * helpers' limits and conversions, that C++ errors raised in bound functions become Lua errors,
 * and that an ordered program end exits the process. The last tests cover running a start folder
 * and calling hooks from inside a coroutine. Failures are read from the global LuaError, which a
 * test resets whenever a later check needs it empty.
 */
#include <gtest/gtest.h>

#include "lua_fixture.h"
#include "platform/engine_error.h"
#include "script/barrier.h"
#include "script/kit.h"

namespace gh::test {
namespace {

using LuaState = LuaFixture;

// As the cases show, a "[string \"...\"]" wrapper yields the quoted name as the file, "::" in a
// file becomes "||" and backslashes become "/". The text keeps the space after the line's colon, a
// second "file:line@function:" prefix is dropped from the text, and a message with no line number
// gets -1.
TEST(LuaErrorParse, SplitsFileLineAndText) {
  struct Case {
    const char* message;
    const char* file;
    int line;
    const char* text;
  };
  const Case cases[] = {
      {"[string \"abstract::start.lua\"]:12: boom", "abstract||start.lua", 12, " boom"},
      {"[string \"x.lua\"]:3: kit.cpp:40@lua_toquorobject: Invalid index (1)", "x.lua", 3, " Invalid index (1)"},
      {"no colon at all", "no colon at all", -1, "no colon at all"},
      {"cannot open abstract::y.lua", "", -1, "cannot open abstract::y.lua"},
      {"C:\\game\\a.lua:7: bad", "C:/game/a.lua", 7, " bad"},
      {"[string \"print(1\"]:1: ')' expected near '<eof>'", "print(1", 1, " ')' expected near '<eof>'"},
  };
  for (const Case& c : cases) {
    // Create parses the message at once, so every field is ready to compare.
    Ref<TLuaError> e = TLuaError::Create(c.message);
    EXPECT_EQ(e->fulltext, c.message);
    EXPECT_EQ(e->file, c.file) << c.message;
    EXPECT_EQ(e->linenumber, c.line) << c.message;
    EXPECT_EQ(e->text, c.text) << c.message;
  }
}

TEST_F(LuaState, DoStringAndErrorsAreRecordedAndPrinted) {
  EXPECT_EQ(state_->DoString("x = 1 + 1"), 1);
  EXPECT_EQ(state_->GetInt("x"), 2);
  testing::internal::CaptureStdout();
  EXPECT_EQ(state_->DoString("error('bad thing')"), 0);
  std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(LuaError);
  EXPECT_EQ(LuaError->text, " bad thing");
  EXPECT_EQ(LuaError->linenumber, 1);
  EXPECT_NE(out.find("Lua error: [string \"error('bad thing')\"]:1: bad thing"), std::string::npos) << out;
}

// DoFile leaves as many results on the stack as asked for, here 2, and names the chunk by its
// path. LuaError holds only the latest failure, so after missing.lua it shows no file and line -1.
TEST_F(LuaState, DoFileNamesTheChunkByItsPathAndReportsMissingFiles) {
  dir_.Write("f.lua", "return 1, 2\n");
  dir_.Write("g.lua", "\n\nerror('g failed')\n");
  EXPECT_EQ(state_->DoFile("f.lua", 2), 1);
  EXPECT_EQ(state_->StackSize(), 2);
  state_->ClearStack();
  testing::internal::CaptureStdout();
  EXPECT_EQ(state_->DoFile("g.lua", 0), 0);
  EXPECT_EQ(LuaError->file, "g.lua");
  EXPECT_EQ(LuaError->linenumber, 3);
  EXPECT_EQ(state_->DoFile("missing.lua", 0), 0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Lua error: [string \"g.lua\"]:3: g failed"), std::string::npos) << out;
  EXPECT_NE(out.find("Lua error: cannot open missing.lua"), std::string::npos) << out;
  EXPECT_EQ(LuaError->linenumber, -1);
  EXPECT_EQ(LuaError->file, "");
}

// A file is recorded as required before it runs, so a failing one is not run again: the second
// Require("bad") returns 1 and bad stays 1. A missing file is reported to stderr. While LuaError
// is still set, a later failure prints nothing and keeps the first error.
TEST_F(LuaState, RequireRunsEachResolvedFileOnce) {
  dir_.Write("base.lua", "count = (count or 0) + 1\n");
  dir_.Write("bad.lua", "bad = (bad or 0) + 1\nerror('x')\n");
  EXPECT_EQ(state_->Require("base"), 1);
  EXPECT_EQ(state_->Require("BASE.txt"), 1);  // the same file: extension replaced, lower-cased
  EXPECT_EQ(state_->GetInt("count"), 1);
  testing::internal::CaptureStdout();
  EXPECT_EQ(state_->Require("bad"), 0);
  EXPECT_EQ(state_->Require("bad"), 1);  // recorded before it ran
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(state_->GetInt("bad"), 1);

  LuaError = nullptr;
  testing::internal::CaptureStderr();
  EXPECT_EQ(state_->Require("nothing"), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("can't open nothing"), std::string::npos);
  EXPECT_EQ(LuaError->text, "cannot open nothing");
  testing::internal::CaptureStderr();
  EXPECT_EQ(state_->Require("other"), 0);  // an error is pending: silent
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(LuaError->text, "cannot open nothing");
}

// When x.lua and x.luac both exist, the text file wins. y has only y.luac, so the compiled chunk
// is run.
TEST_F(LuaState, RequirePrefersLuaOverCompiledChunks) {
  // Compiled chunks are made by this VM itself: bytecode differs between VMs.
  Run("local f = io.open('x.luac', 'wb') f:write(string.dump(loadstring('which = \"luac\"'))) f:close()"
      "f = io.open('y.luac', 'wb') f:write(string.dump(loadstring('which2 = \"luac\"'))) f:close()");
  dir_.Write("x.lua", "which = 'lua'");
  EXPECT_EQ(state_->Require("x"), 1);
  EXPECT_EQ(state_->GetString("which"), "lua");
  EXPECT_EQ(state_->Require("y"), 1);
  EXPECT_EQ(state_->GetString("which2"), "luac");
}

// PopInt converts numbers and numeric strings, rounding halves to even, and leaves a non-number on
// the stack. SetStackSize only shrinks the stack and Pop stops at the bottom. SetFunction on a
// non-function pushes nothing.
TEST_F(LuaState, StackOperations) {
  lua_State* L = state_->L;
  lua_pushstring(L, "x");
  EXPECT_EQ(state_->PopInt(), 0);
  EXPECT_EQ(state_->StackSize(), 1) << "a non-number stays";
  lua_settop(L, 0);
  lua_pushstring(L, "12");
  EXPECT_EQ(state_->PopInt(), 12);
  EXPECT_EQ(state_->StackSize(), 0);
  lua_pushnumber(L, 2.5);
  EXPECT_EQ(state_->PopInt(), 2) << "halves to even";
  lua_pushnumber(L, -3.5);
  // -3.5 lies between -4 and -3, and the even one, -4, is taken.
  EXPECT_EQ(state_->PopInt(), -4);

  state_->PushInt(1);
  state_->SetStackSize(5);
  EXPECT_EQ(state_->StackSize(), 1) << "never grows";
  state_->Pop(10);
  EXPECT_EQ(state_->StackSize(), 0) << "Pop stops at the bottom";

  Run("notfn = 3");
  EXPECT_EQ(state_->SetFunction("notfn"), 0);
  EXPECT_EQ(state_->StackSize(), 0);

  state_->SetFloat("f", 0.1f);
  EXPECT_FLOAT_EQ(state_->GetFloat("f"), 0.1f);
  // 0.1f widened to a double is about 0.100000001, so it is not equal to the double 0.1.
  EXPECT_NE(Number("f"), 0.1) << "SetFloat rounds to single precision";
  state_->PushFloat(0.1);
  lua_setglobal(L, "d");
  EXPECT_EQ(Number("d"), 0.1) << "PushFloat keeps double precision";
  state_->SetString("s", std::string("a\0b", 3));
  // #s counts one byte: only "a" precedes the zero byte.
  EXPECT_EQ(Number("#s"), 1) << "pushed up to the zero byte";
  EXPECT_EQ(state_->GetString("s"), "a");
  // On an empty stack PopString gives an empty string.
  EXPECT_EQ(state_->PopString(), "");
}

// Invoke(nargs, nresults) returns 1 on success and 0 when no function lies below the arguments or
// the count is negative. Those failures print errors, which the test captures.
TEST_F(LuaState, InvokeAndScriptStackMisuseAreSafe) {
  Run("function add(a, b) return a + b end");
  ASSERT_EQ(state_->SetFunction("add"), 1);
  state_->PushInt(2);
  state_->PushInt(3);
  EXPECT_EQ(state_->Invoke(2, 1), 1);
  EXPECT_EQ(state_->PopInt(), 5);

  testing::internal::CaptureStdout();
  state_->PushInt(1);
  EXPECT_EQ(state_->Invoke(1, 0), 0) << "no function below the argument";
  EXPECT_EQ(state_->Invoke(-1, 0), 0);
  testing::internal::GetCapturedStdout();
  state_->ClearStack();

  // Script-made states: many pushes and oversized pops do not corrupt anything.
  Ref<TLuaState> other = New<TLuaState>();
  testing::internal::CaptureStdout();
  // Pushes past Lua's stack limit are refused with a printed "stack overflow" error, so the size
  // ends somewhere between 1000 and 10000.
  for (int i = 0; i < 10000; ++i) other->PushInt(i);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Lua error: stack overflow"), std::string::npos);
  EXPECT_GT(other->StackSize(), 1000);
  EXPECT_LT(other->StackSize(), 10000) << "pushes beyond the limit are refused";
  // A pop count far beyond the stack size still just empties the stack.
  other->Pop(1 << 30);
  EXPECT_EQ(other->StackSize(), 0);
}

// CallGlobal returns 1 after running an existing global and 0 when none exists, and leaves the
// stack empty either way. A ScriptError thrown from a function bound with SetGlobalFunction
// reaches the script as a Lua error.
TEST_F(LuaState, CallGlobalAndGuardedFunctions) {
  // Static so that the capture-less lambda, which converts to a plain function pointer, can still
  // reach it.
  static int calls = 0;
  state_->SetGlobalFunction("Count", [](lua_State*) -> int {
    ++calls;
    return 0;
  });
  state_->SetGlobalFunction("Refuse",
                            [](lua_State*) -> int { throw ScriptError("Refuse: argument 1 is not a TEntity."); });
  Run("function FlipHook() Count() end");
  EXPECT_EQ(state_->CallGlobal("FlipHook"), 1);
  EXPECT_EQ(state_->CallGlobal("NoSuchHook"), 0);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(state_->StackSize(), 0);
  RunFails("Refuse()", "Refuse: argument 1 is not a TEntity.");
  // A ScriptError is a Lua error, so pcall sees it and the engine goes on.
  EXPECT_TRUE(True("not pcall(Refuse)"));
}

// Every engine runtime error met in a script call is a Lua error that pcall catches: a
// refused operation, a reach through a Null handle, a damaged stream. Only the end of
// the program asked for on purpose is not (below).
TEST_F(LuaState, EngineErrorsInAScriptCallAreLuaErrors) {
  // RuntimeError inside a bound function, and a method call through an empty Ref, both surface as
  // catchable Lua errors.
  state_->SetGlobalFunction("Fail", [](lua_State*) -> int { RuntimeError("Zip file error"); });
  state_->SetGlobalFunction("ReachNull", [](lua_State*) -> int { return Ref<Object>()->RefCount(); });
  RunFails("Fail()", "Zip file error");
  RunFails("ReachNull()", "Attempt to access field or method of Null object");
  // select(2, ...) picks pcall's second result, the error message.
  EXPECT_TRUE(True("select(2, pcall(Fail)):find('Zip file error') ~= nil"));
  EXPECT_TRUE(True("not pcall(ReachNull) and not pcall(Fail)"));
}

// Counts live instances, so a test can see whether a frame's destructors ran.
struct Counted {
  static int alive;
  Counted() { ++alive; }
  ~Counted() { --alive; }
};
int Counted::alive = 0;

// The message records one live Counted at the moment of the error. Zero afterwards shows that the
// bound function's locals, including the heap-allocated string, were destroyed as the error left
// the frame.
TEST_F(LuaState, LuaErrorsUnwindCxxFramesCleanly) {
  state_->SetGlobalFunction("Raise", [](lua_State* L) -> int {
    Counted c;
    std::string s(100, 'x');
    return luaL_error(L, "raised with %d", Counted::alive);
  });
  RunFails("Raise()", "raised with 1");
  EXPECT_EQ(Counted::alive, 0) << "destructors ran while Lua unwound";
}

using LuaStateDeath = LuaFixture;

// EXPECT_EXIT runs the block in a child process. An EndProgramError is not caught even by pcall:
// the child prints the message and a traceback naming deep, then exits with 1.
TEST_F(LuaStateDeath, ProgramEndUnderAScriptCallPrintsTracebackAndExits1) {
  state_->SetGlobalFunction("Boom", [](lua_State*) -> int { EndProgramError("boom"); });
  // Printed lines go to standard output; the child sends them where the check looks.
  EXPECT_EXIT(
      {
        dup2(2, 1);
        state_->DoString("function deep() pcall(Boom) end\ndeep()");
      },
      testing::ExitedWithCode(1), "boom\n(.|\n)*stack traceback:(.|\n)*deep");
}

// Raised under a bare lua_pcall rather than DoString, the program end writes its message to stderr
// and exits with 255.
TEST_F(LuaStateDeath, ProgramEndWithoutHandlerGoesToStderrAndExits255) {
  state_->SetGlobalFunction("Boom", [](lua_State*) -> int { EndProgramError("boom outside"); });
  lua_State* L = state_->L;
  EXPECT_EXIT(
      {
        luaL_loadstring(L, "Boom()");
        lua_pcall(L, 0, 0, 0);
      },
      testing::ExitedWithCode(255), "boom outside");
}

}  // namespace
}  // namespace gh::test

namespace gh::test {
namespace {

// Only files ending in .lua, in any letter case, are run, in listing order. A compile error in
// a.lua is reported after its "Invoking" line and before b runs, and the text also goes to stderr.
// order ends as "b" because a.lua never ran.
TEST_F(LuaState, StartFolderRunsLuaFilesInListingOrderAndReportsFailures) {
  dir_.Write("Scripts/start/a.lua", "order = (order or '') .. 'a' syntax error here");
  dir_.Write("Scripts/start/b.LUA", "order = (order or '') .. 'b'");
  dir_.Write("Scripts/start/c.luac", "order = (order or '') .. 'c'");
  // A folder whose name ends in .lua is still tried as a script and reported as "cannot open".
  dir_.Write("Scripts/start/d.lua/inner.txt", "");  // a folder named like a script
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  RunScriptFolder(state_.get(), "Scripts/start");
  std::string err = testing::internal::GetCapturedStderr();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(state_->GetString("order"), "b");
  size_t a = out.find("Invoking script \"Scripts/start/a.lua\"...");
  size_t aError = out.find("Lua error: [string \"Scripts/start/a.lua\"]:1:");
  size_t b = out.find("Invoking script \"Scripts/start/b.LUA\"...");
  size_t d = out.find("Lua error: cannot open Scripts/start/d.lua");
  ASSERT_NE(a, std::string::npos) << out;
  ASSERT_NE(aError, std::string::npos) << out;
  ASSERT_NE(b, std::string::npos) << out;
  ASSERT_NE(d, std::string::npos) << out;
  EXPECT_LT(a, aError);
  EXPECT_LT(aError, b);
  EXPECT_EQ(out.find("c.luac"), std::string::npos);
  EXPECT_NE(err.find("'=' expected near"), std::string::npos) << "the message box shows the text: " << err;
  EXPECT_FALSE(LuaError) << "reported errors are cleared";
}

}  // namespace
}  // namespace gh::test

namespace gh::test {
namespace {

// Engine hooks run on the state's main thread, also while a script's coroutine is the
// running one (a frame loop inside a coroutine calling Flip or UpdateWorld).
TEST_F(LuaState, HooksCalledFromInsideACoroutine) {
  // The bound function reaches the state through the GlobalLuaState global while the coroutine is
  // the running thread. Three resumes must therefore give three hits and leave the state's stack
  // empty.
  state_->SetGlobalFunction("FireHook", [](lua_State*) -> int {
    GlobalLuaState->CallGlobal("Hook");
    return 0;
  });
  Run("hits = 0 function Hook() hits = hits + 1 end "
      "co = coroutine.wrap(function() for i = 1, 3 do FireHook() coroutine.yield() end end) "
      "co() co() co()");
  EXPECT_EQ(state_->GetInt("hits"), 3);
  EXPECT_EQ(state_->StackSize(), 0);
}

}  // namespace
}  // namespace gh::test
