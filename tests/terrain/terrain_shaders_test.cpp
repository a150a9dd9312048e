// The terrain's shader variants without GL: the define text of flag combinations, the
// cache keyed by the flags (any non-zero value counts as set) with the shadow quality
// frozen at a variant's first build, and the constraints sent for each layer.
#include "terrain/terrain_shaders.h"

#include "assets/shader.h"
#include "render/light_commands.h"
#include "terrain/terrain_batch.h"
#include "terrain/terrain_layer.h"
#include "tests/terrain/terrain_fixture.h"

namespace gh::test {
namespace {

// Each load the loader is asked for, recorded as "vertex|fragment|defines|version"; SetUp empties
// it, so a test sees only its own loads.
std::vector<std::string> loads;
// Installed as the shader loader in SetUp: it records its arguments and returns an empty shader,
// so variants are built without GL.
Ref<TShader> Recording(const std::string& vert, const std::string& frag, const std::string& defines, int version) {
  loads.push_back(vert + "|" + frag + "|" + defines + "|" + std::to_string(version));
  return New<TShader>();
}

class TerrainShaders : public ::testing::Test {
protected:
  void SetUp() override {
    loads.clear();
    // The cache is emptied before the loader is set, so no variant built by an earlier test hides
    // a load from this one.
    ClearTerrainShaders();
    SetTerrainShaderLoader(Recording);
    // The shadow quality is global; it is saved here and restored in TearDown so other tests keep
    // theirs.
    saved_ = GetShadowQuality();
    SetShadowQuality(0);
  }
  void TearDown() override {
    SetShadowQuality(saved_);
    SetTerrainShaderLoader(nullptr);
    ClearTerrainShaders();
  }
  int saved_ = 0;
};

TEST_F(TerrainShaders, DefineTextsOfFlagCombinations) {
  // Every define text opens with the layer count and closes with the variation map and the light
  // quality taken from the second argument (2 here); the lines for set flags come between, and the
  // vertical and colour-map lines after the tail.
  const std::string head = "#define VX_TERRAINLAYERS 5\n",
                    tail = "#define VX_VARIATIONMAP texture12\n#define VX_LIGHTQUALITY2\n";
  TerrainShaderFlags none, tiles, layers, colourMap;
  tiles.hiddenTiles = 1;
  tiles.baseTexture = 7;
  // Layer k's diffuse map goes to unit 2k and its bump map to 2k+1: layer 3 gives texture6, bump 4
  // gives texture9.
  layers.diffuse[0] = layers.bump[0] = 1;
  layers.diffuse[3] = 1;
  layers.bump[4] = 1;
  layers.fit[1] = 1;
  layers.vertical[2] = 2;  // any non-zero mode
  colourMap.mode = 1;
  const struct {
    TerrainShaderFlags flags;
    std::string defines;
  } cases[] = {
      {none, head + tail},
      {tiles, head + "#define VX_VISIBILITYMAP\n#define VX_BASETEXTURE texture12\n" + tail},
      {layers, head +
                   "#define VX_LAYER0 texture0\n#define VX_BUMPMAP0 texture1\n#define VX_LAYER3 texture6\n"
                   "#define VX_BUMPMAP4 texture9\n#define VX_BLEND1\n" +
                   tail + "#define VX_LAYER2_VERTICAL\n"},
      {colourMap, head + tail + "#define VX_RENDERTERRAINCOLORMAP\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(TerrainShaderDefines(c.flags, 2), c.defines);
  EXPECT_NE(none.Key(), colourMap.Key());
  TerrainShaderFlags two = layers;
  two.vertical[2] = 1;
  // Key reduces each flag to set or unset, so modes 1 and 2 share one cache entry.
  EXPECT_EQ(two.Key(), layers.Key()) << "a mapping mode of 2 counts as 1";
}

TEST_F(TerrainShaders, VariantsAreBuiltOnceWithTheirFirstShadowQuality) {
  TerrainShaderFlags a, b;
  b.hiddenTiles = 1;
  SetShadowQuality(3);
  // Built with quality 3; the cached variant keeps it after the quality drops to 1, while b, built
  // later, gets 1.
  TShader* first = GetTerrainShader(a);
  SetShadowQuality(1);
  EXPECT_EQ(GetTerrainShader(a), first) << "cached";
  GetTerrainShader(b);
  ASSERT_EQ(loads.size(), 2u);
  EXPECT_NE(loads[0].find("abstract::terrain.vert|abstract::terrain.frag|"), std::string::npos);
  EXPECT_NE(loads[0].find("VX_LIGHTQUALITY3\n"), std::string::npos) << loads[0];
  EXPECT_NE(loads[1].find("VX_LIGHTQUALITY1\n"), std::string::npos) << loads[1];
  EXPECT_NE(loads[0].find("|120"), std::string::npos);
  TerrainShaderFlags flat;
  flat.mode = 1;
  GetTerrainShader(flat);
  // Mode 1 swaps only the vertex shader for the flat one.
  EXPECT_EQ(loads.back().rfind("abstract::terrain_flat.vert|abstract::terrain.frag|", 0), 0u);
  GetTerrainShadowShader(false);
  GetTerrainShadowShader(true);
  GetTerrainShadowShader(false);
  // The shadow shader is cached per argument: false, true, false makes two loads, the first
  // without a fragment shader.
  ASSERT_EQ(loads.size(), 5u);
  EXPECT_EQ(loads[3], "abstract::terrain_shadow.vert|||120");
  EXPECT_EQ(loads[4], "abstract::terrain_shadow.vert|abstract::terrain_shadow.frag||120");
}

class TerrainFlagsOf : public TerrainTest {};

TEST_F(TerrainFlagsOf, LayersTilesAndBaseTexture) {
  Ref<TTerrain> t = CreateTerrain(64);
  EXPECT_EQ(TerrainFlags(*t, 0).Key(), TerrainShaderFlags{}.Key()) << "no textures, no hidden tiles";
  t->layer[2]->verticalMapping = 2;
  t->layer[4]->fit = 1;
  t->SetTileVisibility(1, 1, 0, 0);
  const TerrainShaderFlags f = TerrainFlags(*t, 1);
  EXPECT_EQ(f.mode, 1);
  EXPECT_NE(f.vertical[2], 0);
  EXPECT_NE(f.fit[4], 0);
  EXPECT_NE(f.hiddenTiles, 0);
  // No base texture is set, so the flag stays 0.
  EXPECT_EQ(f.baseTexture, 0);
}

}  // namespace
}  // namespace gh::test

namespace gh::test {
namespace {

TEST_F(TerrainFlagsOf, ConstraintsAreWidenedAtTheirDefaults) {
  Ref<TTerrain> t = CreateTerrain(64);
  SetTerrainTextureConstraints(t.get(), 0, 90, 0.5f, 500, 1);  // 500 is the altitude
  SetTerrainTextureConstraints(t.get(), 12, 45, 0, 20, 2);
  float rows[20];
  TerrainLayerConstraints(*t, rows);
  // Four floats per layer, two slope bounds then two height bounds; the layer argument 1 fills the
  // first row. A bound at its range's edge moves 10 beyond it (slope 0..90 becomes -10..100, the
  // altitude 500 becomes 510), while 12, 45, 0.5 and 20 stay. The fifth row stays zero.
  const float want[20] = {-10, 100,     0.5f, 510, 12,  45,      -10, 20, -10, 100,
                          -10, 8388610, -10,  100, -10, 8388610, 0,   0,  0,   0};
  for (int i = 0; i < 20; ++i) EXPECT_FLOAT_EQ(rows[i], want[i]) << i;
}

}  // namespace
}  // namespace gh::test
