// Loading scene files: the root pivot and its keys, models with their placement, keys,
// groups, ids and targets, nested blocks, user data handed to the models' "Load"
// functions, and damaged files. Models come from a stand-in loader (a pivot that
// remembers the path it was asked for) whose script object is registered by the test's
// Lua.
#include "scene/scene_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "foundation/log.h"
#include "physics/world_creation.h"
#include "scene/asset_boundary.h"
#include "scene/group.h"
#include "scene/script_boundary.h"
#include "scene/world.h"
#include "scene/world_commands.h"
#include "script/lua_fixture.h"
#include "tests/assets/assets_fixtures.h"
#include "tests/support/boundaries.h"
#include "tests/support/read_watch.h"
#include "tools/scene_file_writer.h"

namespace gh::test {
namespace {

using tools::SceneFileWriter;

// The stand-in for LoadModel: a pivot placed by the matrix, keyed with the path; "missing"
// paths fail. Its script object comes from the Lua global RegisterModel when defined.
struct StandInModels : AssetBoundary {
  Ref<TEntity> LoadModel(const std::string& path, const Mat4f& placement) override {
    if (path.find("missing") != std::string::npos) return nullptr;
    Ref<TPivot> model = CreatePivot(nullptr);
    Ref<TMat4> m = New<TMat4>(placement);
    model->SetMatrix(m.get());
    model->SetKey("modelpath", path);
    CallGlobalScript("RegisterModel", model.get());
    return model;
  }
};

class SceneFile : public LuaFixture {
protected:
  void SetUp() override {
    LuaFixture::SetUp();
    world_ = CreateWorld();
    ASSERT_TRUE(world_);
    Run(R"(
      objecttable = {}
      loaded = {}
      function RegisterModel(e)
        local object = {}
        function object:Load(stream)
          local bytes = {}
          for i = 1, 3 do bytes[i] = stream:ReadByte() end
          loaded[#loaded + 1] = GetEntityKey(e, 'modelpath', '') .. ':' .. table.concat(bytes, ',')
        end
        objecttable[e] = object
      end)");
  }
  void TearDown() override {
    world_->Clear();
    world_ = nullptr;
    currentworld = nullptr;
    LuaFixture::TearDown();
  }
  void Write(const std::string& name, const std::string& bytes) { std::ofstream(name, std::ios::binary) << bytes; }
  static TEntity* Child(TEntity* e, const std::string& modelpath) {
    for (Object* o : e->Kids()) {
      auto* c = static_cast<TEntity*>(o);
      if (c->GetKey("modelpath", "") == modelpath) return c;
    }
    return nullptr;
  }
  Ref<TWorld> world_;
  StandInModels models_;
  UseAnswers<AssetBoundary> useModels_{models_};
};

TEST_F(SceneFile, ModelsGroupsKeysAndTargets) {
  SceneFileWriter w;
  w.Line("name = Level One // the first").Key("Gravity", "-9.8");
  w.Model("models\\crate.gmf", "1,2,3", "0,90,0", "2,2,2").Key("id", "a").Key("target0", "b");
  w.QuotedKey("Name", "Crate A").QuotedKey("Weight", "5");
  w.Model("inner.gmf", "0,1,0").Close().Close();
  w.Open("group").Model("b.gmf").Key("id", "b").Key("target0", "a").Key("target1", "nobody").Close();
  w.Open("group").Close().Close();
  w.Open("light").Model("lamp.gmf").Close().Close();
  w.Model("missing.gmf").Close();
  Write("level.vxs", w.Bytes());

  LogCapture log;
  Ref<TPivot> root = LoadScene("level.vxs");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->GetKey("name", ""), "Level One");
  EXPECT_EQ(root->GetKey("gravity", ""), "-9.8");
  EXPECT_EQ(root->GetKey("class", ""), "Pivot");
  EXPECT_EQ(root->viewdistance, 3);
  EXPECT_EQ(log.Count("Warning: Failed to load model \"missing.gmf\"."), 1);

  // The model in the unknown block stays a child of the root; the nested one moved.
  EXPECT_EQ(root->CountChildren(), 3);
  TEntity* crate = Child(root.get(), "abstract::crate.gmf");
  TEntity* b = Child(root.get(), "abstract::b.gmf");
  ASSERT_TRUE(crate && b && Child(root.get(), "abstract::lamp.gmf"));
  TEntity* inner = Child(crate, "abstract::inner.gmf");
  ASSERT_TRUE(inner);
  ExpectNear(crate->position->Value(), V(1, 2, 3));
  ExpectNear(crate->rotation->Value(), V(0, 90, 0));
  ExpectNear(crate->scale->Value(), V(2, 2, 2));
  ExpectNear(inner->position->Value(), V(0, 1, 0));
  ExpectNear(inner->WorldPosition(), V(1, 4, 3));
  EXPECT_EQ(crate->GetKey("name", ""), "Crate A");
  EXPECT_EQ(crate->GetKey("weight", ""), "5");

  EXPECT_EQ(crate->GetTarget(0), b);
  EXPECT_EQ(b->GetTarget(0), crate);
  EXPECT_EQ(b->GetTarget(1), nullptr);

  // b went into a new group below the world's root group; the nested group below that.
  ASSERT_TRUE(b->group);
  EXPECT_NE(b->group, world_->root);
  EXPECT_EQ(b->group->group, world_->root);
  EXPECT_EQ(b->group->subgroups->Count(), 1);
  EXPECT_EQ(crate->group, world_->root);
  EXPECT_EQ(inner->group, world_->root);
}

TEST_F(SceneFile, UserDataGoesToLoadInBlockOrder) {
  SceneFileWriter w;
  w.Model("one.gmf").UserData(std::string("\x01\n\x03", 3)).Close();
  w.Model("none.gmf").UserData("").Close();
  w.Model("short.gmf").UserData("\x07").Close();  // reads past its data: a Lua error
  w.Model("two.gmf").UserData(std::string("\r\n\0", 3)).Close();
  Write("data.vxs", w.Bytes());
  testing::internal::CaptureStdout();
  Ref<TPivot> root = LoadScene("data.vxs");
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(root);
  EXPECT_NE(out.find("Lua error: "), std::string::npos);
  EXPECT_TRUE(
      True("#loaded == 2 and loaded[1] == 'abstract::one.gmf:1,10,3' and loaded[2] == 'abstract::two.gmf:13,10,0'"))
      << Text("table.concat(loaded, ' ')");
}

TEST_F(SceneFile, LoadMayLoadAnotherScene) {
  Write("inner.vxs", SceneFileWriter().Model("x.gmf").Key("id", "a").Close().Bytes());
  SceneFileWriter outer;
  outer.Model("first.gmf").Key("id", "a").Key("target0", "b").UserData("abc").Close();
  outer.Model("second.gmf").Key("id", "b").Close();
  Write("outer.vxs", outer.Bytes());
  Run(R"(
    function RegisterModel(e)
      objecttable[e] = { Load = function(self, stream) innerroot = LoadScene('inner.vxs') end }
    end)");
  Run("root = LoadScene('outer.vxs')");
  EXPECT_TRUE(True("innerroot ~= nil and CountChildren(innerroot) == 1 and CountChildren(root) == 2"));
  EXPECT_TRUE(True("GetEntityTarget(GetChild(root, 1), 0) == GetChild(root, 2)"));
}

TEST_F(SceneFile, PlacementValuesThatAreMissingOrNotFiniteAreNeutral) {
  SceneFileWriter w;
  w.Model("plain.gmf").Close();
  w.Model("odd.gmf", "1e39,1,1", "0,1e39,0", "").Close();
  w.Model("partial.gmf", "5,6", "", "3,3,3").Close();
  Write("placement.vxs", w.Bytes());
  Ref<TPivot> root = LoadScene("placement.vxs");
  ASSERT_TRUE(root);
  for (const char* path : {"abstract::plain.gmf", "abstract::odd.gmf"}) {
    TEntity* e = Child(root.get(), path);
    ASSERT_TRUE(e) << path;
    ExpectMatNear(e->Matrix(), Mat4f::Identity());
  }
  // Two parts place the matrix with the third at 1, and leave the local position as it is.
  TEntity* partial = Child(root.get(), "abstract::partial.gmf");
  ASSERT_TRUE(partial);
  ExpectNear(partial->position->Value(), V(5, 6, 1));
  ExpectNear(partial->scale->Value(), V(3, 3, 3));
}

TEST_F(SceneFile, ParseSceneVec3) {
  ExpectNear(ParseSceneVec3("", 1, ','), V(0, 1, 1));
  ExpectNear(ParseSceneVec3("2", 2, ','), V(1, 1, 1));
  ExpectNear(ParseSceneVec3("4;8;16;32", 4, ';'), V(1, 2, 4));
  ExpectNear(ParseSceneVec3("a,-3", 1, ','), V(0, -3, 1));
}

TEST_F(SceneFile, UnreadableFilesAndWrongHeadersGiveNilWithAWarning) {
  Write("wrong.vxs", "VXS_1\nname=x\n");
  {
    LogCapture log;
    EXPECT_FALSE(LoadScene("nothere.vxs"));
    EXPECT_FALSE(LoadScene("wrong.vxs"));
    EXPECT_EQ(log.Count("Warning: Failed to load scene \"nothere.vxs\"."), 1);
    EXPECT_EQ(log.Count("Warning: Invalid scene header \"wrong.vxs\"."), 1);
    EXPECT_EQ(world_->entities->Count(), 0);
    EXPECT_TRUE(True("LoadScene('wrong.vxs') == nil"));
  }
  currentworld = nullptr;
  RunFails("LoadScene('wrong.vxs')", "No current world.");
  currentworld = world_;
}

TEST_F(SceneFile, DamagedFilesLoadWhatPrecedesTheDamage) {
  SceneFileWriter w;
  w.Key("name", "damaged").Open("group").Model("a.gmf", "1,2,3").Key("id", "a").Key("target0", "b");
  w.UserData("xyz").Model("b.gmf").Key("id", "b").Close().Close().Close();
  w.Model("c.gmf").UserData(-5, "").Close();
  w.Model("d.gmf").Close();
  const std::string whole = w.Bytes();
  {
    Write("damaged.vxs", whole);
    LogCapture log;
    Ref<TPivot> root = LoadScene("damaged.vxs");
    ASSERT_TRUE(root);
    EXPECT_EQ(log.Count("Warning: Bad user data in scene file \"damaged.vxs\"."), 1);
    // c's block ended at the damage and loaded; d was never read.
    EXPECT_TRUE(Child(root.get(), "abstract::c.gmf"));
    EXPECT_FALSE(Child(root.get(), "abstract::d.gmf"));
  }
  for (size_t n = 0; n <= whole.size(); ++n) {
    Write("cut.vxs", whole.substr(0, n));
    LogCapture log;
    Ref<TPivot> root = LoadScene("cut.vxs");
    EXPECT_EQ(bool(root), n >= 6) << n;  // "VXS_1_" already has three parts
    world_->Clear();
  }
}

// A scene followed by zeros (a hole in a sparse file, as a damaged copy may leave) loads
// as the scene alone, in time that grows with the file's length and without holding it:
// a reader that looks for each line's end over the whole rest of the file takes seconds
// for a megabyte and never ends for more.
TEST_F(SceneFile, AZeroTailCostsTimeInItsLengthAndNoMemory) {
  SceneFileWriter w;
  w.Key("name", "tail").Model("a.gmf", "1,2,3").Key("id", "a").UserData("xyz").Close();
  w.Open("group").Model("b.gmf").Key("target0", "a").Close().Close();
  const std::string scene = w.Bytes();
  for (const int64_t size : {int64_t{8} << 10, int64_t{1} << 20, int64_t{256} << 20}) {
    WriteWithZeroTail("tail.vxs", scene, size);
    Ref<TPivot> root;
    const ReadCost cost = MeasureRead("LoadScene of " + std::to_string(size) + " bytes", std::chrono::seconds(20),
                                      [&] { root = LoadScene("tail.vxs"); });
    ASSERT_TRUE(root) << size;
    EXPECT_EQ(root->GetKey("name", ""), "tail");
    TEntity* a = Child(root.get(), "abstract::a.gmf");
    TEntity* b = Child(root.get(), "abstract::b.gmf");
    ASSERT_TRUE(a && b) << size;
    EXPECT_EQ(b->GetTarget(0), a);
    EXPECT_EQ(root->CountChildren(), 2);
    EXPECT_LE(cost.bytesRead, size + 65536);
    EXPECT_LT(cost.memoryGrowth, int64_t{16} << 20) << size;
    world_->Clear();
  }
  EXPECT_TRUE(True("#loaded == 3 and loaded[3] == 'abstract::a.gmf:120,121,122'"))
      << Text("table.concat(loaded, ' ')");
  std::remove("tail.vxs");
}

}  // namespace
}  // namespace gh::test
