// The gearhaven executable, started for real in a temporary application folder.
#include <gtest/gtest.h>

#include <future>
#include <vector>

#include "support/app_runner.h"
#include "support/x_windows.h"

namespace gh {
namespace {

using std::chrono::seconds;
using test::AppFolder;
using test::AppResult;

// GraphicsWidth and GraphicsHeight report the 1360x768 window; the size line must be the last log
// line, the same text must reach stdout, and stderr must stay empty.
TEST(Startup, StartScriptLinesReachTheConsoleAndTheLog) {
  GH_REQUIRE_DISPLAY();
  AppFolder app;
  app.WriteStart("Print('hello from start.lua')\nPrint('size ' .. GraphicsWidth() .. 'x' .. GraphicsHeight())\n");
  AppResult r = app.Run();
  EXPECT_EQ(r.exitCode, 0) << r;
  EXPECT_TRUE(r.LogHasInOrder({"Vexmoor Engine 2.5", "hello from start.lua", "size 1360x768"})) << r;
  EXPECT_EQ(r.LogLines().back(), "size 1360x768") << r;
  EXPECT_NE(r.out.find("hello from start.lua\n"), std::string::npos) << r;
  // The log file has CR LF line ends.
  EXPECT_NE(app.Read("gearhaven.log").find("hello from start.lua\r\n"), std::string::npos);
  EXPECT_EQ(r.err, "") << r;
}

// Only files ending in .lua, in any letter case, run, in the order A.LUA, b.lua, c.lua, e.lua, so
// order reads Abc when start.lua runs; d.luac and notes.txt are skipped.
TEST(Startup, StartFolderScriptsRunFirstInListingOrder) {
  GH_REQUIRE_DISPLAY();
  AppFolder app;
  app.Write("Scripts/start/b.lua", "Print('b ran') order = (order or '') .. 'b'");
  app.Write("Scripts/start/A.LUA", "Print('A ran') order = (order or '') .. 'A'");
  app.Write("Scripts/start/c.lua", "Print('c ran') order = (order or '') .. 'c'");
  app.Write("Scripts/start/d.luac", "Print('d must not run')");
  app.Write("Scripts/start/notes.txt", "not a script");
  // The application functions come later: start-folder scripts cannot see them.
  app.Write("Scripts/start/e.lua", "Print('ExitApp seen: ' .. tostring(ExitApp ~= nil))");
  app.WriteStart("Print('start.lua after ' .. order)");
  AppResult r = app.Run();
  EXPECT_EQ(r.exitCode, 0) << r;
  // The Invoking lines carry the absolute path of the start folder, built here from the AppFolder
  // path.
  std::string folder = app.path().string() + "/Scripts/start/";
  EXPECT_TRUE(r.LogHasInOrder({"Conditional render supported: 0", "Invoking script \"" + folder + "A.LUA\"...",
                               "A ran", "Invoking script \"" + folder + "b.lua\"...", "b ran",
                               "Invoking script \"" + folder + "c.lua\"...", "c ran", "ExitApp seen: false",
                               "start.lua after Abc"}))
      << r;
  EXPECT_EQ(r.log.find("d must not run"), std::string::npos) << r;
}

// require('abstract::helper') finds Scripts/lib/Helper.lua even though the name gives neither the
// folder nor the letter case; the file returns nothing, and require's result prints as 1.
TEST(Startup, FilesOfTheApplicationFolderHaveAbstractNames) {
  GH_REQUIRE_DISPLAY();
  AppFolder app;
  app.Write("Scripts/lib/Helper.lua", "Print('helper ran')");
  app.WriteStart("Print('require gave ' .. require('abstract::helper'))");
  AppResult r = app.Run();
  EXPECT_EQ(r.exitCode, 0) << r;
  EXPECT_TRUE(r.LogHasInOrder({"helper ran", "require gave 1"})) << r;
}

// The default start.lua is removed first; with only Start.LUA present that file runs, and among
// several case variants exactly start.lua runs.
TEST(Startup, StartScriptIsFoundInAnyCaseTheExactNameFirst) {
  GH_REQUIRE_DISPLAY();
  const struct {
    const char* name;
    std::vector<const char*> files;  // each prints its own name
    const char* runs;
  } cases[] = {
      {"other case only", {"Start.LUA"}, "Start.LUA"},
      {"exact name among others", {"START.lua", "start.lua", "Start.Lua"}, "start.lua"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppFolder app;
    app.Remove("start.lua");
    for (const char* file : c.files) app.Write(file, std::string("Print('ran ") + file + "')");
    AppResult r = app.Run();
    EXPECT_EQ(r.exitCode, 0) << r;
    EXPECT_TRUE(r.LogHas(std::string("ran ") + c.runs)) << r;
    // The search starts 4 characters past the match, the length of "ran ", so it finds only a
    // second "ran " after the first; one before it would go unnoticed.
    EXPECT_EQ(r.log.find("ran ", r.log.find(std::string("ran ") + c.runs) + 4), std::string::npos) << r;
  }
}

// One row of the start-failure table: the script to write and the text that stderr must contain.
struct FailingStart {
  const char* name;
  const char* script;  // nullptr: no start.lua at all
  const char* message;
};

// Every failure exits with 1, shows its message on stderr, never runs the lines after the error,
// and still logs the conditional render line, so start-up gets that far before it reaches the
// script.
TEST(Startup, StartScriptFailuresShowTheirMessageAndEndWithOne) {
  GH_REQUIRE_DISPLAY();
  const FailingStart cases[] = {
      {"missing", nullptr, "cannot open start.lua"},
      {"syntax error", "Print('before')\nlocal x = = 1\n", "start.lua:2:"},
      {"runtime error", "Print('before')\nerror('it broke')\nPrint('after')\n", "start.lua:2: it broke"},
  };
  for (const FailingStart& c : cases) {
    SCOPED_TRACE(c.name);
    AppFolder app;
    if (c.script)
      app.WriteStart(c.script);
    else
      app.Remove("start.lua");
    AppResult r = app.Run();
    EXPECT_EQ(r.exitCode, 1) << r;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r;
    EXPECT_EQ(r.log.find("after"), std::string::npos) << r;
    EXPECT_TRUE(r.LogHas("Conditional render supported: 0")) << r;
  }
}

// Removing the physics library makes start-up log a warning and exit with 1 before start.lua runs.
TEST(Startup, WithoutThePhysicsLibraryThereIsNoWorldAndTheProgramEnds) {
  GH_REQUIRE_DISPLAY();
  AppFolder app;
  app.Remove("libghphysics.so");
  app.WriteStart("Print('must not run')");
  AppResult r = app.Run();
  EXPECT_EQ(r.exitCode, 1) << r;
  EXPECT_TRUE(r.LogHas("Warning: Failed to initialize Newton.")) << r;
  EXPECT_EQ(r.log.find("must not run"), std::string::npos) << r;
}

TEST(Startup, ExitAppEndsAtOnceWithTheLogComplete) {
  GH_REQUIRE_DISPLAY();
  AppFolder app;
  app.WriteStart(
      "for i = 1, 200 do Print('line ' .. i) end\n"
      "ExitApp()\n"
      "Print('after ExitApp')\n");
  AppResult r = app.Run();
  EXPECT_EQ(r.exitCode, 0) << r;
  EXPECT_EQ(r.LogLines().back(), "line 200") << r;
  EXPECT_EQ(r.log.find("after ExitApp"), std::string::npos) << r;
}

TEST(Startup, FlipCallsTheScriptsFlipHookFirst) {
  GH_REQUIRE_DISPLAY();
  AppFolder app;
  app.WriteStart(
      "flips = 0\n"
      "function FlipHook() flips = flips + 1 Print('hook ' .. flips) end\n"
      "for i = 1, 3 do Flip(0) Print('flipped ' .. i) end\n"
      "FlipHook = function() error('hook failed') end\n"
      "Flip(0)\n"
      "Print('still running')\n");
  AppResult r = app.Run();
  EXPECT_EQ(r.exitCode, 0) << r;
  EXPECT_TRUE(r.LogHasInOrder({"hook 1", "flipped 1", "hook 2", "flipped 2", "hook 3", "flipped 3"})) << r;
  // A failing hook is reported and the flip goes on.
  EXPECT_TRUE(r.LogHasInOrder({"Lua error: start.lua:4: hook failed", "still running"})) << r;
}

// The hook calls Flip, which calls the hook again; the nesting stops at 200 levels with an error
// message, and depth ends at 200.
TEST(Startup, AFlipHookThatFlipsNestsOnlyToTheLimit) {
  GH_REQUIRE_DISPLAY();
  AppFolder app;
  app.WriteStart(
      "depth = 0\n"
      "function FlipHook() depth = depth + 1 Flip(0) end\n"
      "Flip(0)\n"
      "Print('depth ' .. depth)\n");
  AppResult r = app.Run();
  EXPECT_EQ(r.exitCode, 0) << r;
  // start.lua's own call is no script call of the engine's: every one of the 200 levels is a hook.
  EXPECT_TRUE(r.LogHasInOrder({"Lua error: script calls nested too deeply (200 levels)", "depth 200"})) << r;
}

TEST(Startup, OpensA1360By768WindowTitledGearhaven) {
  GH_REQUIRE_DISPLAY();
  AppFolder app;
  // The window is open before start.lua runs; the script says when it runs.
  app.WriteStart(
      "io.open('running', 'w'):close()\n"
      "local t = Millisecs()\n"
      "while not io.open('stop') and Millisecs() - t < 30000 do Flip(-1) end\n"
      "Print('stopped')\n");
  // Run blocks until the program exits, so it runs on another thread while this loop polls every
  // 10 ms until the script has made the running file or the run has already ended.
  auto run = std::async(std::launch::async, [&] { return app.Run(); });
  while (!app.Exists("running") && run.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
  }
  // Tests running beside this one open windows of the same title on the shared display.
  const test::XWindowInfo window = test::FindXWindow("Gearhaven", app.RunningPid());
  app.Write("stop", "");
  AppResult r = run.get();
  ASSERT_TRUE(window.found) << r;
  EXPECT_EQ(window.width, 1360);
  EXPECT_EQ(window.height, 768);
  EXPECT_EQ(r.exitCode, 0) << r;
  EXPECT_TRUE(r.LogHas("stopped")) << r;
}

TEST(Startup, WithoutGLSL120TheProgramEndsWithTheErrorOnStandardError) {
  GH_REQUIRE_DISPLAY();
  AppFolder app;
  app.WriteStart("Print('must not run')");
  // With these overrides Mesa reports no shading language version at all.
  AppResult r = app.Run(seconds(60), {"MESA_GL_VERSION_OVERRIDE=2.0", "MESA_GLSL_VERSION_OVERRIDE=110"});
  const std::string error =
      "Error: GLSL 1.20 is not supported.  Please update your graphics drivers or replace your hardware.";
  EXPECT_EQ(r.exitCode, 255) << r;
  EXPECT_NE(r.err.find(error), std::string::npos) << r;
  EXPECT_TRUE(r.LogHasInOrder({"Vexmoor Engine 2.5", "GLSL Version: ", error})) << r;
  EXPECT_EQ(r.log.find("must not run"), std::string::npos) << r;
}

TEST(Startup, TheDemoEndsByItselfWhenTimed) {
  GH_REQUIRE_DISPLAY();
  AppFolder app;  // the shipped demo start.lua
  // With no start.lua written the shipped demo runs; GEARHAVEN_DEMO_SECONDS=1 makes it end by
  // itself well inside the 60 s deadline, and its last log line must be a Demo line.
  AppResult r = app.Run(seconds(60), {"GEARHAVEN_DEMO_SECONDS=1"});
  EXPECT_EQ(r.exitCode, 0) << r;
  EXPECT_FALSE(r.timedOut);
  EXPECT_TRUE(r.LogHasInOrder({"Demo: window 1360 x 768", "Demo: ending by itself after 1 seconds"})) << r;
  EXPECT_EQ(r.LogLines().back().rfind("Demo: ", 0), 0u) << r;
}

}  // namespace
}  // namespace gh
