// The script classes of this folder as scripts see them: TLuaState, TListEnum, TLuaStream.
#include <gtest/gtest.h>

#include "lua_fixture.h"
#include "platform/bank.h"
#include "platform/list.h"
#include "platform/memory_stream.h"
#include "platform/string_object.h"
#include "script/lua_stream.h"

namespace gh::test {
namespace {

using ScriptClasses = LuaFixture;

TEST_F(ScriptClasses, ASecondStateIsDrivenThroughItsMethods) {
  Run("s = NewTLuaState()"
      "s:DoString('function add(a, b) return a + b end')"
      "s:SetFunction('add') s:PushInt(2) s:PushFloat(0.25) ok = s:Invoke(2, 1) r = s:PopFloat()"
      "s:SetString('name', 'x\\0y') n = s:GetString('name')"
      "s:PushString('12') i = s:PopInt() s:PushString('zz') j = s:PopInt() left = s:StackSize()");
  EXPECT_EQ(Number("ok"), 1);
  EXPECT_EQ(Number("r"), 2.25);
  EXPECT_EQ(Text("n"), "x");
  EXPECT_EQ(Number("i"), 12);
  EXPECT_EQ(Number("j"), 0);
  EXPECT_EQ(Number("left"), 1) << "a string that is no number stays";
  // Script misuse of the other state's stack is refused, not obeyed.
  testing::internal::CaptureStdout();
  Run("s:ClearStack() bad = s:Invoke(3, 0) s:Pop(1000000) size = s:StackSize()");
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(Number("bad"), 0);
  EXPECT_EQ(Number("size"), 0);
  // Objects cross between states as the same engine objects.
  Run("v = NewTLuaState() s:SetObject('other', v) same = rawequal(s:GetObject('other'), v)");
  EXPECT_TRUE(True("same"));
  EXPECT_TRUE(True("s.executedfiles ~= nil and s.runscripts ~= nil"));
  RunFails("s:SetStackSize(0)", "Index for object is not a valid field or method.");
}

TEST_F(ScriptClasses, ListEnumWalksInOrderWithTheSameUserdata) {
  Run("l = CreateList() e = ListEnum(l) empty = e:HasNext()");
  EXPECT_EQ(Number("empty"), 0);
  EXPECT_TRUE(True("ListEnum(nil) == nil"));
  Ref<TList> list = New<TList>();
  Ref<TLuaState> a = New<TLuaState>(), b = New<TLuaState>();
  list->AddLast(a.get());
  list->AddLast(New<TString>("text").get());
  list->AddLast(b.get());
  state_->SetObject("list", list.get());
  state_->SetObject("a", a.get());
  Run("seen = {} e = ListEnum(list) while e:HasNext() == 1 do seen[#seen + 1] = e:NextObject() end");
  EXPECT_TRUE(True("#seen == 3 and rawequal(seen[1], a) and seen[2] == 'text'"));
  EXPECT_TRUE(True("e:ObjectEnumerator() == e and NewTListEnum():HasNext() == 0"));
  EXPECT_TRUE(True("NewTListEnum():NextObject() == nil"));
}

int AppendBody(lua_State* L) {
  lua_getglobal(L, "list");
  Ref<Object> o = lua_toquorobject(L, -1);
  DownCast<TList>(o.get())->AddLast(New<TString>("late").get());
  return 0;
}

TEST_F(ScriptClasses, ListEnumVisitsElementsAddedDuringTheWalk) {
  state_->SetGlobalFunction("AppendToList", AppendBody);
  Ref<TList> list = New<TList>();
  list->AddLast(New<TString>("first").get());
  state_->SetObject("list", list.get());
  Run("e = ListEnum(list) got = '' while e:HasNext() == 1 do "
      "if got == '' then AppendToList() end got = got .. e:NextObject() .. ',' end");
  EXPECT_EQ(Text("got"), "first,late,");
}

TEST_F(ScriptClasses, LuaStreamReadsAndWritesLittleEndian) {
  Ref<TBank> bank = New<TBank>(0);
  Ref<TLuaStream> s = New<TLuaStream>(TBankStream::Create(bank).get());
  state_->SetObject("s", s.get());
  Run("s:WriteByte(0x1FF) s:WriteShort(-1) s:WriteInt(-1) s:WriteFloat(0.1) s:WriteLine('ok')");
  ASSERT_EQ(bank->Size(), 1 + 2 + 4 + 4 + 4);
  EXPECT_EQ(bank->PeekByte(0), 0xFF);
  EXPECT_EQ(bank->PeekByte(11), 'o');
  EXPECT_EQ(bank->PeekByte(13), 13);
  EXPECT_EQ(bank->PeekByte(14), 10);
  s->stream->Seek(0);
  EXPECT_EQ(Number("s:ReadByte()"), 255);
  EXPECT_EQ(Number("s:ReadShort()"), 65535);
  EXPECT_EQ(Number("s:ReadInt()"), -1);
  EXPECT_EQ(Number("s:ReadFloat()"), static_cast<double>(0.1f));
  // Reading past the end is a Lua error: the engine goes on.
  Run("s:ReadInt()");  // "ok\r\n"
  RunFails("s:ReadByte()", "Error reading from stream");
  // Without a wrapped stream, reads give 0 and writes do nothing.
  EXPECT_TRUE(True("NewTLuaStream():ReadInt() == 0 and NewTLuaStream():WriteLine('x') == 0"));
}

TEST_F(ScriptClasses, LuaStreamsWrappingThemselvesAreRefusedAndAChainStillForwards) {
  // A stream that wraps itself, a ring of two and a ring reached through a third stream
  // would forward for ever: each call is a Lua error instead.
  Run("a = NewTLuaStream() a.stream = a "
      "b = NewTLuaStream() c = NewTLuaStream() b.stream = c c.stream = b "
      "d = NewTLuaStream() d.stream = b");
  for (const char* call : {"a:ReadByte()", "a:WriteFloat(0/0)", "a:WriteLine('x')", "b:ReadFloat()", "c:WriteInt(1)",
                           "d:ReadShort()", "d:WriteByte(1)"})
    RunFails(call, "leads back to a stream it wraps");
  // A chain that ends in a real stream forwards through every link.
  Ref<TBank> bank = New<TBank>(0);
  state_->SetObject("bankstream", TBankStream::Create(bank).get());
  Run("e = NewTLuaStream() f = NewTLuaStream() g = NewTLuaStream() e.stream = f f.stream = g g.stream = bankstream "
      "e:WriteInt(7)");
  ASSERT_EQ(bank->Size(), 4);
  EXPECT_EQ(bank->PeekByte(0), 7);
}

}  // namespace
}  // namespace gh::test
