// The application functions driven by the real world update of the running program.
#include <gtest/gtest.h>

#include "support/app_runner.h"

namespace gh {
namespace {

// p's Tick must run once per UpdateWorld, giving 2 after two updates, while q's Broken raises on
// every update without any Lua error reaching the log; once p is cleared, a third update adds
// nothing.
TEST(AppFunctions, UpdateCallbacksRunInTheWorldUpdateAndTheirErrorsAreIgnored) {
  GH_REQUIRE_DISPLAY();
  test::AppFolder app;
  app.WriteStart(R"(
    ticks = 0
    function Tick(e) ticks = ticks + 1 assert(e == p) end
    function Broken(e) error('ignored') end
    p = CreatePivot()
    q = CreatePivot()
    SetEntityCallback(p, 'Tick', 8)
    SetEntityCallback(q, 'Broken', 8)
    UpdateWorld(1)
    UpdateWorld(1)
    Print('ticks ' .. ticks)
    SetEntityCallback(p, '', 8)
    UpdateWorld(1)
    Print('ticks after clearing ' .. ticks)
  )");
  test::AppResult r = app.Run();
  EXPECT_EQ(r.exitCode, 0) << r;
  EXPECT_TRUE(r.LogHasInOrder({"ticks 2", "ticks after clearing 2"})) << r;
  EXPECT_EQ(r.log.find("Lua error"), std::string::npos) << r;
}

TEST(AppFunctions, ARuntimeErrorInACallbackPrintsTheTracebackAndEndsWithOne) {
  GH_REQUIRE_DISPLAY();
  // Unlike error(), which the previous test shows is ignored, RunTimeError inside either callback
  // kind ends the program with exit code 1 and a traceback; the collision case drops a massed box
  // onto the ground, both of entity type 1, over up to 120 updates.
  const struct {
    const char* name;
    const char* script;
  } cases[] = {
      {"update", "p = CreatePivot() SetEntityCallback(p, 'Failing', 8) UpdateWorld(1)"},
      {"collision", R"(
        Collisions(1, 1, 1)
        ground = CreateBodyBox(10, 1, 10) EntityType(ground, 1)
        box = CreateBodyBox(1, 1, 1) EntityType(box, 1) SetBodyMass(box, 1)
        PositionEntity(box, Vec3(0, 1, 0), 1)
        SetEntityCallback(box, 'Failing', 3)
        for i = 1, 120 do UpdateWorld(1) end
      )"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::AppFolder app;
    // Failing is defined ahead of each case's script, and the Print appended after it must never
    // run.
    app.WriteStart(std::string("function Failing() RunTimeError('boom in the callback') end\n") + c.script +
                   "\nPrint('not reached')\n");
    test::AppResult r = app.Run();
    EXPECT_EQ(r.exitCode, 1) << r;
    EXPECT_TRUE(r.LogHas("stack traceback:")) << r;
    EXPECT_NE(r.log.find("in function 'RunTimeError'"), std::string::npos) << r;
    EXPECT_EQ(r.log.find("not reached"), std::string::npos) << r;
  }
}

// The box starts at height 3 above the ground and falls onto it; Hit prints only on its first
// call, checking that a is the box and b the ground, and counts every call in hits.
TEST(AppFunctions, CollisionCallbacksGetBothEntities) {
  GH_REQUIRE_DISPLAY();
  test::AppFolder app;
  app.WriteStart(R"(
    Collisions(1, 1, 1)
    ground = CreateBodyBox(10, 1, 10)
    EntityType(ground, 1)
    box = CreateBodyBox(1, 1, 1)
    EntityType(box, 1)
    SetBodyMass(box, 1)
    PositionEntity(box, Vec3(0, 3, 0))
    hits = 0
    function Hit(a, b)
      if hits == 0 then Print('hit ' .. tostring(a == box) .. ' ' .. tostring(b == ground)) end
      hits = hits + 1
    end
    SetEntityCallback(box, 'Hit', 3)
    for i = 1, 180 do UpdateWorld(1) end
    Print('hits seen ' .. tostring(hits > 0))
  )");
  test::AppResult r = app.Run();
  EXPECT_EQ(r.exitCode, 0) << r;
  EXPECT_TRUE(r.LogHasInOrder({"hit true true", "hits seen true"})) << r;
}

}  // namespace
}  // namespace gh
