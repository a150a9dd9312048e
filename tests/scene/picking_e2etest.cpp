// Picks as scripts in the running application use them: TPick and its fields, the pick
// commands, collision types, and bad arguments as Lua errors.
#include <gtest/gtest.h>

#include "support/app_runner.h"
#include "support/script_checks.h"

namespace gh {
namespace {

using test::AppFolder;
using test::AppResult;

// Picks land within a millimetre.
constexpr const char* kPickTolerance = "tolerance = 1e-3\n";

TEST(PickingApp, PicksFromScripts) {
  GH_REQUIRE_DISPLAY();
  AppFolder app;
  // The script runs after kScriptChecks and the tolerance line, so it can use check, near and
  // fails, and it ends by printing its failure count. The near cube at z = 3 has its face at 2.5,
  // where the line pick must land.
  app.WriteStart(std::string(test::kScriptChecks) + kPickTolerance + R"(
    local fresh = NewTPick()
    check('new pick', fresh.entity == nil and fresh.surface == nil and fresh.triangle == 0 and
                      fresh.vegetationindex == 0 and fresh.position.x == 0 and not rawequal(fresh.normal, fresh.position))

    local nearCube, farCube = CreateCube(nil), CreateCube(nil)
    PositionEntity(nearCube, Vec3(0, 0, 3), 1)
    PositionEntity(farCube, Vec3(0, 0, 6), 1)
    local p = LinePick(Vec3(0.25, 0, -5), Vec3(0.25, 0, 20), 0, 0)
    check('line pick', p ~= nil and p.entity == nearCube and p.surface ~= nil)
    check('hit', near(p.position.z, 2.5) and near(p.normal.z, -1) and p.triangle >= 0 and p.vegetationindex == -1)
    check('miss', LinePick(Vec3(5, 5, 5), Vec3(6, 6, 6), 0, 0) == nil)

    local eye = CreatePivot(nil)
    check('entity pick', EntityPick(eye, 10, 0, 0).entity == nearCube and EntityPick(eye, 1, 0, 0) == nil)
    check('point visible', PointVisible(Vec3(0, 0, 0), Vec3(0, 0, 2), 0, 0) == 1 and
                           PointVisible(Vec3(0, 0, 0), Vec3(0, 0, 10), 0, 0) == 0)
    check('entity visible', EntityVisible(nearCube, farCube, 0, 0) == 0)

    -- Collision types: the table decides what a typed pick sees.
    EntityType(nearCube, 2, 0)
    EntityType(farCube, 3, 0)
    Collisions(1, 3, 1)
    check('typed pick', LinePick(Vec3(0, 0, -5), Vec3(0, 0, 20), 0, 1).entity == farCube)

    -- Bad arguments are Lua errors that pcall catches.
    check('nil point', fails(LinePick, nil, Vec3(0, 0, 1), 0, 0))
    check('nil entity', fails(EntityPick, nil, 1, 0, 0))
    check('wrong class', fails(EntityVisible, eye, Vec3(0, 0, 0), 0, 0))
    FreeEntity(nearCube)
    check('freed mesh gone', LinePick(Vec3(0, 0, -5), Vec3(0, 0, 20), 0, 0).entity == farCube)
    Print('done ' .. failures)
  )");
  // Runs the application on the written start script and judges the outcome by the script's own
  // checks.
  AppResult r = app.Run();
  test::ExpectScriptChecksPassed(r);
}

}  // namespace
}  // namespace gh
