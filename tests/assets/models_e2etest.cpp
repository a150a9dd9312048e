// Models, mesh files and animation from scripts in the running application: loading,
// levels, copies, bodies from loaded surfaces, animation files, and timed messages that
// a model's class script receives at their time.
#include <gtest/gtest.h>

#include "support/app_runner.h"
#include "support/model_class_script.h"
#include "tools/gmf_writer.h"

namespace gh {
namespace {

using namespace gh::tools;
using test::AppFolder;
using test::AppResult;

// A crate with two levels, an animated mesh with a bone, and an animation file.
void WriteModels(const AppFolder& app) {
  // The lod1 suffix makes the second file a second level of crate.gmf, which the first test reads
  // back as "levels 2"; by the camera test's counts, a second argument of 2 gives 9 vertices and 1
  // gives 4.
  app.Write("Models/crate.gmf", GMFFloorModel(4, 2).Write());
  app.Write("Models/cratelod1.gmf", GMFFloorModel(4, 1).Write());
  // The actor's bone rests at y 1 and has two keys, y 1 and y 3, so the first test reads "keys 2"
  // and, posing at 0.5, expects the midway height 2.0.
  GMFChunk bone = GMFBoneChunk(GMFTranslation(0, 1, 0), 0);
  bone.Add(GMFAnimationKeysChunk({GMFTranslation(0, 1, 0), GMFTranslation(0, 3, 0)}));
  GMFChunk mesh = GMFMeshChunk();
  // Twelve coordinates are four corners, and the four triangles over them close a small
  // tetrahedron: the mesh's one surface, which the test turns into both a tree body and a hull
  // body.
  mesh.Add(GMFTriangleSurface({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 1, 2, 0, 2, 3, 0, 3, 1, 1, 3, 2}));
  mesh.Add(std::move(bone));
  GMFChunk actor = GMFFileChunk();
  actor.Add(std::move(mesh));
  app.Write("Models/actor.gmf", actor.Write());
  // The walk bone starts from identity with three keys along z, at 0, 10 and 20; an actor animated
  // at 1.5 sits midway between the last two, hence "walked 15.0".
  GMFChunk walkBone = GMFBoneChunk(GMFIdentity(), 0);
  walkBone.Add(GMFAnimationKeysChunk({GMFTranslation(0, 0, 0), GMFTranslation(0, 0, 10), GMFTranslation(0, 0, 20)}));
  GMFChunk walkMesh = GMFMeshChunk();
  walkMesh.Add(std::move(walkBone));
  GMFChunk walk = GMFFileChunk();
  walk.Add(std::move(walkMesh));
  app.Write("Models/walk.gmf", walk.Write());
}

TEST(ModelsApp, ScriptsLoadModelsMeshesAndAnimations) {
  GH_REQUIRE_DISPLAY();
  AppFolder app;
  WriteModels(app);
  // Each Print below must appear in the order the expectation list gives; the closing pcall with a
  // nil entity only has to return, since the exit code must still be 0.
  app.WriteStart(R"(
    local a = LoadModel("abstract::crate.gmf")
    local b = LoadModel("abstract::crate.gmf", CreatePivot())
    Print("class " .. GetEntityClass(a) .. " levels " .. CountModelLODEntities(a))
    Print("shared " .. tostring(a.reference == FindModelReference("abstract::crate.gmf")))
    Print("master " .. tostring(GetModelLODEntity(a, 0) ~= nil) .. " " .. tostring(GetModelLODEntity(a, 5) == nil))
    Print("name '" .. ModelName(a) .. "'")
    SetModelLODDistance(a, 10, 0)
    a:SetLODDistance(12, 1)
    local copy = CopyEntity(a, 1)
    Print("copy " .. GetEntityClass(copy) .. " " .. tostring(copy.reference == a.reference))
    Print("missing " .. tostring(LoadModel("abstract::nothing.gmf") == nil))
    Print("collision script " .. a:UseCollisionScript())
    Print("bare " .. GetEntityClass(NewTModel()) .. " " .. tostring(NewTModelRef().path == ""))

    local m1 = LoadMesh("abstract::actor.gmf")
    local m2 = LoadMesh("abstract::actor.gmf", nil, 0)
    Print("meshes " .. CountSurfaces(m1) .. " " .. tostring(GetSurface(m1, 1) == GetSurface(m2, 1)))
    local tree = CreateBodyTree(GetSurface(m1, 1))
    local hull = CreateBodyHull(GetSurface(m1, 1))
    Print("bodies " .. GetEntityClass(tree) .. " " .. GetEntityClass(hull))
    Print("fbx " .. ConvertFBXToGMF("abstract::crate.gmf") .. " " .. ConvertDAEToGMF("abstract::crate.gmf"))

    local bone = GetChild(m1, 1)
    Print("bone " .. GetEntityClass(bone) .. " animations " .. CountAnimations(m1) .. " keys " .. AnimationLength(bone, 0))
    Animate(m1, 0.5, 1, 0, 1)
    Print(string.format("posed %.1f", EntityPosition(bone, 0).y))
    local actor = CreatePivot()
    local made = CreateBone(actor)
    Print("made bone " .. GetEntityClass(made) .. " " .. tostring(GetParent(made) == actor))
    Print("load animation " .. LoadAnimation(actor, "abstract::walk.gmf") .. " " .. actor:LoadAnimation("abstract::walk.gmf"))
    Print("count " .. actor:CountAnimations() .. " length " .. AnimationLength(made, 1))
    actor:Animate(1.5, 1, 0, 1)
    Print(string.format("walked %.1f", EntityPosition(made, 0).z))
    Print("failed conversion " .. LoadAnimation(actor, "Models/walk.fbx"))
    ClearAnimation(actor)
    Print("cleared " .. CountAnimations(actor) .. " " .. actor:CountAnimations())
    print(pcall(Animate, nil, 1, 1, 0, 0))
  )");
  // The .fbx file is written after the start script but before Run, so it exists when the script
  // asks for it; with no converter present the load gives -1 and the log carries the warning
  // checked below.
  app.Write("Models/walk.fbx", "not a model");
  AppResult r = app.Run();
  EXPECT_EQ(r.exitCode, 0) << r;
  // CountAnimations reads 1 even after ClearAnimation, so the two walk loads return 1 and 2 and
  // raise the count to 3; the function and method forms must agree at each step.
  EXPECT_TRUE(r.LogHasInOrder({"class 4 levels 2", "shared true", "master true true", "name ''", "copy 4 true",
                               "missing true", "collision script 1", "bare 4 true", "meshes 1 true", "bodies 8 8",
                               "fbx 0 0", "bone 64 animations 1 keys 2", "posed 2.0", "made bone 64 true",
                               "load animation 1 2", "count 3 length 3", "walked 15.0", "failed conversion -1",
                               "cleared 1 1"}))
      << r;
  EXPECT_TRUE(r.LogHas("Warning: fbx2gmf.exe not found.")) << r;
}

TEST(ModelsApp, TimedMessagesReachTheClassScriptAtTheirTimeNewestFirst) {
  GH_REQUIRE_DISPLAY();
  AppFolder app;
  WriteModels(app);
  // Each delivery is checked against its floored due time, so a message handled before AppTime
  // reaches it logs EARLY, which the test forbids; extra.x shows whether the vector sent along
  // arrived.
  app.Write("Models/crate.lua", test::ModelClassScript(R"(
      function o:ReceiveMessage(message, extra)
        local due = math.floor(sent[message] or 0)  -- due times are whole milliseconds
        Print("received " .. message .. (AppTime() >= due and " in time" or " EARLY") .. " with " .. tostring(extra and extra.x))
        received[message] = true
      end
  )"));
  // The three 60 ms messages share one due time and must come third, second, first; "now" with
  // delay 0 comes before them, and "later", sent with 140 ms only once "first" has arrived, comes
  // last.
  app.WriteStart(R"(
    sent, received = {}, {}
    UpdateAppTime()
    local keep = LoadModel("abstract::crate.gmf")
    local doomed = LoadModel("abstract::crate.gmf")
    local function send(model, message, delay, extra)
      sent[message] = AppTime() + delay
      SendEntityMessage(model, message, extra, delay)
    end
    send(keep, "first", 60, Vec3(1, 0, 0))
    send(keep, "second", 60, Vec3(2, 0, 0))
    send(keep, "third", 60)
    send(doomed, "lost", 30)
    SendEntityMessage(keep, "now", nil, 0)
    FreeEntity(doomed)
    -- "later" is sent once "first" has come: messages due in the same update come newest
    -- first, and a stalled machine could make every one of them due at once.
    local start = AppTime()
    while not received.later and AppTime() < start + 10000 do
      UpdateAppTime()
      UpdateWorld(1)
      if received.first and not sent.later then send(keep, "later", 140) end
    end
    Print("done")
  )");
  // The script's loop ends on "later" or after 10000 ms of app time, so a stalled run fails the
  // ordered check instead of hanging.
  AppResult r = app.Run();
  EXPECT_EQ(r.exitCode, 0) << r;
  EXPECT_TRUE(r.LogHasInOrder({"received now in time with nil", "received third in time with nil",
                               "received second in time with 2", "received first in time with 1",
                               "received later in time with nil", "done"}))
      << r;
  // The doomed model was freed before its 30 ms passed, so its message must never reach a script.
  EXPECT_EQ(r.log.find("received lost"), std::string::npos) << r;
  EXPECT_EQ(r.log.find("EARLY"), std::string::npos) << r;
}

// A class script may free the model it is making, or free or clear the model's world,
// while LoadModel makes and places it; LoadModel hands back the freed model, with or
// without a parent, and EntityExists says it is gone.
TEST(ModelsApp, AModelItsClassScriptFreesWhileItIsMadeNoLongerExists) {
  GH_REQUIRE_DISPLAY();
  AppFolder app;
  WriteModels(app);
  // act only fires in the hook the start script names in the global hook, doing the action named
  // in how; SetKey returns 1 whether or not it acted.
  app.Write("Models/crate.lua", test::ModelClassScript(R"(
      local function act(when)
        if when ~= hook then return end
        if how == 'free' then FreeEntity(model) end
        if how == 'free world' then FreeWorld(CurrentWorld()) end
        if how == 'clear world' then ClearWorld() end
      end
      function o:SetKey(key, value) act('SetKey') return 1 end
      act('CreateObject')
  )"));
  // The ini's key gives LoadModel a SetKey call to make, the second hook the loops exercise.
  app.Write("Models/crate.ini", "health=100\n");
  // Two hooks by three actions by parented or not make twelve loads; a world is made again
  // whenever CurrentWorld gives nil, as after "free world", and GCCollect runs after each load.
  app.WriteStart(R"(
    RegisterAbstractPath('.')
    for _, h in ipairs({'CreateObject', 'SetKey'}) do
      for _, w in ipairs({'free', 'free world', 'clear world'}) do
        for _, parented in ipairs({false, true}) do
          hook, how = h, w
          if not CurrentWorld() then CreateWorld() end
          local m = LoadModel('abstract::crate.gmf', parented and CreatePivot() or nil)
          Print(h .. ', ' .. w .. (parented and ', parented' or '') .. ': ' .. EntityExists(m))
          GCCollect()
        end
      end
    end
    hook = nil
    CreateWorld()
    Print('kept: ' .. EntityExists(LoadModel('abstract::crate.gmf', CreatePivot())))
  )");
  AppResult r = app.Run();
  EXPECT_EQ(r.exitCode, 0) << r;
  EXPECT_TRUE(r.LogHas("kept: 1")) << r;
  // Each of the twelve lines named after a hook must end in ": 0"; counting them makes sure none
  // went missing.
  int freed = 0;
  for (const std::string& line : r.LogLines()) {
    if (line.rfind("CreateObject, ", 0) != 0 && line.rfind("SetKey, ", 0) != 0) continue;
    ++freed;
    EXPECT_EQ(line.substr(line.size() - 3), ": 0") << line;
  }
  EXPECT_EQ(freed, 12) << r;
}

// A real camera's render pass chooses each model's level by its distance and calls the
// class script's "Draw" once per render and "DrawEach" at every draw; the model's own
// Draw slot skips the entity draw when "DrawEach" gives -1.
TEST(ModelsApp, CamerasChooseLevelsAndCallTheDrawHooks) {
  GH_REQUIRE_DISPLAY();
  AppFolder app;
  // Levels told apart by their vertex counts: 16, 9 and 4.
  app.Write("Models/tower.gmf", GMFFloorModel(4, 3).Write());
  app.Write("Models/towerlod1.gmf", GMFFloorModel(4, 2).Write());
  app.Write("Models/towerlod2.gmf", GMFFloorModel(4, 1).Write());
  // The class script counts Draw and DrawEach calls, and any call whose camera is not the global
  // cam; DrawEach gives -1 while the global hide is set.
  app.Write("Models/tower.lua", R"(
    local ref = ...
    classtable = classtable or {}
    objecttable = objecttable or {}
    local class = {}
    classtable[ref] = class
    draws, eachs, wrong = 0, 0, 0
    function class:CreateObject(model)
      local o = {}
      objecttable[model] = o
      function o:Draw(camera) draws = draws + 1 if camera ~= cam then wrong = wrong + 1 end end
      function o:DrawEach(camera)
        eachs = eachs + 1
        if camera ~= cam then wrong = wrong + 1 end
        return hide and -1 or 1
      end
    end
  )");
  // level() reports the child count and the vertex count of the first child's first surface, so
  // 16, 9 or 4 names the level in use.
  app.WriteStart(R"(
    cam = CreateCamera(nil)
    local tower = LoadModel("abstract::tower.gmf")
    PositionEntity(tower, Vec3(0, 0, 0), 1)
    local function level()
      return CountChildren(tower) .. ":" .. CountVertices(GetSurface(GetChild(tower, 1), 1))
    end
    Print("new " .. level())
    for _, z in ipairs({-10, -30, -50, -19, -39}) do
      PositionEntity(cam, Vec3(0, 2, z), 1)
      RenderWorld()
      Print("at " .. -z .. " " .. level())
    end
    Print("hooks " .. draws .. " " .. tostring(eachs >= draws) .. " " .. wrong)
    draws, eachs = 0, 0
    RenderWorld()
    RenderWorld()
    Print("two renders " .. draws)
    -- Out of the frustum: neither the level nor the hooks are touched.
    PositionEntity(cam, Vec3(0, 2, 10), 1)
    draws, eachs = 0, 0
    RenderWorld()
    Print("behind " .. draws .. " " .. eachs .. " " .. level())
    -- The pass draws the model through its draw slot: "DrawEach" -1 skips that draw
    -- with the level under it, and the next render draws it again.
    PositionEntity(cam, Vec3(0, 2, -10), 1)
    TrisRendered(0)  -- the counter restarts at each read
    RenderWorld()
    local shown = TrisRendered(0)
    hide = true
    RenderWorld()
    local hidden = TrisRendered(0)
    hide = false
    RenderWorld()
    Print("pass " .. shown .. " " .. hidden .. " " .. TrisRendered(0))
    -- The model's own draw slot: "DrawEach" -1 skips this draw only.
    local w = CurrentWorld()
    hide = true
    local before = w.stats_entitiesdrawn
    Print("slot hidden " .. tower:Draw(cam, 0) .. " " .. (w.stats_entitiesdrawn - before))
    hide = false
    before = w.stats_entitiesdrawn
    tower:Draw(cam, 0)
    Print("slot drawn " .. (w.stats_entitiesdrawn - before) .. " " .. tower:RenderHook(cam))
    print(pcall(tower.Draw, tower, nil, 0))
    -- Picks hit the level shown, a mesh below the model.
    local hit = LinePick(Vec3(0.3, 5, 0.3), Vec3(0.3, -5, 0.3), 0, 0)
    Print("picked " .. tostring(hit ~= nil and hit.entity == GetChild(tower, 1)) .. string.format(" %.2f", hit.position.y))
  )");
  // The pcall of Draw with a nil camera is not among the checked lines; the run only has to go on
  // to the pick, which casts from y 5 down to y -5 at (0.3, 0.3) and must hit the level child at
  // height 0.
  AppResult r = app.Run();
  EXPECT_EQ(r.exitCode, 0) << r;
  // With the camera 2 above the tower, the levels seen place the switches between 19 and 30 and
  // between 39 and 50, and moving back nearer picks the finer level again; behind the tower the
  // level stays the 9-vertex one from 39; 18 is the triangle count of the 16-vertex level, and 0
  // while DrawEach gives -1.
  EXPECT_TRUE(r.LogHasInOrder({"new 1:4", "at 10 1:16", "at 30 1:9", "at 50 1:4", "at 19 1:16", "at 39 1:9",
                               "hooks 5 true 0", "two renders 2", "behind 0 0 1:9", "pass 18 0 18", "slot hidden 0 0",
                               "slot drawn 1 1", "picked true 0.00"}))
      << r;
}

}  // namespace
}  // namespace gh
