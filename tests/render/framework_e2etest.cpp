// The framework from a running application's script, as a game uses it: the framework
// commands, the TFramework, TLayer and TRenderer members and constructor globals, a
// frame loop with effects switched on and off, and bad input a script can catch.
#include <gtest/gtest.h>

#include "support/app_runner.h"

namespace gh {
namespace {

// Runs one start script in a real application and passes only if the script reaches its end; the
// script holds every check and the C++ side only reads the exit code and the log. Inside the
// script, `fails` calls a function under pcall, raises its own error if that call succeeded, and
// returns the caught error text. This is how the script shows that nil arguments raise errors it
// can catch.
TEST(FrameworkApp, ScriptsDriveTheFramework) {
  GH_REQUIRE_DISPLAY();
  test::AppFolder app;
  // The sections depend on one another in order. The scene and effects are set on `fw` before the
  // three frames. The water height -2 decides PointSubmerged: -3 is below it and gives 1, while -2
  // lies on the surface and gives 0. ResetFramework runs before the constructor checks. `fw` must
  // still be current when `second` is made, so that freeing `fw` leaves no framework current.
  app.WriteStart(R"(
    local function fails(f, ...) local ok, err = pcall(f, ...) assert(not ok, "no error") return tostring(err) end
    local first = CurrentWorld()

    -- Commands before any framework do nothing.
    assert(RenderFramework() == 0 and UpdateFramework() == 0 and SetBloom(1) == 0 and SetZoom(2) == 0)
    assert(FreeFramework(nil) == 0 and ResetFramework(nil) == 0)

    local fw = CreateFramework()
    assert(fw ~= nil and fw.statsEnabled == 1 and fw.listener ~= nil)
    assert(CurrentWorld() == fw.main.world and CurrentWorld() ~= first)
    assert(fw.main.camera ~= nil and fw.background.world ~= fw.transparency.world)
    local r = fw.renderer
    assert(r.waterenabled == 0 and r.waterheight == 0 and r.wavespeed == 1 and r.waterpatch == nil)

    -- A scene in the main world, current between the framework calls.
    local cube = CreateCube(nil)
    PositionEntity(cube, Vec3(0, 0, 5), 1)
    EntityColor(cube, Vec4(1, 0, 0, 1))
    local bg = Vec4(0.1, 0.2, 0.3, 1)
    SetBackgroundColor(bg)
    SetBackgroundMode(1)
    SetDistanceFog(1) SetDistanceFogColor(Vec4(1, 1, 1, 1)) SetDistanceFogRange(10, 100) SetDistanceFogAngle(0, 20)
    SetContrast(1.1) SetSaturation(0.9) SetBrightness(1.05)
    SetNearDOF(1) SetNearDOFRange(0, 2) SetNearDOFStrength(0.5)
    SetFarDOF(1) SetFarDOFRange(50, 100) SetFarDOFStrength(0.5)
    SetBloom(1) SetHDR(1) SetGodRays(1) SetSSAO(1) SetAntialias(1)
    SetWater(1) SetWaterHeight(-2) SetWaterWaveSpeed(2) SetWaterColor(Vec4(0.8, 0.9, 1, 1), nil)
    SetWaterSoftness(2) SetWaterVisibility(1, 40) SetWaterAmplitude(3) SetReflectionElements(0xB313)
    SetSkybox(nil) SetStats(2) SetZoom(1)
    assert(r.waterenabled == 1 and r.waterheight == -2 and r.wavespeed == 2)
    for i = 1, 3 do
      UpdateFramework()
      assert(CurrentWorld() == fw.main.world)
      RenderFramework()
      assert(CurrentWorld() == fw.main.world)
      Flip(0)
    end
    assert(r.waterpatch ~= nil and r.watertransparencyreflectioncamera ~= nil)
    assert(r:PointSubmerged(Vec3(0, -3, 0)) == 1 and r:PointSubmerged(Vec3(0, -2, 0)) == 0)

    -- The renderer's setters as methods, on a renderer of its own too.
    local own = NewTRenderer()
    assert(own:SetBloom(1) == 0 and own:SetWaterColor(Vec4(1, 1, 1, 1), Vec4(0, 0, 0, 1)) == 0)
    assert(own:SetSkybox(nil) == 0 and own:SetSSAO(2) == 0 and own:SetWater(1) == 0 and own:SetWater(0) == 0)
    own.wavespeed = 3
    assert(own.wavespeed == 3)
    fails(own.SetBackgroundColor, own, nil)
    fails(SetBackgroundColor, nil)
    fails(own.PointSubmerged, own, nil)

    -- Fields a script may write; a layer without its world is left out.
    local main = fw.main
    local world = main.world
    main.world = nil
    RenderFramework() UpdateFramework()
    main.world = world
    fw:SetStats(0) fw:SetZoom(2) fw:Update() fw:Render()
    assert(fw.statsEnabled == 0 and fw.main.camera.zoom == 2)
    SetWater(0) SetHDR(0) SetBloom(0) SetGodRays(0) SetSSAO(0) SetAntialias(0) SetNearDOF(0) SetFarDOF(0)
    RenderFramework()

    -- Reset frees the script's entities and keeps the framework's.
    ResetFramework(nil)
    assert(EntityExists(cube) == 0 and EntityExists(fw.main.camera) == 1 and EntityExists(fw.listener) == 1)

    -- The constructor globals; a framework made by its constructor is current and empty.
    local layer = NewTLayer()
    assert(layer.world == nil and layer.camera == nil)
    local empty = NewTFramework()
    assert(empty.main == nil and empty.renderer == nil and empty.statsEnabled == 1)
    assert(RenderFramework() == 0 and UpdateFramework() == 0 and SetWater(1) == 0)
    empty:Free()
    assert(RenderFramework() == 0)

    -- Two frameworks; freeing the current one leaves no framework current.
    local second = CreateFramework()
    FreeFramework(fw)
    assert(fw.main == nil and fw.renderer == nil)
    RenderFramework()
    second:Free()
    assert(RenderFramework() == 0 and SetBloom(1) == 0)
    Print("framework script done")
  )");
  // Run starts the application on the folder's start script and returns once it ends, with the
  // exit code and the captured log.
  test::AppResult r = app.Run();
  // Streaming `r` into the expectation puts the run's result into the failure message.
  EXPECT_EQ(r.exitCode, 0) << r;
  // Print is the script's last statement, so this line in the log shows that no assert or uncaught
  // error stopped the script earlier.
  EXPECT_TRUE(r.LogHas("framework script done")) << r;
}

}  // namespace
}  // namespace gh
