// A scene file's terrain block: the terrain it makes with its keys, the heights, and the
// ".vis" side file read x-major.
#include "scene/pivot.h"
#include "scene/scene_file.h"
#include "terrain/terrain_layer.h"
#include "tests/terrain/terrain_fixture.h"
#include "tools/scene_file_writer.h"

namespace gh::test {
namespace {

TEST_F(TerrainTest, SceneTerrainBlocks) {
  TempDir dir;
  constexpr int R = 128;
  tools::SceneFileWriter w;
  w.Open("terrain")
      .Key("resolution", "128")
      .Key("meterspertile", "2")
      .Key("altitude", "250")
      .Key("texture1", "missing.dds")
      .Key("texturescale1", "4")
      .Key("layercolor1", "0.5,0.25,1,1")
      .Key("constraints1", "1,200,5,60")  // min height, max height, min slope, max slope
      .Key("hiddentiles", "1")
      .Close();
  const std::string scene = dir.Write("level.vxs", w.Bytes());
  dir.Write("level_height.raw", Bytes(Samples(R, [](int x, int y) { return x * 100 + y; })));
  // Hidden: tiles (x, 5) for x < 3. A file read y-major would hide (5, x) instead.
  dir.Write("level.vis", tools::VisibilityFile(R, [](int x, int y) { return !(x < 3 && y == 5); }));
  Ref<TPivot> root = LoadScene(scene);
  ASSERT_TRUE(root);
  ASSERT_EQ(world->terrains->Count(), 1);
  auto* t = DownCast<TTerrain>(world->terrains->First());
  ASSERT_TRUE(t);
  EXPECT_EQ(t->parent.get(), root.get());
  EXPECT_EQ(t->collisiontype, 1);
  EXPECT_EQ(t->scale->Value(), (Vec3f{2, 250, 2}));
  EXPECT_FLOAT_EQ(t->size, 256);
  EXPECT_FLOAT_EQ(t->GetHeight(3, 7), 307 / 65535.0f);
  EXPECT_EQ(t->counthiddentiles, 3);
  EXPECT_EQ(t->GetTileVisibility(1, 5), 0);
  EXPECT_EQ(t->GetTileVisibility(5, 1), 1);
  const TTerrainLayer& l = *t->layer[1];
  EXPECT_FALSE(l.texture[0]) << "the texture file is missing";
  EXPECT_FLOAT_EQ(l.scale, 4);
  EXPECT_EQ(l.color->Value(), (Vec4f{0.5f, 0.25f, 1, 1}));
  EXPECT_FLOAT_EQ(l.minheight, 1);
  EXPECT_FLOAT_EQ(l.maxheight, 200);
  EXPECT_FLOAT_EQ(l.minslope, 5);
  EXPECT_FLOAT_EQ(l.maxslope, 60);
}

}  // namespace
}  // namespace gh::test
