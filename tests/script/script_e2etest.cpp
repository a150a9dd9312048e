// The gearhaven executable running scripts: how script failures end (or do not end)
// the program, and what scripts may load.
#include <gtest/gtest.h>

#include "support/app_runner.h"

namespace gh {
namespace {

using test::AppFolder;
using test::AppResult;

TEST(ScriptRuns, RuntimeErrorUnderDofilePrintsTheTracebackAndEndsWithOne) {
  GH_REQUIRE_DISPLAY();
  AppFolder app;
  app.Write("inner.lua", "function explode()\n  RunTimeError('boom from inner')\nend\nexplode()\n");
  app.WriteStart("Print('before')\ndofile('inner.lua')\nPrint('after')\n");
  AppResult r = app.Run();
  EXPECT_EQ(r.exitCode, 1) << r;
  EXPECT_TRUE(r.LogHasInOrder({"before", "stack traceback:"})) << r;
  EXPECT_NE(r.log.find("explode"), std::string::npos) << r;
  EXPECT_EQ(r.log.find("after"), std::string::npos) << r;
  EXPECT_EQ(r.err.find("boom"), std::string::npos) << "no message box for a traceback: " << r;
}

TEST(ScriptRuns, RuntimeErrorWithNoScriptCallAroundItEndsWith255) {
  GH_REQUIRE_DISPLAY();
  AppFolder app;
  app.WriteStart("Print('before')\nRunTimeError('boom in start')\nPrint('after')\n");
  AppResult r = app.Run();
  EXPECT_EQ(r.exitCode, 255) << r;
  EXPECT_NE(r.err.find("boom in start"), std::string::npos) << r;
  EXPECT_TRUE(r.LogHas("before")) << r;
  EXPECT_FALSE(r.LogHas("after")) << r;
}

TEST(ScriptRuns, LuaErrorsInCommandsAreReportedAndTheScriptGoesOn) {
  GH_REQUIRE_DISPLAY();
  AppFolder app;
  app.Write("bad.lua", "ListEnum(5)\n");
  app.Write("fine.lua", "return 1, 2, 3\n");
  app.WriteStart(
      "Print('dofile bad: ' .. dofile('bad.lua'))\n"
      "Print('dofile fine: ' .. dofile('fine.lua'))\n"
      "Print('dofile missing: ' .. dofile('missing.lua'))\n"
      "Print('pcall: ' .. tostring(pcall(ListEnum, 1)))\n"
      "Print('done')\n");
  AppResult r = app.Run();
  EXPECT_EQ(r.exitCode, 0) << r;
  EXPECT_TRUE(r.LogHasInOrder({"dofile bad: 0", "dofile fine: 1", "Lua error: cannot open missing.lua",
                               "dofile missing: 0", "pcall: false", "done"}))
      << r;
  EXPECT_NE(r.log.find("Value at index (1) is not an object."), std::string::npos) << r;
}

TEST(ScriptRuns, ScriptsAreNeverFetchedOverTheNetwork) {
  GH_REQUIRE_DISPLAY();
  AppFolder app;
  app.Write("local.lua", "Print('local ran')");
  app.WriteStart(
      "Print('http: ' .. dofile('http::127.0.0.1:9/x.lua'))\n"
      "Print('tcp: ' .. RunScript('tcp::127.0.0.1:9/x.lua', 0))\n"
      "Print('local: ' .. RunScript('local.lua', 1))\n"
      "Print('again: ' .. require('local'))\n");
  AppResult r = app.Run();
  EXPECT_EQ(r.exitCode, 0) << r;
  EXPECT_TRUE(r.LogHasInOrder({"Lua error: cannot open http::127.0.0.1:9/x.lua", "http: 0",
                               "Lua error: cannot open tcp::127.0.0.1:9/x.lua", "tcp: 0", "local ran",
                               "local: 1", "again: 1"}))
      << r;
}

}  // namespace
}  // namespace gh
