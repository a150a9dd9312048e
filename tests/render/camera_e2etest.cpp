// Cameras from a running application's script: the camera commands, the class's
// methods and fields, culling and occlusion queries, the debug switches, bad input a
// script can catch, and the picture RenderWorld leaves in the window.
#include <gtest/gtest.h>

#include "platform/pixmap.h"
#include "support/app_runner.h"

namespace gh {
namespace {

// One script drives the whole camera API inside a launched application. A failing assert in the
// script is an error of the start script, so the C++ side checks only the exit code, the log and
// the saved frame.
TEST(CameraApp, ScriptsDriveCamerasAndTheRenderPass) {
  GH_REQUIRE_DISPLAY();
  // Each test gets its own app folder, and Remove and Write change its files before Run.
  test::AppFolder app;
  // In the script, theta follows 1 / zoom: zoom 2 gives 0.5 and zoom 4 gives 0.25. The clip plane
  // of slot 3 reads back at clipPlane[4] because Lua tables count from 1. A point on the view axis
  // at depth 5 maps to 680, 384, the middle of the 1360 x 768 window. The final assignments to
  // OcclusionUpdateEntities, OcclusionUpdateEntityCount and viewport are not wrapped in pcall, so
  // they must not raise. The viewport is set back to the full window before the frame is saved.
  app.WriteStart(R"(
    local function near(a, b, eps) return math.abs(a - b) <= (eps or 1e-3) end
    local function fails(f, ...) local ok, err = pcall(f, ...) assert(not ok, "no error") return err end

    local cam = CreateCamera(nil)
    assert(cam:GetClass() == 128 and cam:GetKey("class", "") == "Camera")
    assert(cam.projMode == 1 and cam.clsmode == 3 and near(cam.nearRange, 0.1) and cam.farRange == 1000)
    assert(#cam.viewport == 4 and #cam.edge == 12 and #cam.plane == 6)
    CameraClearColor(cam, Vec4(0, 0, 1, 1))
    assert(cam.clscolor.z == 1)
    CameraRange(cam, 0.5, 200, 7)
    assert(cam.nearRange == 0.5 and cam.farRange == 200)
    CameraZoom(cam, 2)
    assert(cam.zoom == 2 and cam.theta == 0.5)
    CameraZoom(cam, 1)
    CameraProjMode(cam, 1)
    CameraClearMode(cam, 3)

    local red = CreateCube(nil)
    PositionEntity(red, Vec3(2, 1, 10), 1)
    EntityColor(red, Vec4(1, 0, 0, 1))
    local behind = CreateCube(nil)
    PositionEntity(behind, Vec3(0, 0, -10), 1)
    RenderWorld()
    assert(near(cam.aspect, 1360 / 768, 1e-5))
    assert(EntityCulled(red, cam) == 0 and red:Culled(cam) == 0)
    assert(EntityCulled(behind, cam) == 1 and behind:Culled(cam) == 1)
    assert(CurrentWorld().octree:DetermineVisibleRanges(cam) == 1)
    assert(cam:Culled(cam) == 0)

    -- World to screen and back, under the commands' names.
    local s = CameraUnproject(cam, Vec3(2, 1, 10))
    local w = CameraProject(cam, s)
    assert(near(w.x, 2) and near(w.y, 1) and near(w.z, 10))
    local c = cam:FromWorld(Vec3(0, 0, 5))
    assert(near(c.x, 680) and near(c.y, 384) and near(c.z, 5))
    assert(cam:ToWorld(c).z > 4.99)
    assert(cam:CullsPoint(Vec3(0, 0, 10), 0) == 0 and cam:CullsPoint(Vec3(0, 0, -10), 1) == 1)
    assert(cam:CountAABBPointsInFrustum(red.aabb) == 8 and cam:CullsAABB(behind.aabb) == 1)

    -- Clip planes: stored by slot, Null clears, other slots do nothing.
    SetCameraClipPlane(cam, 3, Plane(1, 0, 0, 0))
    assert(cam.clipPlane[4] ~= nil and cam.clipPlane[4].nx == 1)
    SetCameraClipPlane(cam, 3, nil)
    assert(cam.clipPlane[4] == nil)
    assert(SetCameraClipPlane(cam, 12, Plane(1, 0, 0, 0)) == 0 and SetCameraClipPlane(cam, -1, Plane(1, 0, 0, 0)) == 0)

    -- Methods of the class.
    local copy = cam:Copy(0)
    assert(copy:GetClass() == 128 and copy.farRange == 200 and copy.clscolor.z == 1 and copy.viewportSpecified == 0)
    copy:SetViewport(10, 20, 640, 480)
    copy:UpdateViewport()
    assert(copy.viewportSpecified == 1 and near(copy.aspect, 4 / 3))
    copy:SetZoom(4) copy:SetViewRange(1, 50)
    assert(copy.theta == 0.25 and copy.nearRange == 1 and copy.farRange == 50)
    copy:UpdateFrustum()
    copy:SetClipPlane(0, Plane(0, 1, 0, 0))
    assert(copy.clipPlane[1] ~= nil)
    CameraProjMode(copy, 0)  -- switched off: the world renders it no more
    copy:Free()
    assert(cam:DrawQueue(red) == 0 and cam:DrawBatchQueries() == 0 and cam:PerformQueries() == 0)
    cam:DrawBones()

    -- Occlusion queries and the debug switches.
    EntityOcclusionMode(red, 1, 0)
    RenderWorld() RenderWorld()
    assert(EntityCulled(red, cam) == 0, "in plain view")
    OcclusionCulling(0) OcclusionCulling(0)
    RenderWorld()
    OcclusionCulling(1)
    -- A body keeps a shader for scripts; the physics outlines use the guide shader.
    local body = CreateBodyBox(1, 1, 1, nil)
    local shader = LoadShader("abstract::mesh.vert", "abstract::mesh.frag", "", 120)
    assert(body.debugshader == nil and shader ~= nil)
    body.debugshader = shader
    assert(body.debugshader == shader)
    assert(not pcall(function() body.debugshader = cam end))
    DebugPhysics(1) DebugEntities(1) DebugLights(1) DebugSceneGraph(1)
    RenderWorld()
    body.debugshader = nil
    FreeEntity(body)
    DebugPhysics(0) DebugEntities(0) DebugLights(0) DebugSceneGraph(0)

    -- Bad input is an error the script can catch, or a warning that changes nothing.
    fails(CameraZoom, nil, 1)
    fails(CameraProject, cam, nil)
    fails(EntityCulled, red, nil)
    fails(function() return cam:FromWorld(nil) end)
    fails(function() cam.link = nil end)
    CameraZoom(cam, 0)
    CameraRange(cam, 5, 1)
    cam:SetViewport(0, 0, 0, 10)
    assert(cam.zoom == 1 and cam.nearRange == 0.5 and cam.viewportSpecified == 0)
    local dead = CreateCamera(nil)
    dead:Free()
    fails(function() dead:Render() end)
    fails(CreateCamera, dead)
    local made = NewTCamera()
    assert(made:GetClass() == 128)
    made:Free()
    cam.OcclusionUpdateEntities = {}
    cam.OcclusionUpdateEntityCount = 50
    cam.viewport = {1, 2}

    -- The picture: the red cube on the clear colour.
    cam.viewport = {0, 0, 1360, 768}
    RenderWorld()
    assert(SaveBuffer(BackBuffer(), "frame.png", 0) == 1)
    Print("cameras done")
  )");
  // Run returns once the application has exited, and r streams into failure messages to show what
  // it printed.
  test::AppResult r = app.Run();
  // A nonzero exit would mean an assert or an uncaught error ended the script early.
  ASSERT_EQ(r.exitCode, 0) << r;
  EXPECT_TRUE(r.LogHas("cameras done")) << r;
  // These three warnings come, in this order, from the zero zoom, the reversed range 5 to 1 and
  // the zero-width viewport. The assert right after those calls in the script shows that each call
  // left the camera as it was.
  EXPECT_TRUE(r.LogHasInOrder({"Warning: SetZoom: a camera zoom must be a finite number other than 0.",
                               "Warning: SetViewRange: camera ranges need 0 < near < far.",
                               "Warning: SetViewport: a camera viewport needs a width and height above 0."}))
      << r;

  // SaveBuffer wrote the frame into the app folder, and it is read back here after the application
  // has ended.
  Ref<TPixmap> frame = LoadPixmap((app.path() / "frame.png").string());
  ASSERT_TRUE(frame);
  // The cube at (2, 1, 10) seen by a camera of zoom 1 in a 1360 x 768 window: at
  // 680 + 680 * 0.2 and 384 - 384 * 0.1 * 1360 / 768.
  EXPECT_EQ(uint32_t(frame->ReadPixel(816, 316)), 0xFFFF0000u);
  // A pixel away from the cube shows the camera's clear colour, the blue set by CameraClearColor.
  EXPECT_EQ(uint32_t(frame->ReadPixel(100, 100)), 0xFF0000FFu);
}

// Each cube is picked through the screen point of its own centre, first in projection mode 1 and
// then in mode 2 at zoom 30.
TEST(CameraApp, CameraPickFindsWhatAScreenPointShowsInBothProjections) {
  GH_REQUIRE_DISPLAY();
  test::AppFolder app;
  // The z of the picked screen point is how deep the ray reaches. At 50 it passes the cubes, while
  // the cube centre's own depth minus 1 stops short, so that pick finds nothing. The check back.z
  // < s.z puts the hit nearer the camera than the cube's centre. The point 0.5, 1, 12 lies in the
  // gap between the cubes at x -2 and x 3.
  app.WriteStart(R"(
    local function near(a, b) return math.abs(a - b) <= 1e-2 end
    local function fails(f, ...) return not pcall(f, ...) end
    local cam = CreateCamera(nil)
    PositionEntity(cam, Vec3(1, 2, -3), 1)
    RotateEntity(cam, Vec3(10, -15, 0), 1)
    local left, right = CreateCube(nil), CreateCube(nil)
    PositionEntity(left, Vec3(-2, 1, 12), 1)
    PositionEntity(right, Vec3(3, 1, 12), 1)
    for mode = 1, 2 do
      CameraProjMode(cam, mode)
      if mode == 2 then CameraZoom(cam, 30) end
      for _, cube in ipairs({left, right}) do
        -- CameraUnproject is world to screen; the pick goes back through that point.
        local s = CameraUnproject(cam, EntityPosition(cube, 1))
        local p = CameraPick(cam, Vec3(s.x, s.y, 50), 0, 0)
        assert(p ~= nil and p.entity == cube, "mode " .. mode)
        -- The hit lies on the screen point's ray, on the cube's side facing the camera.
        local back = CameraUnproject(cam, p.position)
        assert(near(back.x, s.x) and near(back.y, s.y) and back.z < s.z, "mode " .. mode)
        assert(CameraPick(cam, Vec3(s.x, s.y, s.z - 1), 0, 0) == nil, "short of the cube")
      end
      local between = CameraUnproject(cam, Vec3(0.5, 1, 12))
      assert(CameraPick(cam, Vec3(between.x, between.y, 50), 0, 0) == nil, "between the cubes")
    end
    assert(fails(CameraPick, nil, Vec3(0, 0, 10), 0, 0) and fails(CameraPick, cam, nil, 0, 0))
    assert(fails(CameraPick, left, Vec3(0, 0, 10), 0, 0), "a mesh is no camera")
    Print("camera picks done")
  )");
  test::AppResult r = app.Run();
  // An exit code of 0 together with the final Print shows that every assert in the script passed.
  ASSERT_EQ(r.exitCode, 0) << r;
  EXPECT_TRUE(r.LogHas("camera picks done")) << r;
}

// Without the default mesh shader the first batch is a Lua error: pcall catches it, and
// uncaught it ends the program as any error of start.lua does.
TEST(CameraApp, WithoutTheDefaultMeshShaderTheFirstBatchIsALuaError) {
  GH_REQUIRE_DISPLAY();
  test::AppFolder app;
  // Removing mesh.frag from the app folder leaves the first RenderWorld with no default mesh
  // shader to load.
  app.Remove("Shaders/mesh.frag");
  app.WriteStart(R"(
    CreateCamera(nil)
    PositionEntity(CreateCube(nil), Vec3(0, 0, 5), 1)
    local ok, err = pcall(RenderWorld)
    Print("caught " .. tostring(not ok) .. ": " .. tostring(err))
    RenderWorld()
    Print("must not be reached")
  )");
  test::AppResult r = app.Run();
  // Exit code 1 is how the uncaught second RenderWorld ends the program.
  EXPECT_EQ(r.exitCode, 1) << r;
  EXPECT_NE(r.log.find("caught true: "), std::string::npos) << r;
  // The shader error appears both in the log and on the error stream.
  EXPECT_NE(r.log.find("Failed to load shader."), std::string::npos) << r;
  EXPECT_NE(r.err.find("Failed to load shader."), std::string::npos) << r;
  // The missing line shows that the program stopped at the uncaught error.
  EXPECT_EQ(r.log.find("must not be reached"), std::string::npos) << r;
}

// Without query.vert the engine stops during start-up before running any script, so neither the
// start folder's a.lua nor start.lua prints.
TEST(QueryShaderStartup, WithoutQueryVertTheStartupEndsWithItsMessage) {
  GH_REQUIRE_DISPLAY();
  test::AppFolder app;
  app.Remove("Shaders/query.vert");
  app.Write("Scripts/start/a.lua", "Print('start folder must not run')");
  app.WriteStart("Print('must not run')");
  test::AppResult r = app.Run();
  const std::string error = "Error: Failed to load occlusion query shader.";
  // A start-up failure exits with 255, which differs from the exit code 1 of a script error.
  EXPECT_EQ(r.exitCode, 255) << r;
  EXPECT_NE(r.err.find(error), std::string::npos) << r;
  // The conditional-render line is logged before the query shader fails to load.
  EXPECT_TRUE(r.LogHasInOrder({"Conditional render supported: 0", error})) << r;
  EXPECT_EQ(r.log.find("must not run"), std::string::npos) << r;
}

}  // namespace
}  // namespace gh
