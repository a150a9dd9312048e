// Short scripts that once crashed, hung or ended the application, each reduced from a
// run of random script calls. Each must come back: a refused call is a Lua error that
// pcall catches, and the script goes on to the end. Built with the sweep (the
// sanitizer build runs them), where a use after free or an overflow also fails.
#include <gtest/gtest.h>

#include "support/app_runner.h"
#include "support/model_class_script.h"
#include "tools/dds_fixture.h"
#include "tools/gmf_writer.h"
#include "tools/pak_writer.h"
#include "tools/sound_writer.h"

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

// CopyTo onto the entity itself or, recursive, onto a descendant would copy the
// children it adds, without end.
TEST(HostileCalls, CopyToOntoItselfOrADescendantIsRefused) {
  GH_REQUIRE_DISPLAY();
  AppFolder app;
  ExpectDone(RunScript(app, R"(
local c = CreateCamera()
CreatePivot(c)
refused(function() return c:CopyTo(c, 1) end, "onto itself", "a camera onto itself")
refused(function() return c:CopyTo(c, 0) end, "onto itself", "not recursive")
local s = CreateSpotLight()
CreatePivot(s)
refused(function() return s:CopyTo(s, 1) end, "onto itself", "a spot light onto itself")
local child = CreateCamera(c)
local grandchild = CreateCamera(child)
refused(function() return c:CopyTo(grandchild, 1) end, "descendant", "onto a descendant")
check(CountChildren(c) == 2 and CountChildren(grandchild) == 0, "the refused copies changed nothing")
-- Onto a descendant without the children, and onto another entity with them.
check(c:CopyTo(grandchild, 0) == 0 and CountChildren(grandchild) == 0, "the entity's own state only")
local other = CreateCamera()
check(c:CopyTo(other, 1) == 0 and CountChildren(other) == 2, "a copy of both children")
local b = CreateBodyBox(1, 1, 1)
refused(function() return b:CopyTo(b, 1) end, "onto itself", "a body onto itself")
RenderWorld()
)"));
}

// A path cut at a zero byte names another one: registered, "\0\1\2" walked the working
// folder inside itself without end.
TEST(HostileCalls, PathsWithZeroBytesAreRefused) {
  GH_REQUIRE_DISPLAY();
  AppFolder app;
  ExpectDone(RunScript(app, R"(
refused(function() return RegisterAbstractPath("\0\1\2") end, "zero byte", "RegisterAbstractPath")
refused(function() return LoadTexture("abstract::x.dds\0.png") end, "zero byte", "LoadTexture")
refused(function() return AbstractPath("start.lua\0x") end, "zero byte", "AbstractPath")
refused(function() return LoadSound("start.lua\0.wav") end, "zero byte", "LoadSound")
check(AbstractPath("start.lua") ~= "", "the path without its tail is there")
)"));
}

// X takes window sizes as 16-bit numbers: 65536 reached it as 0, and the X error it
// answered ended the process.
TEST(HostileCalls, GraphicsRefusesSizesNoWindowCanHave) {
  GH_REQUIRE_DISPLAY();
  AppFolder app;
  ExpectDone(RunScript(app, R"(
local width, height = GraphicsWidth(), GraphicsHeight()
refused(function() return Graphics(65536, 3, 0, 0, 0) end, "65536 x 3", "a side of 65536")
refused(function() return Graphics(640, 0, 0, 0, 0) end, "640 x 0", "a side of 0")
refused(function() return Graphics(16385, 16, 0, 0, 0) end, "16385 x 16", "a side above 16384")
refused(function() return Graphics(800, 100000, 0, 0, 0) end, "800 x 100000", "a height above 16384")
check(GraphicsWidth() == width and GraphicsHeight() == height, "the window as it was")
check(Graphics(640, 480, 0, 0, 0) == 1, "a size it can have")
Flip(0)
)"));
}

// Lifetimes below 0 (0/0 reaches the engine as the lowest int) overflowed the births'
// spacing; they are clamped to 0.
TEST(HostileCalls, EmitterLifetimesBelowZeroAreClamped) {
  GH_REQUIRE_DISPLAY();
  AppFolder app;
  AppResult r = RunScript(app, R"(
local e = CreateEmitter(7, -2147483648, Vec3(0, 1, 0), 0)
local f = CreateEmitter(7, 0/0, Vec3(0, 1, 0), 1)
UpdateWorld(1)
RenderWorld()
check(EntityExists(e) == 1, "the continuous emitter lives on")
)");
  ExpectDone(r);
  EXPECT_TRUE(r.LogHas("Warning: CreateEmitter: a lifetime of -2147483648 ms is below 0; the emitter gets 0.")) << r;
}

// The lowest texture quality overflowed the DDS reader's level test.
TEST(HostileCalls, TheLowestTextureQualitySkipsNoLevel) {
  GH_REQUIRE_DISPLAY();
  AppFolder app;
  app.Write("quality.dds", tools::MakeDDSFixture(tools::DDSFixtureSpec::Of(tools::DDSKind::DXT5, 1024, 1024, 11)));
  ExpectDone(RunScript(app, R"(
SetTextureQuality(-2147483648)
local t = LoadTexture("quality.dds")
check(t ~= nil and TextureWidth(t) == 1024, "every level kept")
SetTextureQuality(1)
)"));
}

// The framework's shaders are found through the registered folders: with the
// application's folder gone, a frame that needs one it has not loaded is a Lua error,
// the window is the current buffer again, and once the folder is back frames draw.
TEST(HostileCalls, AFrameWithoutTheEngineShadersIsSkipped) {
  GH_REQUIRE_DISPLAY();
  AppFolder app;
  app.Write("Other/readme.txt", "no shaders here");
  ExpectDone(RunScript(app, R"(
local fw = CreateFramework()
local cube = CreateCube(nil)
PositionEntity(cube, Vec3(0, 0, 5), 1)
ClearAbstractPaths()
refused(RenderFramework, "hader", "a frame without the registered folders")
check(GetBuffer() == BackBuffer(), "the window is current after the skipped frame")
Flip(0)
RegisterAbstractPath("Other")
refused(RenderFramework, "hader", "a frame with another folder only")
Flip(0)
RegisterAbstractPath(".")
local ok, err = pcall(RenderFramework)
check(ok, "a frame once the folder is back: " .. tostring(err))
check(GetBuffer() == BackBuffer(), "the window is current after the frame")
Flip(0)
)"));
}

// Model class-script hooks run inside the engine's own calls. A camera freed by a Draw
// hook, or with its parent or its world, or by the hook of a SetMatrix inside the render,
// is freed once the render returns; a model freed by its UpdateMatrix hook during
// SetBodyMass or ResetBody once that returns.
TEST(HostileCalls, HooksThatFreeWhatTheCallUsesWaitForItsEnd) {
  GH_REQUIRE_DISPLAY();
  AppFolder app;
  app.Write("Models/hooked.gmf", tools::GMFTriangleModel().Write());
  app.Write("Models/hooked.lua", test::ModelClassScript(R"(
  function o:Draw(camera) if DRAW then DRAW(model, camera) end end
  function o:UpdateMatrix() if MATRIX then MATRIX(model) end end
)"));
  ExpectDone(RunScript(app, R"(
local function scene(parent)
  local cam = CreateCamera(parent)
  local m = LoadModel("abstract::hooked.gmf")
  PositionEntity(m, Vec3(0, 0, 4), 1)
  return cam, m
end
local function render(what)
  local ran = false
  local f = DRAW
  DRAW = function(m, c) ran = true f(m, c) end
  local ok, err = pcall(RenderWorld)
  DRAW = nil
  check(ok, what .. ": " .. tostring(err))
  check(ran, what .. ": the hook ran")
end
local cam, m = scene()
DRAW = function(model, camera) FreeEntity(camera) check(EntityExists(camera) == 1, "the camera waits") end
render("a Draw hook frees its camera")
check(EntityExists(cam) == 0 and EntityExists(m) == 1, "the camera is freed after the render")
FreeEntity(m)
local p = CreatePivot()
cam, m = scene(p)
DRAW = function(model, camera)
  FreeEntity(p)
  check(EntityExists(p) == 1 and EntityExists(camera) == 1, "the parent and the camera wait")
end
render("a Draw hook frees the camera's parent")
check(EntityExists(cam) == 0 and EntityExists(p) == 0, "both are freed after the render")
FreeEntity(m)
-- Holds nest: a SetMatrix inside the pass, whose hook frees the camera. The camera
-- waits for the pass, not for the SetMatrix.
cam, m = scene()
local placed = LoadModel("abstract::hooked.gmf")
local nested = false
DRAW = function(model, camera)
  if nested then return end
  nested = true
  MATRIX = function() FreeEntity(camera) end
  SetEntityMatrix(placed, GetEntityMatrix(placed))
  MATRIX = nil
  check(EntityExists(camera) == 1, "the camera waits for the pass around the SetMatrix")
end
render("a SetMatrix inside a Draw hook frees the camera")
check(nested and EntityExists(cam) == 0 and EntityExists(placed) == 1, "the camera is freed after the render")
FreeEntity(m)
FreeEntity(placed)
for _, clear in ipairs({ClearWorld, function() FreeWorld(CurrentWorld()) end}) do
  cam, m = scene()
  DRAW = function() clear() check(EntityExists(cam) == 1, "the world waits") end
  render("a Draw hook clears the world")
  check(EntityExists(cam) == 0 and EntityExists(m) == 0, "the world is cleared after the render")
  if CurrentWorld() == nil then CreateWorld() end
end
RenderWorld()
for name, call in pairs({SetBodyMass = function(m) return SetBodyMass(m, 1) end, ResetBody = ResetBody}) do
  m = LoadModel("abstract::hooked.gmf")
  local ran = false
  MATRIX = function(model) ran = true FreeEntity(model) end
  local ok, err = pcall(call, m)
  MATRIX = nil
  check(ok, name .. " with a hook that frees the model: " .. tostring(err))
  check(ran and EntityExists(m) == 0, name .. ": the model is freed after the call")
end
UpdateWorld(1)
RenderWorld()
)"));
}

// Archive entries that lie: a texture whose stated compressed size lies past the end
// of the pak, a stored Ogg sound whose data is damaged. Each load is a Lua error with
// the zip reader's message, and the pak's sound entries still load.
TEST(HostileCalls, LyingPakEntriesAreLuaErrors) {
  GH_REQUIRE_DISPLAY();
  AppFolder app;
  const std::string texture = tools::MakeDDSFixture(tools::DDSFixtureSpec::Of(tools::DDSKind::BGRA, 4, 4, 1));
  std::string pak = tools::HandArchive({tools::TruthfulEntry("tex.dds", texture)});
  // The central directory's compressed size (20 bytes into its record, after the local
  // header, the name and the data): 16 MiB, past the end of the archive.
  const size_t size = 30 + std::string("tex.dds").size() + texture.size() + 20;
  pak.replace(size, 4, std::string("\xFF\xFF\xFF\x00", 4));
  app.Write("Paks/tex.pak", pak);
  const std::string ogg = tools::OggBytes(1, 22050, tools::Tone(1, 22050, 22050, 440));
  tools::RawZipEntry damaged = tools::TruthfulEntry("knock2.ogg", ogg);
  damaged.stored[damaged.stored.size() - 3] ^= 0x55;  // in the last page
  app.Write("Paks/sound.pak", tools::HandArchive({damaged, tools::TruthfulEntry("good.ogg", ogg)}));
  ExpectDone(RunScript(app, R"(
RegisterAbstractPath("Paks")
for i = 1, 2 do
  refused(function() return LoadTexture("abstract::tex.dds") end, "Zip file error", "a size past the archive")
  refused(function() return LoadSound("abstract::knock2.ogg") end, "Zip data error", "damaged stored Ogg data")
end
check(LoadSound("abstract::good.ogg") ~= nil, "the pak's good entry loads")
RenderWorld()
)"));
}

}  // namespace
}  // namespace gh
