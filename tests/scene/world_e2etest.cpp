// Worlds in the running application: no world without the physics library, and bodies
// falling under scripts.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/app_runner.h"

namespace gh {
namespace {

using test::AppFolder;
using test::AppResult;

// Counts log lines equal to the given text in full, so a warning printed twice, or only inside a
// longer line, is told apart from one printed exactly once.
int CountLines(const AppResult& r, const std::string& line) {
  auto lines = r.LogLines();
  return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

// With the physics library removed, the program still ends on its own with exit code 1 rather than
// timing out; the Newton warning appears once, neither the start folder nor start.lua runs, and
// nothing about OpenAL is logged.
TEST(WorldApp, WithoutThePhysicsLibraryThereIsNoWorldAndTheProgramEndsInOrder) {
  GH_REQUIRE_DISPLAY();
  AppFolder app;
  ASSERT_TRUE(app.Exists("libghphysics.so"));
  app.Remove("libghphysics.so");
  app.Write("Scripts/start/a.lua", "Print('start folder must not run')");
  app.WriteStart("Print('start.lua must not run')");
  AppResult r = app.Run();
  EXPECT_EQ(r.exitCode, 1) << r;
  EXPECT_FALSE(r.timedOut) << r;
  EXPECT_EQ(CountLines(r, "Warning: Failed to initialize Newton."), 1) << r;
  EXPECT_EQ(r.log.find("must not run"), std::string::npos) << r;
  EXPECT_EQ(r.log.find("OpenAL"), std::string::npos) << r;
}

TEST(WorldApp, AWorldMadeDuringTheRendererStartUpLeavesTheFirstWorldCurrent) {
  GH_REQUIRE_DISPLAY();
  AppFolder app;
  // Start-folder scripts run inside the first world's construction.
  app.Write("Scripts/start/a.lua", "inner = CreateWorld() Print('inner made')");
  // Inner was made inside the first world's construction, yet the first world is the current one
  // here; new pivots join it, and in each world a group made with no parent hangs from a root that
  // itself has no parent.
  app.WriteStart(R"(
    local first = CurrentWorld()
    Print("first is current " .. tostring(first ~= nil and first ~= inner))
    Print("entities join it " .. tostring(CreatePivot().world == first))
    -- Each world's root group (the parent of a new group) has no parent.
    local function RootIsFree()
      local root = GetGroupParent(CreateGroup(nil))
      return root ~= nil and GetGroupParent(root) == nil
    end
    Print("first root free " .. tostring(RootIsFree()))
    SetWorld(inner)
    Print("inner root free " .. tostring(RootIsFree()))
  )");
  AppResult r = app.Run();
  EXPECT_EQ(r.exitCode, 0) << r;
  EXPECT_TRUE(r.LogHasInOrder({"inner made", "first is current true", "entities join it true", "first root free true",
                               "inner root free true"}))
      << r;
}

TEST(WorldApp, ScriptsDropBodiesThatLandAndComeToRest) {
  GH_REQUIRE_DISPLAY();
  AppFolder app;
  // The floor's top is at y 0 and the 1 m box starts with its bottom 10 m above it; landed records
  // the first of 300 one-step updates after which the box's centre is below 0.52.
  app.WriteStart(R"(
    Collisions(1, 1, 1)
    local floor = CreateBodyBox(20, 1, 20)
    PositionEntity(floor, Vec3(0, -0.5, 0), 1)
    EntityType(floor, 1, 0)
    local box = CreateBodyBox(1, 1, 1)
    PositionEntity(box, Vec3(0, 10.5, 0), 1)
    EntityType(box, 1, 0)
    SetBodyMass(box, 1)
    local landed
    for i = 1, 300 do
      UpdateWorld(1)
      if not landed and EntityPosition(box, 1).y < 0.52 then landed = i end
    end
    Print("landed at step " .. tostring(landed))
    local p, v = EntityPosition(box, 1), GetBodyVelocity(box, 1)
    Print(string.format("resting at %.2f, speed %.2f", p.y, math.abs(v.y)))
  )");
  AppResult r = app.Run();
  // 1.43 s reached at step 86 is about 60 steps a second, so steps 85 to 87 are all accepted as
  // the landing step.
  EXPECT_EQ(r.exitCode, 0) << r;
  // Free fall over 10 m: 1.43 s, step 86.
  EXPECT_TRUE(r.LogHas("landed at step 85") || r.LogHas("landed at step 86") || r.LogHas("landed at step 87")) << r;
  // Resting on the floor, the box's centre stays half its height, 0.50, above y 0, with no
  // vertical speed left.
  EXPECT_TRUE(r.LogHas("resting at 0.50, speed 0.00")) << r;
}

}  // namespace
}  // namespace gh
