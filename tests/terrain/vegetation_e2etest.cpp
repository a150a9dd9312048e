// Vegetation in the running application, reached the way scripts reach it: scene files
// with vegetation keys and ".dat" instance files written by the test, RenderWorld and
// TrisRendered, picks, bodies falling on the layers, and the pictures of meshes and
// billboards with the atlases they leave beside the models.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "platform/pixmap.h"
#include "support/app_runner.h"
#include "support/script_checks.h"
#include "tests/terrain/vegetation_fixture.h"
#include "tools/gmf_writer.h"
#include "tools/scene_file_writer.h"

namespace gh {
namespace {

using test::AppFolder;
using test::AppResult;
using tools::SceneFileWriter;
using tools::VegetationRecordAt;

// The checks, to the millimetre unless a check says otherwise.
const std::string kChecks = std::string(test::kScriptChecks) + "tolerance = 1e-3\n";

// A flat terrain of resolution x resolution samples at height 0.
std::string FlatHeights(int resolution = 256) { return std::string(size_t(resolution) * resolution * 2, '\0'); }

TEST(VegetationApp, SceneLayersDrawPickAndCollide) {
  GH_REQUIRE_DISPLAY();
  AppFolder app;
  app.Write("Models/tree.gmf", test::TreeModel());            // 48 triangles, 1 wide, 4 high
  app.Write("Models/treelod1.gmf", test::TreeModelLevel1());  // 12 triangles
  app.Write("Models/bush.gmf", tools::GMFBoxModel(1.5f, 3, 1, {255, 255, 0, 255}).Write());
  SceneFileWriter w;
  w.Open("terrain")
      .Key("resolution", "256")
      .Key("altitude", "100")
      .Key("vegetationmodel0", "tree.gmf")
      .Key("vegetationviewrange0", "60")
      .Key("vegetationloddistance0", "20")
      .Key("vegetationcollisiontype0", "1")
      .Key("vegetationmodel1", "missing.gmf")
      .Key("vegetationmodel2", "bush.gmf")
      .Key("vegetationviewrange2", "100")
      .Key("vegetationloddistance2", "50")
      .Key("vegetationcollisiontype2", "0")
      .Close();
  app.Write("Maps/forest.vxs", w.Bytes());
  app.Write("Maps/forest_height.raw", FlatHeights());
  // Trees along +z from 5 to 75; a record that is no number and a cut tail are dropped.
  std::string trees;
  for (int z = 5; z <= 75; z += 10) trees += VegetationRecordAt(0, 0, float(z));
  trees += VegetationRecordAt(std::nanf(""), 0, 40);
  trees += std::string(10, '\x01');
  app.Write("Maps/forest_vegetation0.dat", trees);
  app.Write("Maps/forest_vegetation2.dat", VegetationRecordAt(30, 0, -30) + VegetationRecordAt(-30, 0, -30));

  app.WriteStart(kChecks + R"(
    local root = LoadScene('abstract::forest.vxs')
    local terrain = GetChild(root, 1)
    check('the terrain', terrain ~= nil and GetEntityClass(terrain) == 16)
    local cam = CreateCamera(nil)
    PositionEntity(cam, Vec3(0, 2, 0), 1)
    RenderWorld(0x8000)
    TrisRendered(0)
    RenderWorld(0x8000)
    Print('near ' .. TrisRendered(0))
    check('timed', CurrentWorld().stats_vegetationdrawtime >= 0)
    PositionEntity(cam, Vec3(0, 2, 40), 1)
    RenderWorld(0x8000)
    Print('far ' .. TrisRendered(0))
    RenderWorld(0x3)
    Print('without vegetation ' .. TrisRendered(0))
    cam:DrawVegetation()

    local p = LinePick(Vec3(0.3, 20, 15), Vec3(0.3, -20, 15), 0, 0)
    check('a tree picked', p ~= nil and p.entity == terrain and p.vegetationindex == 0 and near(p.position.y, 4))
    p = LinePick(Vec3(30, 20, -30), Vec3(30, -20, -30), 0, 0)
    check('a bush picked: key 2 made layer 1', p ~= nil and p.entity == terrain and p.vegetationindex == 1
          and near(p.position.y, 3))
    p = LinePick(Vec3(10, 20, 10), Vec3(10, -20, 10), 0, 0)
    check('the ground', p ~= nil and p.vegetationindex == -1 and near(p.position.y, 0))

    Collisions(1, 1, 1)
    local onTree = CreateBodyBox(1, 1, 1) SetBodyMass(onTree, 1) EntityType(onTree, 1)
    PositionEntity(onTree, Vec3(0, 8, 25), 1)
    local onBush = CreateBodyBox(1, 1, 1) SetBodyMass(onBush, 1) EntityType(onBush, 1)
    PositionEntity(onBush, Vec3(-30, 8, -30), 1)
    for i = 1, 180 do UpdateWorld(1) end
    Print(string.format('rests %.2f falls %.2f', EntityPosition(onTree, 1).y, EntityPosition(onBush, 1).y))
    check('on the tree (type 1)', near(EntityPosition(onTree, 1).y, 4.5, 0.1))
    check('through the bush (type 0) to the ground', near(EntityPosition(onBush, 1).y, 0.5, 0.1))
    Print('done ' .. failures)
  )");
  AppResult r = app.Run();
  test::ExpectScriptChecksPassed(r);
  // Near: 5 and 15 at level 0, 25 to 55 at level 1, 65 and 75 beyond the view range.
  // From z = 40: 45 and 55 at level 0, 65 and 75 at level 1, the rest behind.
  EXPECT_TRUE(r.LogHasInOrder({"near " + std::to_string(2 * 48 + 4 * 12), "far " + std::to_string(2 * 48 + 2 * 12),
                               "without vegetation 0"}))
      << r;
  EXPECT_NE(r.log.find("Damaged vegetation file"), std::string::npos) << r;
  EXPECT_NE(r.err.find("Failed to set vegetation model \"missing.gmf\"."), std::string::npos) << r;
}

// The pixel under the world point (x, y, z) seen by a camera at (0, 4, 0) looking along
// +z with zoom 1 in the 1360 x 768 window (the horizon is row 384).
uint32_t PixelOf(TPixmap& frame, float x, float y, float z) {
  const int sx = int(std::lround(680 + 680 * x / z)), sy = int(std::lround(384 - 680 * (y - 4) / z));
  return uint32_t(frame.ReadPixel(sx, sy)) & 0xFFFFFFu;
}

TEST(VegetationApp, FarInstancesAreBillboardsFromAtlasesMadeOnce) {
  GH_REQUIRE_DISPLAY();
  AppFolder app;
  app.Write("Models/cedar.gmf", tools::GMFBoxModel(2, 8, 2, {255, 0, 0, 255}).Write());
  app.Write("Models/cedarlod1.gmf", tools::GMFBoxModel(2, 8, 1, {0, 255, 0, 255}).Write());
  app.Write("Models/larch.gmf", tools::GMFBoxModel(2, 8, 1, {255, 255, 0, 255}).Write());
  // A folder in the way of the larch's colour atlas: it goes to Materials/Billboards.
  app.Write("Models/larch_billboard.dds/keep", "");
  SceneFileWriter w;
  w.Open("terrain").Key("resolution", "1024");
  for (int k = 0; k < 2; ++k) {
    const std::string n = std::to_string(k);
    w.Key("vegetationmodel" + n, k == 0 ? "cedar.gmf" : "larch.gmf")
        .Key("vegetationviewrange" + n, "300")
        .Key("vegetationloddistance" + n, "20")
        .Key("vegetationbillboards" + n, "1");
  }
  w.Close();
  app.Write("Maps/grove.vxs", w.Bytes());
  app.Write("Maps/grove_height.raw", FlatHeights(1024));
  app.Write("Maps/grove_vegetation0.dat", VegetationRecordAt(10, 0, 15) + VegetationRecordAt(-10, 0, 30) +
                                              VegetationRecordAt(0, 0, 120) + VegetationRecordAt(40, 0, 400));
  app.Write("Maps/grove_vegetation1.dat", VegetationRecordAt(-40, 0, 200));
  app.WriteStart(kChecks + R"(
    LoadScene('abstract::grove.vxs')
    local cam = CreateCamera(nil)
    CameraClearColor(cam, Vec4(0, 0, 1, 1))
    PositionEntity(cam, Vec3(0, 4, 0), 1)
    RenderWorld(0x8010)
    check('saved', SaveBuffer(BackBuffer(), 'frame.png', 0) == 1)
    Print('done ' .. failures)
  )");
  for (int run = 0; run < 2; ++run) {
    AppResult r = app.Run();
    test::ExpectScriptChecksPassed(r);
    if (r.exitCode != 0) return;
    const int generated = r.log.find("Generating billboard textures for \"cedar.gmf\"...") != std::string::npos ? 1
                                                                                                                : 0;
    EXPECT_EQ(generated, run == 0 ? 1 : 0) << "run " << run << r;
    EXPECT_TRUE(app.Exists("Models/cedar_billboard.dds") && app.Exists("Models/cedar_billboarddot3.dds"));
    EXPECT_TRUE(app.Exists("Materials/Billboards/larch_billboard.dds") &&
                app.Exists("Models/larch_billboarddot3.dds"));

    Ref<TPixmap> frame = LoadPixmap((app.path() / "frame.png").string());
    ASSERT_TRUE(frame);
    EXPECT_EQ(PixelOf(*frame, 10, 4, 15), 0xFF0000u) << "level 0, run " << run;
    EXPECT_EQ(PixelOf(*frame, -10, 4, 30), 0x00FF00u) << "level 1, run " << run;
    const uint32_t billboard = PixelOf(*frame, 0, 4, 120);
    EXPECT_TRUE((billboard >> 8 & 0xFF) > 200 && (billboard >> 16) < 60) << std::hex << billboard << " run " << run;
    const uint32_t larch = PixelOf(*frame, -40, 4, 200);
    EXPECT_TRUE((larch >> 16) > 200 && (larch >> 8 & 0xFF) > 200 && (larch & 0xFF) < 60) << std::hex << larch;
    EXPECT_EQ(PixelOf(*frame, 40, 6, 400), 0x0000FFu) << "beyond the view range";
    EXPECT_EQ(PixelOf(*frame, 40, 0, 300), 0xFFFFFFu) << "the ground (the terrain's first layer, white)";
    EXPECT_EQ(PixelOf(*frame, 3, 7, 120), 0x0000FFu) << "the billboard's empty corner";
  }
}

}  // namespace
}  // namespace gh
