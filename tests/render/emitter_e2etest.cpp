// Particle emitters and coronas from a script: the ten emitter commands, the emitter's
// methods and fields, its constructor global, CreateCorona and SetCoronaRadius, with the
// bad input each refuses, and both rendered through a camera.
#include <gtest/gtest.h>

#include "support/app_runner.h"

namespace gh {
namespace {

TEST(EmitterApp, ScriptsDriveEmittersAndCoronas) {
  GH_REQUIRE_DISPLAY();
  test::AppFolder app;
  // Each Print writes one line that LogHasInOrder checks below in order; the NaN waver and the
  // 20000-particle emitter are expected to leave warnings, not errors that would end the script.
  app.WriteStart(R"(
    local e = CreateEmitter(3, 500, Vec3(0, 6, 0), 0)
    Print("class " .. e:GetClass() .. " " .. GetEntityKey(e, "class"))
    e:SetRadius(0.1, 0.3)
    Print(string.format("radii %.2f %.2f", e.radius1, e.radius2))
    e.radius2 = 0.5
    e.waver = 0.25
    e.waver = 0 / 0
    Print(string.format("fields %.2f %.2f", e.radius2, e.waver))
    PauseEmitter(e)
    Print("paused " .. EmitterPaused(e) .. " " .. e:IsPaused())
    e:Resume()
    ResumeEmitter(e)
    Print("resumed " .. EmitterPaused(e))
    SetEmitterArea(e, Vec3(1, 1, 1))
    SetEmitterAcceleration(e, Vec3(0, -1, 0))
    SetEmitterRadius(e, 0.2, 0.4)
    SetEmitterRotationSpeed(e, 2)
    SetEmitterWaver(e, 0.1)
    e:SetVelocity(Vec3(0, 1, 0))
    e:SetVelocity(Vec3(0, 1, 0), Vec3(1, 1, 1))
    e:SetArea(Vec3(2, 2, 2))
    e:SetRotationSpeed(1)
    e:SetAcceleration(0, -2, 0)
    e:SetWaver(0.2)
    for i = 1, 20 do UpdateWorld(1) end
    Print("alphas " .. #e.particlealpha)
    e.particlealpha = {0.5}
    for i = 1, 40 do UpdateWorld(1) end
    Print("refilled " .. #e.particlealpha)
    local camera = CreateCamera(nil)
    PositionEntity(e, Vec3(0, 0, 5), 1)
    Print("sorted " .. e:SortSurface(camera))
    ResetEmitter(e)

    local once = CreateEmitter(2, 100, nil, 1, CreatePivot())
    for i = 1, 10 do UpdateWorld(1) end
    Print("one-shot exists " .. EntityExists(once))

    local plain = NewTEmitter()
    Print("plain " .. plain:GetClass() .. " " .. plain:IsPaused())
    local big = CreateEmitter(20000, 1000)
    local corona = CreateCorona(nil)
    SetCoronaRadius(corona, 2)
    Print("corona " .. corona:GetClass())
    local ok = pcall(SetCoronaRadius, e, 1, 1)
    Print("wrong class " .. tostring(not ok))
    ok = pcall(CreateEmitter, 1, 1000, Vec3(0, 1, 0), 0, e)
    Print("parent " .. tostring(ok))
    PositionEntity(corona, Vec3(0, 0, 8), 1)
    for i = 1, 10 do
      UpdateWorld(1)
      RenderWorld()
    end
    Print("rendered")
  )");
  test::AppResult r = app.Run();
  // EXPECT rather than ASSERT, so the log checks still run and print the result when the exit code
  // is wrong.
  EXPECT_EQ(r.exitCode, 0) << r;
  // Assigning NaN to waver leaves 0.25 in place; the one-element particlealpha is refilled to 3
  // entries; the emitter made with a 1 as its fourth argument no longer exists after 10 updates;
  // SetCoronaRadius on an emitter fails, while an emitter as parent is accepted.
  EXPECT_TRUE(r.LogHasInOrder({"class 2 Emitter", "radii 0.10 0.30", "fields 0.50 0.25", "paused 1 1", "resumed 0",
                               "alphas 3", "refilled 3", "sorted 0", "one-shot exists 0", "plain 2 0", "corona 256",
                               "wrong class true", "parent true", "rendered"}))
      << r;
  // The warning names SetWaver although the only NaN in the script comes in through the waver
  // field.
  EXPECT_TRUE(r.LogHas("Warning: SetWaver: the value is not a finite number; the emitter keeps its setting.")) << r;
  // CreateEmitter clamps the count to 16384 and warns instead of failing, so the script still
  // reaches its end.
  EXPECT_TRUE(
      r.LogHas("Warning: CreateEmitter: a count of 20000 particles is outside 0..16384; the emitter gets 16384."))
      << r;
}

}  // namespace
}  // namespace gh
