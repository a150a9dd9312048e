// Short scripts that once crashed, hung or ended the application, each reduced from a
// run of random script calls. Each must come back: a refused call is a Lua error that
// pcall catches, and the script goes on to the end. Built with the sweep (the
// sanitizer build runs them), where a use after free or an overflow also fails.
#include <gtest/gtest.h>

#include "support/app_runner.h"

namespace gh {
namespace {

using test::AppFolder;
using test::AppResult;

// Helpers every script starts with: check prints a failure, refused runs f and expects
// a Lua error holding the text, count counts a list's entries.
const char* const kHelpers = R"(
local function check(ok, what) if not ok then Print("FAIL " .. what) end end
local function refused(f, text, what)
  local ok, err = pcall(f)
  check(not ok and string.find(tostring(err), text, 1, true) ~= nil, what .. ": " .. tostring(err))
end
local function count(list)
  local n, e = 0, ListEnum(list)
  while e:HasNext() == 1 do e:NextObject(); n = n + 1 end
  return n
end
)";

AppResult RunScript(AppFolder& app, const std::string& script) {
  app.WriteStart(std::string(kHelpers) + script + "\nPrint(\"DONE\")\n");
  return app.Run(std::chrono::seconds(120));
}

void ExpectDone(const AppResult& r) {
  EXPECT_EQ(r.exitCode, 0) << r;
  EXPECT_FALSE(r.timedOut) << r;
  EXPECT_TRUE(r.LogHas("DONE")) << r;
  EXPECT_EQ(r.log.find("FAIL"), std::string::npos) << r;
}

// The terrain's constructor fails (its shader is not found) after the entity has
// joined its world's lists: none of them may keep it, and the world goes on.
TEST(HostileCalls, AFailedConstructorLeavesNoEntityBehind) {
  GH_REQUIRE_DISPLAY();
  AppFolder app;
  ExpectDone(RunScript(app, R"(
local w = CurrentWorld()
local lists = {"entities", "terrains", "bodies", "octreeupdatelist"}
local before = {}
for _, name in ipairs(lists) do before[name] = count(w[name]) end
ClearAbstractPaths()
refused(function() return CreateTerrain(256) end, "Shader file", "CreateTerrain without its shader")
refused(function() return NewTTerrain() end, "Shader file", "NewTTerrain without its shader")
for _, name in ipairs(lists) do check(count(w[name]) == before[name], name .. " keeps the terrain") end
GCCollect()
RenderWorld()
UpdateWorld(1)
SetWorldSize(Vec3(512, 512, 512))
RenderWorld()
Flip(0)
FreeWorld(w)
GCCollect()
)"));
}

}  // namespace
}  // namespace gh
