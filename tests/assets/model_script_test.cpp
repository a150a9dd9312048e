// Model scripts: the class chunk, the script object of each model and its hooks, called
// in order with their arguments; a hook that is missing or fails loses its bit for every
// model of the file until ResetLua.
#include "assets/model.h"
#include "assets/model_reference.h"
#include "foundation/abstract_file_system.h"
#include "foundation/engine_globals.h"
#include "physics/body_commands.h"
#include "physics/collision_types.h"
#include "platform/filesystem.h"
#include "scene/pivot.h"
#include "scene/scene_file.h"
#include "script/lua_state.h"
#include "tests/assets/gmf_fixtures.h"
#include "tools/scene_file_writer.h"

namespace gh::test {
namespace {

// The class of the model files below: every hook notes its call in the global "calls".
const char* const kClassScript = R"(
local ref = ...
calls = calls or {}
local function note(s) calls[#calls + 1] = s end
classtable = classtable or {}
objecttable = objecttable or {}
local class = {}
classtable[ref] = class
function class:CreateObject(model)
  local o = {model = model}
  objecttable[model] = o
  note("CreateObject " .. model:GetClass())
  function o:SetKey(key, value)
    note("SetKey " .. key .. "=" .. value)
    if key == "locked" then return nil end
    return 1
  end
  function o:GetKey(key, value)
    if key == "mood" then return "happy" end
    if key == "count" then return 42 end
    return value
  end
  function o:UpdateMatrix() note("UpdateMatrix") end
  function o:Collision(entity, position, normal, force, speed) note("Collision " .. speed .. " " .. normal.y) end
  function o:SetTarget(target, index) if failTarget then error("no target") end note("SetTarget " .. index) end
  function o:ReceiveMessage(message, extra) note("ReceiveMessage " .. message) end
  function o:Reset() note("Reset") end
  function o:LockKeys() note("LockKeys") end
  function o:UnlockKeys() note("UnlockKeys") end
  function o:Draw(camera) note("Draw") return -1 end
  function o:DrawEach(camera) note("DrawEach") return drawEach end
  function o:Update() note("Update") end
  function o:Free() note("Free") end
end
function class:Free() note("class Free") end
)";

// SetUp starts scripting after the file fixture is ready. TearDown drops the global Lua state and
// then collects, so the calls, classtable and objecttable globals of one test never reach the
// next.
class ModelScriptTest : public GMFTest {
protected:
  void SetUp() override {
    GMFTest::SetUp();
    InitScripting(0);
    lua = GlobalLuaState.get();
    ASSERT_TRUE(lua);
  }
  void TearDown() override {
    GMFTest::TearDown();
    GlobalLuaState = nullptr;
    GCCollect();
  }
  // Unless script is null, a .lua file with the model's base name is written beside it. LoadModel
  // finds this file through the model's path, as the log check in the first test shows.
  Ref<TModel> Load(const std::string& name, const char* script = kClassScript) {
    const std::string path = Write(name + ".gmf", GMFTriangleModel());
    if (script) Write(name + ".lua", script);
    return LoadModel(path, nullptr);
  }
  // The calls noted since the last look, joined by "; ".
  std::string Calls() {
    // Reading also empties the calls table, so each check sees only the calls since the previous
    // read. The "or {}" covers a state in which no hook has run yet.
    lua->DoString("joined = table.concat(calls or {}, '; ') calls = {}");
    return lua->GetString("joined");
  }
  TLuaState* lua = nullptr;
};

// Loading runs CreateObject, where 4 is the model's class code, and then passes each .ini key
// through the object's SetKey. Key names are lowercased, and setting a key to its current value
// skips the hook. The GetKey hook can answer for a key, and a number it returns comes back as
// text.
TEST_F(ModelScriptTest, TheClassMakesEachModelsObjectAndKeysGoThroughIt) {
  Write("crate.ini", "colour=red\n");
  Ref<TModel> m = Load("crate");
  ASSERT_TRUE(m);
  EXPECT_EQ(log.Count("Loading script \"" + StripExt(m->reference->path) + ".lua\"..."), 1);
  EXPECT_EQ(m->reference->prefix, "crate_");
  EXPECT_EQ(m->reference->scriptsource, kClassScript);
  EXPECT_EQ(Calls(), "CreateObject 4; SetKey colour=red");
  EXPECT_EQ(m->GetKey("colour", ""), "red");

  m->SetKey("NaMe", "Box");
  m->SetKey("name", "Box");  // the same value: nothing happens
  m->SetKey("locked", "yes");
  EXPECT_EQ(Calls(), "SetKey name=Box; SetKey locked=yes");
  EXPECT_EQ(m->GetKey("name", ""), "Box");
  EXPECT_EQ(m->GetKey("locked", "none"), "none") << "a SetKey returning nil stores nothing";
  EXPECT_EQ(m->GetKey("mood", ""), "happy");
  EXPECT_EQ(m->GetKey("count", ""), "42");
  EXPECT_EQ(m->GetKey("other", "fallback"), "fallback");

  // Fix runs the Reset hook, and moving runs UpdateMatrix. The message sent with a delay of 1000
  // is not delivered during the test, so only hello is noted.
  m->LockKeys();
  m->UnlockKeys();
  m->Fix();
  m->SetPositionf(1, 0, 0, 0);
  Ref<TPivot> target = CreatePivot(nullptr);
  m->SetTarget(target.get(), 3);
  EXPECT_EQ(m->GetTarget(3), target.get());
  m->SendMessage_("hello", nullptr, 0);
  m->SendMessage_("later", nullptr, 1000);
  EXPECT_EQ(Calls(), "LockKeys; UnlockKeys; Reset; UpdateMatrix; SetTarget 3; ReceiveMessage hello");

  Ref<TVec3> p = New<TVec3>(), n = New<TVec3>(Vec3f{0, 1, 0}), f = New<TVec3>();
  // The note "2.5 1" shows the speed and the normal's y reaching the hook.
  EXPECT_EQ(m->UseCollisionScript(), 1);
  EXPECT_EQ(m->RunCollisionScript(target.get(), p.get(), n.get(), f.get(), 2.5f), 0);
  EXPECT_EQ(Calls(), "Collision 2.5 1");
}

// Draw runs on the first call in a render tick, and DrawEach runs on every call; a −1 from
// DrawEach makes the call return 0. In tick 1, the first call notes Draw and DrawEach and returns
// 0, and the second notes only DrawEach and returns 1. Tick 2 notes Draw and DrawEach again.
TEST_F(ModelScriptTest, DrawRunsOncePerRenderTickAndDrawEachMinusOneSkipsOneDraw) {
  Ref<TModel> m = Load("crate");
  ASSERT_TRUE(m);
  Calls();
  Ref<BoxCamera> camera = New<BoxCamera>();
  world->renderticks = 1;
  lua->DoString("drawEach = -1");
  EXPECT_EQ(m->RenderHook(camera.get()), 0);
  lua->DoString("drawEach = nil");
  EXPECT_EQ(m->RenderHook(camera.get()), 1) << "the Draw hook's own -1 is not used";
  world->renderticks = 2;
  EXPECT_EQ(m->RenderHook(camera.get()), 1);
  EXPECT_EQ(Calls(), "Draw; DrawEach; DrawEach; Draw; DrawEach");
}

// The hook bits live on the shared reference. When a's SetTarget fails, b's call is skipped as
// well, until ResetLua frees the class and restores the bits. A corrupt state skips the collision
// hook without a note and clears its bit.
TEST_F(ModelScriptTest, AFailingHookLosesItsBitForEveryModelUntilResetLua) {
  Ref<TModel> a = Load("crate");
  // Loading the same path again reuses a's reference, so both models share its scriptflags.
  Ref<TModel> b = LoadModel(a->reference->path, nullptr);
  ASSERT_TRUE(a && b);
  Calls();
  lua->DoString("failTarget = true");
  a->SetTarget(nullptr, 1);
  EXPECT_EQ(a->reference->scriptflags & TModel::kHookSetTarget, 0);
  lua->DoString("failTarget = false");
  b->SetTarget(nullptr, 2);
  EXPECT_EQ(Calls(), "") << "no call while the bit is clear";
  a->reference->ResetLua();
  EXPECT_EQ(Calls(), "class Free");
  b->SetTarget(nullptr, 2);
  EXPECT_EQ(Calls(), "SetTarget 2");
  // A corrupt state skips the collision hook and clears its bit.
  lua->corrupt = 1;
  a->RunCollisionScript(nullptr, nullptr, nullptr, nullptr, 1);
  EXPECT_EQ(a->UseCollisionScript(), 0);
  lua->corrupt = 0;
  EXPECT_EQ(Calls(), "");
}

// Without a .lua file, LoadModel loads no script. ResetLua then takes the .luac beside the model,
// the next model gets its object from that class, and scriptsource stays empty because only
// compiled code was read.
TEST_F(ModelScriptTest, ACompiledClassScriptIsLoadedByResetLuaWhenThereIsNoSource) {
  // LuaJIT bytecode of the class script, as string.dump gives it.
  const std::string path = dir / "barrel.luac";
  lua->SetString("source", kClassScript);
  lua->SetString("target", path);
  // The compiled class is written to the target path through string.dump. A DoString result of 1
  // means the chunk ran without error.
  ASSERT_EQ(lua->DoString(
                "local f = assert(io.open(target, 'wb')) f:write(string.dump(assert(loadstring(source)))) f:close()"),
            1);
  Ref<TModel> m = Load("barrel", nullptr);
  ASSERT_TRUE(m);
  EXPECT_EQ(log.Count("Loading script"), 0) << "LoadModel looks for the source file only";
  m->reference->ResetLua();
  EXPECT_EQ(log.Count("Loading script \"" + StripExt(m->reference->path) + ".luac\"..."), 1);
  Ref<TModel> next = LoadModel(m->reference->path, nullptr);
  EXPECT_EQ(Calls(), "CreateObject 4");
  EXPECT_EQ(m->reference->scriptsource, "");
}

// Without a script, keys are stored directly and the SetKey and GetKey bits stay clear.
TEST_F(ModelScriptTest, WithoutAScriptKeysAreStoredAndHooksFallSilent) {
  Ref<TModel> m = Load("rock", nullptr);
  ASSERT_TRUE(m);
  m->SetKey("name", "stone");
  EXPECT_EQ(m->GetKey("name", ""), "stone");
  EXPECT_EQ(m->reference->scriptflags & (TModel::kHookSetKey | TModel::kHookGetKey), 0);
  EXPECT_EQ(log.Count("Loading script"), 0);
}

// Update(0) runs the Update hook and leaves the model linked. Update(1) unlinks it because its
// object has no UpdatePhysics, and ResetLua links it again.
TEST_F(ModelScriptTest, TheWorldUpdateRunsUpdateAndDropsModelsWithoutIt) {
  Ref<TModel> m = Load("crate");
  ASSERT_TRUE(m);
  Calls();
  world->Update(0);
  EXPECT_EQ(Calls(), "Update");
  EXPECT_TRUE(m->updatephysicslink->IsLinked()) << "no physics step, no UpdatePhysics call";
  world->Update(1);
  EXPECT_EQ(Calls(), "Update");
  EXPECT_FALSE(m->updatephysicslink->IsLinked()) << "no UpdatePhysics function";
  m->reference->ResetLua();
  EXPECT_TRUE(m->updatephysicslink->IsLinked()) << "ResetLua puts the model back";
}

// InvokeScript calls the named Lua global with the model as its argument. It returns 1 when the
// global exists and 0 when it does not.
TEST_F(ModelScriptTest, InvokeScriptCallsAGlobalWithTheModel) {
  Ref<TModel> m = Load("crate");
  ASSERT_TRUE(m);
  Calls();
  lua->DoString("function Explode(model) calls[#calls + 1] = 'Explode ' .. model:GetClass() end");
  EXPECT_EQ(m->InvokeScript("Explode"), 1);
  EXPECT_EQ(m->InvokeScript("Nothing"), 0);
  EXPECT_EQ(Calls(), "Explode 4");
}

// Freeing a model calls only its object's Free. The class's Free follows once the reference's last
// model, b, is freed.
TEST_F(ModelScriptTest, FreeCallsTheObjectThenTheClass) {
  Ref<TModel> a = Load("crate");
  Ref<TModel> b = LoadModel(a->reference->path, nullptr);
  Calls();
  a->Free();
  EXPECT_EQ(Calls(), "Free");
  b->Free();
  EXPECT_EQ(Calls(), "Free; class Free");
}

TEST_F(ModelScriptTest, TheWorldsCollisionDispatchCallsTheCollisionHook) {
  const std::string path = Write("floor.gmf", GMFFloorModel(20, 2));
  Write("floor.lua", kClassScript);
  Ref<TModel> floor = LoadModel(path, nullptr);
  ASSERT_TRUE(floor);
  // Clearing the collision pairs before and after keeps pairs set by other tests out, and keeps
  // these from leaking. The box starts at y 2 above the floor, and after 120 updates at least one
  // Collision note is expected.
  ClearCollisions();
  Collisions(1, 1, 1);
  floor->SetCollisionType(1, 0);
  Ref<TBody> box = CreateBodyBox(1, 1, 1, nullptr);
  box->SetPositionf(0, 2, 0, 0);
  box->SetMass(1);
  box->SetCollisionType(1, 0);
  Calls();
  for (int i = 0; i < 120; ++i) world->Update(1);
  ClearCollisions();
  EXPECT_NE(Calls().find("Collision "), std::string::npos);
}

// The scene names the model "models\\crate.gmf" and places it at 1, 2, 3. Registering the
// directory lets that path resolve to the written file. The quoted key "Name" is stored lowercased
// as name.
TEST_F(ModelScriptTest, SceneFilesLoadModelsAndBracketTheirKeys) {
  Write("crate.gmf", GMFTriangleModel());
  Write("crate.lua", kClassScript);
  tools::SceneFileWriter w;
  w.Model("models\\crate.gmf", "1,2,3").QuotedKey("Name", "Crate A").Close();
  Write("level.vxs", w.Bytes());
  RegisterAbstractPath(dir.path().string());
  Ref<TPivot> root = LoadScene(dir / "level.vxs");
  ClearAbstractPaths();
  ASSERT_TRUE(root);
  ASSERT_EQ(root->CountChildren(), 1);
  auto* crate = DownCast<TModel>(root->GetChild(1));
  ASSERT_TRUE(crate);
  EXPECT_EQ(crate->WorldPosition(), (Vec3f{1, 2, 3}));
  EXPECT_EQ(crate->GetKey("name", ""), "Crate A");
  // Placed before its script object exists, then moved under the root and placed again.
  EXPECT_EQ(Calls(), "CreateObject 4; UpdateMatrix; UpdateMatrix; LockKeys; SetKey name=Crate A; UnlockKeys; Reset");
}

}  // namespace
}  // namespace gh::test
