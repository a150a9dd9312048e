// Where scripts may come from, and what stops them: damaged or lying archive entries,
// network protocols, and engine-to-script calls nested without end. Each is a Lua
// error that the script goes on from, never the end of the program.
#include <zlib.h>

#include "platform/memory_stream.h"
#include "platform/stream_factory.h"
#include "platform/text.h"
#include "script/lua_fixture.h"
#include "tools/pak_writer.h"
#include "zip/entry_stream.h"

namespace gh::test {
namespace {

class ScriptSources : public LuaFixture {
protected:
  void SetUp() override {
    LuaFixture::SetUp();
    InitZipStreamModule();
  }
};

uint32_t Crc(const std::string& d) {
  return uint32_t(crc32(0, reinterpret_cast<const Bytef*>(d.data()), uInt(d.size())));
}

TEST_F(ScriptSources, DamagedOrLyingArchiveEntriesAreLuaErrors) {
  const std::string code = "ran = (ran or 0) + 1\n";
  const std::string deflated = DeflateRaw(std::string(3000, ' ') + code, 6);
  std::string damaged = deflated;
  damaged[2] = char(damaged[2] ^ 0xFF);
  const struct {
    const char* name;
    tools::RawZipEntry entry;
    const char* error;
  } cases[] = {
      {"bad CRC", {"a.lua", code, 0, Crc(code) ^ 1, code.size()}, "Zip data error"},
      {"damaged deflate data", {"a.lua", damaged, Z_DEFLATED, 0, 3000 + code.size()}, "Zip data error"},
      {"claims 4 GiB", {"a.lua", code, 0, Crc(code), 0xFFFFFFFFull}, "Zip file error"},
      {"claims 2^62 (zip64)", {"a.lua", code, 0, Crc(code), uint64_t(1) << 62, true}, "Zip file error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string archive = dir_.Write("hostile.pak", tools::HandArchive({c.entry}));
    const std::string entry = "zip::" + archive + "//a.lua";
    // Each way a script runs a file reports the damage, runs nothing and goes on.
    for (const std::string& call : {"dofile('" + entry + "')", "RunScript('" + entry + "', 0)",
                                    "RunScript('" + entry + "', 1)", "require('" + entry + "')"}) {
      SCOPED_TRACE(call);
      state_->executedfiles = New<TMap>();  // require tries each file once
      testing::internal::CaptureStdout();
      Run("result = " + call);
      std::string out = ToLower(testing::internal::GetCapturedStdout());  // require lower-cases the path
      EXPECT_EQ(Number("result"), 0);
      EXPECT_NE(out.find(ToLower("Lua error: cannot read " + entry + ": " + c.error)), std::string::npos) << out;
    }
    EXPECT_TRUE(True("ran == nil"));
  }
  // The same archive with a truthful entry runs.
  const std::string archive = dir_.Write("good.pak", tools::HandArchive({tools::TruthfulEntry("a.lua", code)}));
  Run("result = dofile('zip::" + archive + "//a.lua')");
  EXPECT_TRUE(True("result == 1 and ran == 1"));
}

// A protocol factory standing in for the network: it would serve any script asked of
// it, and counts what it was asked.
class FakeNetwork : public TStreamFactory {
  GH_OBJECT(FakeNetwork, TStreamFactory)
public:
  Ref<TStream> CreateStream(const std::string&, const std::string& protocol, const std::string& path, bool,
                            bool) override {
    if ((protocol != "http" && protocol != "tcp") || path.rfind("fake.script.host/", 0) != 0) return nullptr;
    ++asked;
    Ref<TBankStream> stream = TBankStream::Create(nullptr);
    stream->WriteString("fetched = true");
    stream->Seek(0);
    return stream;
  }
  int asked = 0;
};

TEST_F(ScriptSources, ScriptsAreNeverFetchedOverTheNetwork) {
  static Ref<FakeNetwork> network = [] {
    Ref<FakeNetwork> f = New<FakeNetwork>();
    RegisterStreamFactory(f);
    return f;
  }();
  network->asked = 0;
  // The factory serves the protocol to everyone else.
  ASSERT_TRUE(ReadStream("http::fake.script.host/x.lua"));
  ASSERT_EQ(network->asked, 1);
  network->asked = 0;
  for (const char* call : {"dofile('http::fake.script.host/x.lua')", "RunScript('http::fake.script.host/x.lua', 0)",
                           "RunScript('http::fake.script.host/x', 1)", "require('http::fake.script.host/x')",
                           "dofile('tcp::fake.script.host/x.lua')", "require('HTTP::fake.script.host/x')"}) {
    SCOPED_TRACE(call);
    testing::internal::CaptureStdout();
    Run(std::string("result = ") + call);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(Number("result"), 0);
  }
  EXPECT_EQ(network->asked, 0);
  EXPECT_TRUE(True("fetched == nil"));
}

TEST_F(ScriptSources, ScriptCallsNestOnlyToTheirLimit) {
  // Each level is one engine-to-script call; the chunk the test runs is the first. The
  // call past the limit is refused with a Lua error and every level below returns.
  const int limit = TLuaState::kMaxScriptNesting;
  dir_.Write("self.lua", "depth = depth + 1 dofile('self.lua')");
  dir_.Write("again.lua", "depth = depth + 1 require('self')");
  const struct {
    const char* name;
    const char* chunk;
    int depth;
  } cases[] = {
      {"a file that runs itself", "depth = 1 dofile('self.lua')", limit},
      {"require of a file that runs itself", "depth = 1 require('self')", limit},
      {"a string that runs itself through its state",
       "s = NewTLuaState() s:SetObject('me', s) "
       "s:DoString(\"depth = 1 function f() depth = depth + 1 me:DoString('f()') end me:DoString('f()')\") "
       "depth = s:GetInt('depth')",
       limit - 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    state_->executedfiles = New<TMap>();
    testing::internal::CaptureStdout();
    Run(c.chunk);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Number("depth"), c.depth);
    EXPECT_NE(out.find("Lua error: script calls nested too deeply (" + std::to_string(limit) + " levels)"),
              std::string::npos)
        << out.substr(0, 500);
  }
}

}  // namespace
}  // namespace gh::test
