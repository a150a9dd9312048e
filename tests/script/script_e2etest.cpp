// The gearhaven executable running scripts: how script failures end (or do not end)
// the program, and what scripts may load.
#include <gtest/gtest.h>

#include "support/app_runner.h"
#include "support/script_checks.h"

namespace gh {
namespace {

using test::AppFolder;
using test::AppResult;

// Error raised two levels deep, inside a function of a file run by dofile from start.lua: the
// program ends with exit code 1, and its report goes to the log as a traceback rather than to
// stderr.
TEST(ScriptRuns, RuntimeErrorUnderDofilePrintsTheTracebackAndEndsWithOne) {
  GH_REQUIRE_DISPLAY();
  AppFolder app;
  app.Write("inner.lua", "function explode()\n  RunTimeError('boom from inner')\nend\nexplode()\n");
  app.WriteStart("Print('before')\ndofile('inner.lua')\nPrint('after')\n");
  AppResult r = app.Run();
  EXPECT_EQ(r.exitCode, 1) << r;
  // The error's own text comes first: the traceback alone does not say what went wrong.
  EXPECT_TRUE(r.LogHasInOrder({"before", "boom from inner", "stack traceback:"})) << r;
  // The traceback names the Lua function that raised the error, so the failing frame in inner.lua
  // can be found from the log alone.
  EXPECT_NE(r.log.find("explode"), std::string::npos) << r;
  // No "after" line means dofile did not return to start.lua: the error ended the program at that
  // point.
  EXPECT_EQ(r.log.find("after"), std::string::npos) << r;
  EXPECT_EQ(r.err.find("boom"), std::string::npos) << "no message box for a traceback: " << r;
}

// With no script call around the error, the message lands on stderr and the exit code is 255, not
// the 1 seen under dofile.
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

// A Lua error inside an engine command, such as ListEnum given a number, is reported, and dofile
// returns 0 instead of ending the program.
TEST(ScriptRuns, LuaErrorsInCommandsAreReportedAndTheScriptGoesOn) {
  GH_REQUIRE_DISPLAY();
  AppFolder app;
  app.Write("bad.lua", "ListEnum(5)\n");
  app.Write("fine.lua", "return 1, 2, 3\n");
  // dofile of fine.lua is expected to print 1, not the chunk's 1, 2, 3: the engine's dofile gives
  // a success flag. Example: 'bad.lua' gives 0 and 'fine.lua' gives 1.
  app.WriteStart(
      "Print('dofile bad: ' .. dofile('bad.lua'))\n"
      "Print('dofile fine: ' .. dofile('fine.lua'))\n"
      "Print('dofile missing: ' .. dofile('missing.lua'))\n"
      "Print('pcall: ' .. tostring(pcall(ListEnum, 1)))\n"
      "Print('done')\n");
  AppResult r = app.Run();
  EXPECT_EQ(r.exitCode, 0) << r;
  // The "cannot open" line comes before "dofile missing: 0" because the error is printed while
  // dofile runs, before Print gets its concatenated result.
  EXPECT_TRUE(r.LogHasInOrder({"dofile bad: 0", "dofile fine: 1", "Lua error: cannot open missing.lua",
                               "dofile missing: 0", "pcall: false", "done"}))
      << r;
  // Only the presence of bad.lua's error text is checked, not its place among the ordered lines.
  EXPECT_NE(r.log.find("Value at index (1) is not an object."), std::string::npos) << r;
}

}  // namespace
}  // namespace gh

namespace gh {
namespace {

// The math classes reached from start.lua, with worked values of the math library.
TEST(ScriptRuns, MathClassesFromAScript) {
  GH_REQUIRE_DISPLAY();
  AppFolder app;
  // The check helpers are prepended to the script. Worked values: Dot((1,2,3),(4,5,6)) = 4 + 10 +
  // 18 = 32, and the distance from the origin to (3,4,0) is 5.
  app.WriteStart(std::string(test::kScriptChecks) + R"(
tolerance = 1e-5

check('Vec3() is zero', vnear(Vec3(), 0, 0, 0))
check('script Vec3(1) passes 0 for the rest', vnear(Vec3(1), 1, 0, 0))
check('NewVec3 fields', vnear(NewVec3(), 0, 0, 0))
local v = NewVec3() v.x = 2
check('field write', v.x == 2)
check('Dot', Dot(Vec3(1, 2, 3), Vec3(4, 5, 6)) == 32)
check('Cross', vnear(Cross(Vec3(1, 0, 0), Vec3(0, 1, 0)), 0, 0, 1))
check('PointDistance', near(PointDistance(Vec3(0, 0, 0), Vec3(3, 4, 0)), 5))
check('TVec2 Length', near(Vec2(3, 4):Length(), 5))
check('Vec3 equal by components', Vec3(1, 2, 3) == Vec3(1, 2, 3))
check('Vec3 not total: both below', Vec3(1, 0, 0) < Vec3(0, 1, 0) and Vec3(0, 1, 0) < Vec3(1, 0, 0))
check('Vec3 above', not (Vec3(2, 2, 2) <= Vec3(1, 2, 2)))
check('Vec3 against another class is unequal', Vec3(0, 0, 0) ~= Quat(0, 0, 0, 0))
local m = NewTMat4()
check('NewTMat4 is zero', m.ix == 0 and m.tw == 0)
check('GetRow outside 0..3 is nil', m:GetRow(5) == nil)
check('TMat4 has no I', not pcall(function() return m.I end))
check('TMat4 has J', type(m.J) == 'function')
check('TQuat has no ToAngleAxis', not pcall(function() return Quat(0, 0, 0, 1).ToAngleAxis end))
local a, b = NewTAABB(), NewTAABB()
a.x0, a.y0, a.z0, a.x1, a.y1, a.z1 = 0, 0, 0, 1, 1, 1
b.x0, b.y0, b.z0, b.x1, b.y1, b.z1 = -1, 0, 0, 0, 1, 1
a:Update()
local oldw = a.w
a:Add(b)
check('AABB Add corners', a.x0 == -1 and a.x1 == 1 and a.z1 == 1)
check('AABB Add keeps sizes until Update', a.w == oldw)
local unit = NewTAABB()
unit.x1, unit.y1, unit.z1 = 1, 1, 1
check('IntersectsRay through', unit:IntersectsRay(Vec3(-1, 0.5, 0.5), Vec3(2, 0.5, 0.5)) == 1)
check('IntersectsRay beside', unit:IntersectsRay(Vec3(2, 0.5, 0.5), Vec3(3, 0.5, 0.5)) == 0)
local solid = NewTSolid()
check('AddFace with numbers gets the empty array', pcall(solid.AddFace, solid, {0, 1, 2}))
check('AddFace with a number raises', not pcall(solid.AddFace, solid, 5))
check('a nil receiver raises', not pcall(Vec3(1, 2, 3).Length, nil))
check('an object of another class as receiver raises', not pcall(Vec3(1, 2, 3).Length, Quat(0, 0, 0, 1)))
Print('done ' .. failures)
)");
  AppResult r = app.Run();
  // The verdict rests on the log that the script writes through its checks and its final "done"
  // line with the failure count.
  test::ExpectScriptChecksPassed(r);
}

}  // namespace
}  // namespace gh
