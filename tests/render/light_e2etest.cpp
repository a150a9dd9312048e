// Lights from a running application's script: the light commands, the four classes'
// methods, fields and constructor globals, a frame the script composes itself (the
// world into a G-buffer, RenderLights into a light buffer), and bad input a script can
// catch.
#include <gtest/gtest.h>

#include "platform/pixmap.h"
#include "support/app_runner.h"

namespace gh {
namespace {

// The script's own asserts check the light commands, fields and bad input inside the app; the C++
// side then checks that the app exited cleanly, reached its last Print, logged the three warnings
// in the order the script caused them, and saved pictures with the expected colours.
TEST(LightApp, ScriptsDriveLightsAndComposeTheirOwnLitFrame) {
  GH_REQUIRE_DISPLAY();
  test::AppFolder app;
  // The script's buffers are 128 by 128 and its camera looks straight down from a height of 10.
  // The red point light at x = -4 and the green spot at x = 4 therefore light the floor left and
  // right of the picture's middle, where the pixel checks below read them. The last block renders
  // one more full frame after NaN, empty and oversized field values, so a frame built from them
  // must still finish.
  app.WriteStart(R"(
    local function near(a, b, eps) return math.abs(a - b) <= (eps or 1e-3) end
    local function fails(f, ...) local ok, err = pcall(f, ...) assert(not ok, "no error") return err end

    assert(GetShadowQuality() == 2)
    local cam = CreateCamera(nil)
    PositionEntity(cam, Vec3(0, 10, 0), 1)
    RotateEntity(cam, Vec3(90, 0, 0), 1)
    AmbientLight(Vec3(0.2, 0.2, 0.2))
    local floor = CreatePlane(nil)
    ScaleEntity(floor, Vec3(20, 1, 20))

    -- The commands.
    local point = CreatePointLight(6, nil)
    assert(point:GetClass() == 8192 and point:GetKey("class", "") == "Pointlight")
    assert(GetLightRange(point) == 6 and point.range == 6 and point.farRange == 6)
    SetLightRange(point, 7) LightRange(point, 8)
    assert(point:GetRange() == 8)
    assert(SetShadowmapSize(point, 128) == 1 and point:GetShadowmapSize() == 128)
    SetShadowOffset(point, 0.1, 0.9, 0)
    assert(near(point:GetShadowOffset(0, 0), 0.1) and near(point:GetShadowOffset(1, 0), 0.9))
    SetShadowSoftness(point, 1)
    LightFalloff(point, 1)
    assert(point.shadowsoftness == 1 and point.inversesquarefalloff == 1)
    LightFalloff(point, 0)
    PositionEntity(point, Vec3(-4, 2, 0), 1)
    EntityColor(point, Vec4(1, 0, 0, 0))
    local spot = CreateSpotLight(12, nil)
    LightConeAngles(spot, 20, 30)
    assert(spot.innerconeangle == 20 and spot.outerconeangle == 30 and spot:GetClass() == 512)
    PositionEntity(spot, Vec3(4, 6, 0), 1)
    RotateEntity(spot, Vec3(90, 0, 0), 1)
    EntityColor(spot, Vec4(0, 1, 0, 0))
    local sun = CreateDirectionalLight(nil)
    assert(sun:GetClass() == 16384 and sun.range == 500)
    SetShadowDistance(sun, 50, 1)
    assert(sun:GetShadowDistance(1) == 50 and sun.viewrange[2] == 50)
    SetShadowmapSize(sun, 256)
    RotateEntity(sun, Vec3(90, 0, 0), 1)
    EntityColor(sun, Vec4(0, 0, 0.5, 0))
    SetShadowQuality(3) assert(GetShadowQuality() == 3)
    SetShadowQuality(9) assert(GetShadowQuality() == 0)
    SetShadowQuality(2)

    -- Methods and fields of the classes; the constructor globals.
    assert(point:AffectsMesh(floor) == 1 and spot:AffectsMesh(floor) == 1)
    assert(spot:VolumeContainsPoint(Vec3(4, 1, 0), 0) == 1 and spot:QueryVolumeContainsPoint(Vec3(4, 30, 0), 0) == 0)
    assert(point:QueryVolumeContainsPoint(Vec3(-4, 2, 1), 0) == 1)
    assert(#point.shadowbuffer == 6 and point.style == 1 and spot.style == 3)
    assert(#sun.viewrange == 4 and #sun.projectionMatrix == 4 and sun.static == 0)
    spot:SetConeAngles(20, 30) spot:ForceUpdate() spot:CalculateProjectionMatrix()
    point:UpdateVolumes() spot:UpdateVolumes() point:UpdateAffectedMeshes()
    assert(#point.volume == 6 and spot.volume ~= nil)
    local copy = point:Copy(0)
    assert(copy:GetClass() == 8192 and copy:GetShadowmapSize() == 128)
    copy:Free()
    local bare = NewTLight()
    assert(bare:GetClass() == 128)
    fails(function() bare:SetShadowmapSize(64) end)
    bare:Free()
    for _, make in ipairs({NewTPointLight, NewTSpotLight, NewTDirectionalLight}) do make():Free() end

    -- The script's own frame: the world into a G-buffer, its lights into a light buffer.
    local gbuffer = CreateBuffer(128, 128, 1 + 2 + 4 + 8 + 16)
    local lit = CreateBuffer(128, 128, 1 + 2)
    SetBuffer(gbuffer)
    RenderWorld()
    SetBuffer(lit)
    RenderLights(gbuffer)
    assert(CurrentWorld():RenderLights(gbuffer) == 0)
    assert(point.intensity == 1)
    assert(SaveBuffer(lit, "lit.png", 0) == 1)

    -- A light freed between the world's render and the light pass is left out.
    SetBuffer(gbuffer)
    RenderWorld()
    FreeEntity(spot)
    SetBuffer(lit)
    RenderLights(gbuffer)
    assert(SaveBuffer(lit, "freed.png", 0) == 1)
    SetBuffer(BackBuffer())

    -- Bad input is an error the script can catch, or a warning that changes nothing.
    fails(CreatePointLight, 5, spot)
    fails(SetLightRange, nil, 5)
    fails(RenderLights, nil)
    fails(function() point.link = nil end)
    SetLightRange(point, 0)
    LightConeAngles(point, 10, 95)
    SetShadowSoftness(point, -1)
    assert(point.range == 8 and point.outerconeangle == 45 and point.shadowsoftness == 1)
    assert(SetShadowmapSize(point, 1) == 0 and point:GetShadowmapSize() == 128)
    SetShadowOffset(point, 1, 1, 7)
    assert(point:GetShadowOffset(0, 7) == 0)
    point.offset = {}
    point.range = 0 / 0
    sun.viewrange = {1}
    sun.area = {}
    sun.projectionMatrix = {}
    spot = CreateSpotLight(5, nil)
    spot.innerconeangle = 0 / 0
    spot.outerconeangle = 1e30
    SetBuffer(gbuffer)
    RenderWorld()
    SetBuffer(lit)
    RenderLights(gbuffer)
    SetBuffer(BackBuffer())
    Print("lights done")
  )");
  // The log and exit code come back in the result, and streaming r into each failed expectation
  // prints them.
  test::AppResult r = app.Run();
  // A nonzero exit code stops the test here, so the log and picture checks below only run for an
  // app that finished.
  ASSERT_EQ(r.exitCode, 0) << r;
  // This line is the script's last statement, so finding it shows that every assert and pcall
  // before it passed.
  EXPECT_TRUE(r.LogHas("lights done")) << r;
  // These come from SetLightRange(point, 0), LightConeAngles(point, 10, 95) and
  // SetShadowSoftness(point, -1), in that order. The script's own asserts show that the three
  // calls left range 8, outer angle 45 and softness 1 unchanged.
  EXPECT_TRUE(
      r.LogHasInOrder({"Warning: SetRange: a light's range must be finite and above its near range (0.1).",
                       "Warning: SetConeAngles: cone angles must be finite, the outer one between 0 and 90 "
                       "degrees.",
                       "Warning: SetShadowSoftness: a shadow softness must be a finite number of 0 or more."}))
      << r;

  // The light buffer holds the floor lit by the red point light on the left, the green
  // spot light on the right and the blue directional light everywhere (the buffer's
  // rows are stored bottom-up; the pictures are symmetric in y).
  Ref<TPixmap> frame = LoadPixmap((app.path() / "lit.png").string());
  // This stops the test if the saved picture did not load, since the lines below dereference it.
  ASSERT_TRUE(frame);
  // Masking drops the top byte and keeps three channels, which the checks below read as red in
  // bits 16 to 23, green in 8 to 15 and blue in 0 to 7.
  auto rgb = [&](TPixmap& p, int x, int y) { return uint32_t(p.ReadPixel(x, y)) & 0xFFFFFFu; };
  // All three samples lie on the middle row, 64. Column 38 lies left of the middle column under
  // the red light, and column 90 lies right of it under the green spot.
  const uint32_t left = rgb(*frame, 38, 64), right = rgb(*frame, 90, 64), middle = rgb(*frame, 64, 64);
  EXPECT_GT((left >> 16) & 255, 100u) << std::hex << left;
  EXPECT_LT((left >> 8) & 255, 60u) << std::hex << left;
  EXPECT_GT((right >> 8) & 255, 100u) << std::hex << right;
  EXPECT_LT((right >> 16) & 255, 60u) << std::hex << right;
  // Blue in the middle adds the ambient light and the sun: 0.2 × 255 = 51 plus 0.5 × 255 ≈ 128, so
  // 179 give or take 3.
  EXPECT_NEAR(int(middle & 255), 51 + 128, 3) << std::hex << middle;
  Ref<TPixmap> freed = LoadPixmap((app.path() / "freed.png").string());
  ASSERT_TRUE(freed);
  // The spot was freed after RenderWorld filled the G-buffer but before RenderLights, so the right
  // side gets no green from it.
  EXPECT_LT((rgb(*freed, 90, 64) >> 8) & 255, 60u) << "the freed spot light lights nothing";
}

// With the point light's fragment shader gone, two frames still render, the app still finishes,
// and the failed load is reported only once.
TEST(LightApp, ALightWhoseShaderDoesNotLoadIsLeftOutWithAWarning) {
  GH_REQUIRE_DISPLAY();
  test::AppFolder app;
  // The shader is removed before Run, so the app never finds it on disk.
  app.Remove("Shaders/pointlight.frag");
  app.WriteStart(R"(
    local cam = CreateCamera(nil)
    PositionEntity(CreatePlane(nil), Vec3(0, -1, 5), 1)
    CreatePointLight(10, nil)
    local gbuffer = CreateBuffer(32, 32, 1 + 2 + 4)
    local lit = CreateBuffer(32, 32, 1 + 2)
    for i = 1, 2 do
      SetBuffer(gbuffer) RenderWorld()
      SetBuffer(lit) RenderLights(gbuffer)
    end
    Print("frames done")
  )");
  test::AppResult r = app.Run();
  ASSERT_EQ(r.exitCode, 0) << r;
  EXPECT_TRUE(r.LogHas("frames done")) << r;
  // The name is matched as the log prints it, with its abstract prefix, not as the removed file
  // path.
  const std::string warning = "Warning: Failed to load light shader \"abstract::pointlight.frag\"";
  EXPECT_NE(r.log.find(warning), std::string::npos) << r;
  // The first and last occurrence sit at the same place only if the warning appears exactly once
  // across both frames, given that the line above found it.
  EXPECT_EQ(r.log.find(warning), r.log.rfind(warning)) << "warned once";
}

}  // namespace
}  // namespace gh
