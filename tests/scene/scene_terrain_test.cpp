// The terrain block of a scene file, against a stand-in terrain that records what the
// loader asks of it: keys to layers, the world size, the side files (heights, alpha
// map, visibility, vegetation) and their warnings.
#include "scene/scene_terrain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "scene/pivot.h"
#include "scene/scene_file.h"
#include "scene/terrain_boundary.h"
#include "support/boundaries.h"
#include "support/temp_dir.h"
#include "tests/assets/assets_fixtures.h"
#include "tools/scene_file_writer.h"

namespace gh::test {
namespace {

using tools::SceneFileWriter;

// Shared record of one test's terrain traffic. RecordingTerrains and every RecordingTerrain it
// makes append to `calls` in call order, and the fixture reads it after the load. `alphaAnswer` is
// what LoadAlphaMap returns. `entity` keeps the terrain's pivot alive after the terrain object
// itself is gone.
struct TerrainLog {
  std::vector<std::string> calls;
  int alphaAnswer = 1;
  Ref<TPivot> entity;
  bool Has(const std::string& call) const {
    for (const std::string& c : calls)
      if (c == call) return true;
    return false;
  }
  // A starts-with count, since rfind(prefix, 0) only matches at position 0. So Count("vegetation")
  // would also count "vegetation layer ..." lines, and Count("texture 3") matches any slot of
  // layer 3.
  int Count(const std::string& prefix) const {
    int n = 0;
    for (const std::string& c : calls) n += c.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
  }
};

// Every override turns its arguments into one text line in the log. The int-returning ones report
// success from the path: heightmaps fail when the path holds "missing", textures and vegetation
// models when it holds "bad", and the alpha map returns the log's alphaAnswer.
class RecordingTerrain : public SceneTerrain {
public:
  // The pivot is made without a parent and held by the log, so the test can check which parent,
  // scale and collision type the loader gave it.
  explicit RecordingTerrain(TerrainLog& log) : log_(log) { log_.entity = CreatePivot(nullptr); }
  TEntity* Entity() override { return log_.entity.get(); }
  int LoadHeightmap(const std::string& path) override {
    return Call("heightmap " + path, path.find("missing") == std::string::npos);
  }
  void SetBaseTexture(const std::string& path) override { Call("base " + path); }
  int SetLayerTexture(int layer, int slot, const std::string& path) override {
    return Call("texture " + N(layer) + " " + N(slot) + " " + path, path.find("bad") == std::string::npos);
  }
  void SetLayer(int layer, float blend, int vertical, float scale, float rotation) override {
    Call("layer " + N(layer) + " " + F(blend) + " " + N(vertical) + " " + F(scale) + " " + F(rotation));
  }
  void SetLayerColor(int layer, const Vec4f& c) override {
    Call("color " + N(layer) + " " + F(c.x) + " " + F(c.y) + " " + F(c.z) + " " + F(c.w));
  }
  void SetLayerConstraints(int layer, float a, float b, float c, float d) override {
    Call("constraints " + N(layer) + " " + F(a) + " " + F(b) + " " + F(c) + " " + F(d));
  }
  int LoadAlphaMap(const std::string& path, int resolution) override {
    return Call("alpha " + path + " " + N(resolution), log_.alphaAnswer);
  }
  // Only hidden tiles are logged, so Count("hidden") is exactly the number of tiles the loader
  // hid.
  void SetTileVisibility(int x, int y, int visible) override {
    if (!visible) Call("hidden " + N(x) + " " + N(y));
  }
  void UpdateVisibilityTexture() override { Call("visibility"); }
  int SetVegetationModel(const std::string& path, int layer) override {
    return Call("vegetation " + path + " " + N(layer), path.find("bad") == std::string::npos);
  }
  void SetVegetationLayer(int layer, int shadows, float range, float lod, int billboards) override {
    Call("vegetation layer " + N(layer) + " " + N(shadows) + " " + F(range) + " " + F(lod) + " " + N(billboards));
  }
  void SetVegetationBulkAdd(int on) override { Call("bulk " + N(on)); }
  void AddVegetationInstance(int layer, const Mat4f& m) override {
    Call("instance " + N(layer) + " " + F(m.tx) + " " + F(m.ty) + " " + F(m.tz));
  }
  void ClipVegetation() override { Call("clip"); }
  void SetVegetationCollisionType(int layer, int type) override {
    Call("vegetation type " + N(layer) + " " + N(type));
  }

private:
  // Records the text and hands back the answer, which defaults to 1 for success.
  int Call(const std::string& text, int answer = 1) {
    log_.calls.push_back(text);
    return answer;
  }
  static std::string N(int n) { return std::to_string(n); }
  // Floats go through the writer's own number format, so 4.0f logs as "4" and 0.5f as "0.5",
  // matching the strings the tests expect.
  static std::string F(float f) { return SceneFileWriter::Number(f); }
  TerrainLog& log_;
};

// The terrain boundary, as far as the loader asks it: recording terrains.
class RecordingTerrains : public TerrainBoundary {
public:
  explicit RecordingTerrains(TerrainLog& log) : log_(log) {}
  // A non-positive resolution returns null before anything is logged. That is why a resolution-0
  // block leaves `calls` empty.
  std::unique_ptr<SceneTerrain> CreateSceneTerrain(int resolution) override {
    if (resolution <= 0) return nullptr;
    log_.calls.push_back("create " + std::to_string(resolution));
    return std::make_unique<RecordingTerrain>(log_);
  }

private:
  TerrainLog& log_;
};

class SceneTerrainBlock : public AssetsTest {
protected:
  void SetUp() override {
    AssetsTest::SetUp();
    setenv("GEARHAVEN_NO_DIALOGS", "1", 1);
  }
  // The log's pivot is released before the base fixture tears down, so no scene object outlives
  // it.
  void TearDown() override {
    log_.entity = nullptr;
    AssetsTest::TearDown();
  }
  // Binary mode writes the bytes as given, including empty contents.
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_.path() / name, std::ios::binary) << bytes;
  }
  std::string Path(const std::string& name) { return (dir_.path() / name).string(); }
  // Declaration order matters: the log must exist before terrains_ takes a reference to it, and
  // terrains_ before useTerrains_ installs it. useTerrains_ is optional so a test can reset it and
  // load with no terrain boundary.
  TerrainLog log_;
  TempDir dir_{"scene"};
  RecordingTerrains terrains_{log_};
  std::optional<UseAnswers<TerrainBoundary>> useTerrains_{std::in_place, terrains_};
};

// Worked numbers: resolution 4 with meterspertile 2 gives a world 8 wide, and meterspertile plus
// altitude give the pivot scale (2, 10, 2). The heightmap path comes from the scene name, not from
// the "heightmap" key.
TEST_F(SceneTerrainBlock, KeysLayersAndSideFiles) {
  SceneFileWriter w;
  w.Open("terrain").Key("resolution", "4").Key("meterspertile", "2").Key("altitude", "10");
  w.Key("basetexture", "ground/base.dds").Key("heightmap", "ignored").Key("detaillevels", "3");
  w.Key("texture0", "dir\\grass.dds").Key("bumpmap0", "grass_bump.dds").Key("textureblend0", "0.5");
  w.Key("triplanarmapping0", "1").Key("texturescale0", "4").Key("texturerotation0", "45");
  w.Key("layercolor0", "1,0.5,0.25,1").Key("constraints0", "0,100,10,40").Key("constraints1", "1,2,3");
  w.Key("texture2", "bad.dds").Key("bumpmap3", "unused.dds").Key("hiddentiles", "1");
  w.Key("vegetationmodel0", "tree.gmf").Key("vegetationcastshadows0", "1").Key("vegetationviewrange0", "80");
  w.Key("vegetationloddistance0", "20").Key("vegetationbillboards0", "1").Key("vegetationcollisiontype0", "3");
  w.Key("vegetationmodel2", "bush.gmf").Key("vegetationcollisiontype2", "4");
  w.Close();
  Write("island.vxs", w.Bytes());
  // Every tile of the 4 x 4 grid is visible except (1, 2), so exactly one "hidden 1 2" is
  // expected.
  Write("island.vis", tools::VisibilityFile(4, [](int x, int y) { return !(x == 1 && y == 2); }));
  // Two records for vegetation layer 0, which reappear as "instance 0 1 2 3" and "instance 0 4 5
  // 6".
  Write("island_vegetation0.dat", tools::VegetationRecordAt(1, 2, 3) + tools::VegetationRecordAt(4, 5, 6));
  // An empty height file is enough, because success is judged by the path alone.
  Write("island_height.raw", "");

  LogCapture log;
  Ref<TPivot> root = LoadScene(Path("island.vxs"));
  ASSERT_TRUE(root);
  const std::string base = Path("island");
  EXPECT_TRUE(log_.Has("create 4"));
  EXPECT_EQ(log_.entity->parent, root);
  EXPECT_EQ(log_.entity->collisiontype, 1.0f);
  ExpectNear(log_.entity->scale->Value(), V(2, 10, 2));
  EXPECT_TRUE(log_.Has("heightmap " + base + "_height.raw"));
  EXPECT_TRUE(log_.Has("base abstract::ground/base.dds"));  // the whole value
  // Texture keys lose their directory ("dir\\grass.dds" becomes grass.dds), while the base texture
  // keeps its whole value.
  EXPECT_TRUE(log_.Has("texture 0 0 abstract::grass.dds"));
  EXPECT_TRUE(log_.Has("texture 0 1 abstract::grass_bump.dds"));
  EXPECT_TRUE(log_.Has("layer 0 0.5 1 4 45"));
  EXPECT_TRUE(log_.Has("color 0 1 0.5 0.25 1"));
  EXPECT_TRUE(log_.Has("constraints 0 0 100 10 40"));
  EXPECT_EQ(log_.Count("constraints 1"), 0);  // three parts
  EXPECT_EQ(log_.Count("texture 3"), 0);      // a layer without its texture is skipped whole
  // Layer 2's texture fails to load, yet its layer is still set, with zeros for every missing key.
  EXPECT_TRUE(log_.Has("layer 2 0 0 0 0"));
  EXPECT_EQ(log.Count("Warning: Failed to load texture \"bad.dds\"."), 1);
  EXPECT_EQ(world->size->Value().x, 8);
  EXPECT_TRUE(log_.Has("alpha " + base + "_alpha.dds 4"));
  EXPECT_TRUE(log_.Has("hidden 1 2"));
  EXPECT_EQ(log_.Count("hidden"), 1);
  EXPECT_TRUE(log_.Has("visibility"));
  // Keys 0 and 2 make layers 0 and 1; a missing file adds no instances and no message.
  const std::vector<std::string> vegetation = {"vegetation abstract::tree.gmf 0",
                                               "vegetation layer 0 1 80 20 1",
                                               "bulk 1",
                                               "instance 0 1 2 3",
                                               "instance 0 4 5 6",
                                               "bulk 0",
                                               "clip",
                                               "vegetation type 0 3",
                                               "vegetation abstract::bush.gmf 1",
                                               "vegetation layer 1 0 0 0 0",
                                               "bulk 1",
                                               "bulk 0",
                                               "clip",
                                               "vegetation type 1 4"};
  // Vegetation calls come last, so only the final fourteen calls are compared, in order.
  std::vector<std::string> tail(log_.calls.end() - long(vegetation.size()), log_.calls.end());
  EXPECT_EQ(tail, vegetation);
  // Only the failed texture warns. The absent file for vegetation layer 1 stays silent.
  EXPECT_EQ(log.Count("Warning: "), 1);
}

TEST_F(SceneTerrainBlock, SideFileFailuresAreWarnings) {
  struct Case {
    const char* name;
    std::string vis;  // "" for no file
    // The value LoadAlphaMap returns for this case: 0 expects "Failed to load alphamap" and -1
    // expects "Wrong size alphamap".
    int alphaAnswer;
    std::vector<std::string> warnings;
  } cases[] = {
      {"no visibility file", "", 1, {"Warning: Failed to load file \"" + Path("t.vis") + "\"."}},
      {"visibility file too long",
       std::string(17, '\0'),
       0,
       {"Warning: Visibility file is wrong size.",
        "Warning: Failed to load alphamap \"" + Path("t_alpha.dds") + "\"."}},
      {"visibility file too short",
       std::string(15, '\0'),
       -1,
       {"Warning: Visibility file is wrong size.", "Warning: Wrong size alphamap \"" + Path("t_alpha.dds") + "\"."}},
  };
  // 65536 x 65536 tiles are 2^32 bytes: no size in 32 bits, so an empty file is wrong too.
  Write("huge.vxs",
        SceneFileWriter().Open("terrain").Key("resolution", "65536").Key("hiddentiles", "1").Close().Bytes());
  // At one byte per tile, this grid would need 2^32 bytes, so even an empty file must be rejected
  // as the wrong size.
  Write("huge.vis", "");
  {
    LogCapture log;
    ASSERT_TRUE(LoadScene(Path("huge.vxs")));
    EXPECT_EQ(log.Count("Warning: Visibility file is wrong size."), 1);
  }
  for (const Case& c : cases) {
    // Each case starts from a clean log and a fresh t.vis. The file is removed first so that "no
    // visibility file" really finds none, whatever an earlier case wrote.
    log_.calls.clear();
    log_.alphaAnswer = c.alphaAnswer;
    std::filesystem::remove(dir_.path() / "t.vis");
    if (!c.vis.empty()) Write("t.vis", c.vis);
    Write("t.vxs", SceneFileWriter().Open("terrain").Key("resolution", "4").Key("hiddentiles", "1").Close().Bytes());
    LogCapture log;
    ASSERT_TRUE(LoadScene(Path("t.vxs"))) << c.name;
    for (const std::string& warning : c.warnings) EXPECT_EQ(log.Count(warning), 1) << c.name << ": " << warning;
    // The path holds no "missing", so the heightmap loads and none of these warnings come from it.
    EXPECT_EQ(log.Count("Warning: Failed to load heightmap \"" + Path("t_height.raw") + "\"."), 0) << c.name;
    // A rejected visibility file hides no tile and never updates the visibility texture.
    EXPECT_EQ(log_.Count("hidden"), 0) << c.name;
    EXPECT_EQ(log_.Count("visibility"), 0) << c.name;
  }
}

TEST_F(SceneTerrainBlock, VegetationFailuresAndDamagedRecords) {
  SceneFileWriter w;
  // The failed "bad.gmf" takes no layer, so fern.gmf becomes layer 0 even though its key is
  // numbered 1.
  w.Open("terrain").Key("resolution", "2").Key("vegetationmodel0", "bad.gmf").Key("vegetationmodel1", "fern.gmf");
  w.Close();
  // The scene's base name carries "missing", so every derived heightmap path fails and one
  // heightmap warning is expected.
  Write("missing.vxs", w.Bytes());  // "missing": the stand-in refuses the heightmap
  float nan = std::nanf("");
  // Of these bytes, two instances come out, along with a single damaged-file warning rather than
  // one per bad record.
  Write("missing_vegetation1.dat", tools::VegetationRecordAt(1, 1, 1) + tools::VegetationRecordAt(nan, 0, 0) +
                                       tools::VegetationRecordAt(2, 2, 2) + std::string(63, '\x01'));
  LogCapture log;
  // A failed vegetation model is reported on stderr, not through the captured log, so stderr is
  // captured separately.
  testing::internal::CaptureStderr();
  ASSERT_TRUE(LoadScene(Path("missing.vxs")));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Failed to set vegetation model \"bad.gmf\"."), std::string::npos) << err;
  EXPECT_TRUE(log_.Has("vegetation abstract::fern.gmf 0"));
  EXPECT_EQ(log_.Count("instance 0"), 2);
  EXPECT_EQ(log.Count("Warning: Damaged vegetation file \"" + Path("missing_vegetation1.dat") + "\"."), 1);
  EXPECT_EQ(log.Count("Warning: Failed to load heightmap \"" + Path("missing_height.raw") + "\"."), 1);
}

TEST_F(SceneTerrainBlock, WithoutATerrainTheBlockMakesNothing) {
  // Resolution 0 makes no terrain, and the model nested in the block adds nothing to the terrain
  // log.
  Write("none.vxs", SceneFileWriter().Open("terrain").Key("resolution", "0").Model("x.gmf").Close().Close().Bytes());
  Ref<TPivot> root = LoadScene(Path("none.vxs"));
  ASSERT_TRUE(root);
  EXPECT_TRUE(log_.calls.empty());
  // With the boundary removed, a valid resolution still loads the scene but creates no terrain.
  useTerrains_.reset();
  Write("unset.vxs", SceneFileWriter().Open("terrain").Key("resolution", "8").Close().Bytes());
  EXPECT_TRUE(LoadScene(Path("unset.vxs")));
  EXPECT_TRUE(log_.calls.empty());
}

}  // namespace
}  // namespace gh::test
