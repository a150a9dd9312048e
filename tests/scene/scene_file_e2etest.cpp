// Scene files loaded by scripts in the running application, written from the format:
// models with their class scripts, nested in models, groups and unknown blocks, targets
// both ways, user data handed to each model's "Load" in block order (a scene loaded from
// inside "Load" too), and the warnings of files that cannot be read.
#include <gtest/gtest.h>

#include "support/app_runner.h"
#include "support/model_class_script.h"
#include "support/script_checks.h"
#include "tools/gmf_writer.h"
#include "tools/scene_file_writer.h"

namespace gh {
namespace {

using test::AppFolder;
using test::AppResult;
using tools::SceneFileWriter;

// The crate's class script: each model's script object keeps the bytes its "Load"
// reads, and the one named "loader" loads another scene from there.
const std::string kCrateScript = test::ModelClassScript(R"(
  function o:Load(stream)
    loads = loads or {}
    local bytes = {}
    for i = 1, 4 do bytes[i] = stream:ReadByte() end
    local name = GetEntityKey(model, 'name', '')
    loads[#loads + 1] = name .. ':' .. table.concat(bytes, ',')
    if name == 'loader' then inner = LoadScene('abstract::inner.vxs') end
  end
)");

// Builds one scene with every kind of block, loads it from the start script and checks the tree it
// makes; every model uses the crate model and its class script, so the loads table gets one entry
// for each Load call.
TEST(SceneFileApp, ModelsTargetsGroupsAndUserData) {
  GH_REQUIRE_DISPLAY();
  AppFolder app;
  app.Write("Models/crate.gmf", tools::GMFTriangleModel().Write());
  app.Write("Models/crate.lua", kCrateScript);
  SceneFileWriter w;
  w.Line("name = Harbour // the scene's own key");
  // The model path carries folders from another machine, yet the 'models' check needs this model
  // to load from the app's Models folder. Its target0 names id b, which only the later model in
  // the group takes, so targets must resolve after the whole file is read.
  w.Model("C:\\models\\crate.gmf", "1,0,0").Key("id", "a").Key("target0", "b").QuotedKey("name", "first");
  // The four bytes of user data hold a newline, which Load reads back as 10 in 'first:1,10,2,3',
  // so user data is taken by its length and not as a line. The first Close ends the child and the
  // second ends the first model, so the child sits at local 0,2,0 below the first model at 1,0,0.
  w.UserData(std::string("\x01\n\x02\x03", 4)).Model("crate.gmf", "0,2,0").QuotedKey("name", "child").Close().Close();
  w.Open("group").Model("crate.gmf").Key("id", "b").Key("target0", "a").QuotedKey("name", "second");
  w.UserData(std::string("\x09\x08\x07\n", 4)).Close().Close();
  // A model inside the unknown light block is still made and stays a child of the root. With
  // first, second, quiet and loader, that gives the five children checked below.
  w.Open("light").Model("crate.gmf").QuotedKey("name", "lit").Close().Close();
  // Empty user data adds no entry to loads, and neither does the child, which has no user data, so
  // loads holds just three.
  w.Model("crate.gmf").QuotedKey("name", "quiet").UserData("").Close();
  w.Model("crate.gmf").QuotedKey("name", "loader").UserData(std::string(4, '\0')).Close();
  w.Model("missing.gmf").Close();
  app.Write("Maps/harbour.vxs", w.Bytes());
  // The inner scene reuses id a. The last check shows first still targets second after the inner
  // scene loads, so ids do not reach across scenes.
  app.Write("Maps/inner.vxs",
            SceneFileWriter().Model("crate.gmf").QuotedKey("name", "inner").Key("id", "a").Close().Bytes());
  app.WriteStart(std::string(test::kScriptChecks) + R"(
    local root = LoadScene('abstract::harbour.vxs')
    check('root', root ~= nil and GetEntityKey(root, 'name', '') == 'Harbour' and root.viewdistance == 3)
    local byName = {}
    local function collect(e)
      for i = 1, CountChildren(e) do
        local c = GetChild(e, i)
        byName[GetEntityKey(c, 'name', '?')] = c
        collect(c)
      end
    end
    collect(root)
    local first, child, second, lit = byName.first, byName.child, byName.second, byName.lit
    check('models', first and child and second and lit and byName.quiet and byName.loader)
    check('model class', GetEntityClass(first) == 4)
    check('children of the root', CountChildren(root) == 5)
    check('nested model', GetParent(child) == first and EntityPosition(child, 1).y > 1.9)
    check('placed', math.abs(EntityPosition(first, 1).x - 1) < 1e-4)
    check('model in an unknown block', GetParent(lit) == root)
    check('targets both ways', GetEntityTarget(first, 0) == second and GetEntityTarget(second, 0) == first)
    check('group', GetEntityGroup(second) ~= GetEntityGroup(first) and
                   GetGroupParent(GetEntityGroup(second)) == GetEntityGroup(first))
    check('loads in block order', #loads == 3 and loads[1] == 'first:1,10,2,3' and loads[2] == 'second:9,8,7,10' and
                                  loads[3] == 'loader:0,0,0,0')
    check('scene loaded from Load', inner ~= nil and CountChildren(inner) == 1 and GetEntityTarget(first, 0) == second)
    Print('done ' .. failures)
  )");
  AppResult r = app.Run();
  test::ExpectScriptChecksPassed(r);
  // The missing model leaves only this warning and no child.
  EXPECT_TRUE(r.LogHas("Warning: Failed to load model \"missing.gmf\".")) << r;
}

TEST(SceneFileApp, KeysGroupsAndUnreadableFiles) {
  GH_REQUIRE_DISPLAY();
  AppFolder app;
  tools::SceneFileWriter w;
  w.Line("name = Harbour // the scene's own key").Key("Time", "dusk");
  // The inner group is empty and boat.gmf has no file here, so nothing is made and the root has no
  // children.
  w.Open("group").Open("group").Close().Model("boat.gmf", "1,2,3").Close().Close();
  w.Open("sound").Key("path", "waves.wav").Close();
  app.Write("Maps/harbour.vxs", w.Bytes());
  app.Write("Maps/broken.vxs", "VXS-1-0\nname=x\n");
  app.WriteStart(std::string(test::kScriptChecks) + R"(
    local root = LoadScene('abstract::harbour.vxs')
    check('root', root ~= nil and GetEntityClass(root) == 2048 and root.viewdistance == 3)
    check('scene keys', GetEntityKey(root, 'name', '') == 'Harbour' and GetEntityKey(root, 'time', '') == 'dusk')
    check('a model that cannot load makes nothing', CountChildren(root) == 0)
    check('wrong header', LoadScene('abstract::broken.vxs') == nil)
    check('missing', LoadScene('Maps/none.vxs') == nil)
    Print('done ' .. failures)
  )");
  AppResult r = app.Run();
  test::ExpectScriptChecksPassed(r);
  EXPECT_TRUE(r.LogHas("Warning: Failed to load model \"boat.gmf\".")) << r;
  EXPECT_TRUE(r.LogHas("Warning: Invalid scene header \"abstract::broken.vxs\".")) << r;
  EXPECT_TRUE(r.LogHas("Warning: Failed to load scene \"Maps/none.vxs\".")) << r;
}

}  // namespace
}  // namespace gh
