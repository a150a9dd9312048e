// Terrains in shadow maps: a terrain whose shadow mode is set shadows its own ground
// under a directional light, and the light's shadow pass leaves the camera's main pass
// to draw each sector once.
#include "scene/entity_commands.h"
#include "terrain/terrain.h"
#include "terrain/terrain_commands.h"
#include "tests/render/light_gl_support.h"

namespace gh::test {
namespace {

class TerrainShadows : public LightGL {
protected:
  void SetUp() override {
    LightGL::SetUp();
    TerrainDetail(0);
  }
  // A 64 terrain with a block 3 m high over samples x 34..37, y 30..33 (world x 2..5,
  // z -2..1); white, as layer 0 is without a texture.
  Ref<TTerrain> Block() {
    Ref<TTerrain> t = CreateTerrain(64);
    for (int y = 30; y <= 33; ++y)
      for (int x = 34; x <= 37; ++x) SetTerrainHeight(t.get(), x, y, 3 / 500.0f);
    t->UpdateHeightmap(-1, -1, 1, 1);
    t->UpdateNormals(-1, -1, 1, 1);
    return t;
  }
};

TEST_F(TerrainShadows, ABlockShadowsTheGroundBehindIt) {
  SetAmbient(0.1f, 0.1f, 0.1f);
  Ref<TTerrain> t = Block();
  Ref<TDirectionalLight> sun = CreateDirectionalLight(nullptr);
  sun->SetRotationf(45, 0, 0, 1);  // down and toward +z: the shadow falls toward +z
  sun->SetColorf(0.5f, 0.5f, 0.5f, 0, 0);
  const Vec3f behind{3.5f, 0, 3}, beside{-3.5f, 0, 3}, before{3.5f, 0, -5};
  Frame();
  EXPECT_GT(Grey(behind), Grey(beside) - 3) << "a terrain that casts no shadow (the default)";
  EntityShadowMode(t.get(), 1, 0);
  Frame();
  EXPECT_LT(Grey(behind), Grey(beside) - 20) << "in the block's shadow";
  EXPECT_GT(Grey(before), Grey(behind) + 20);
  // Hidden tiles cast no shadow (the shadow pass's two-stage program).
  for (int y = 30; y <= 33; ++y)
    for (int x = 34; x <= 37; ++x) t->SetTileVisibility(x, y, 0, 1);
  Frame();
  EXPECT_GT(Grey(behind), Grey(beside) - 3) << "the block's tiles are hidden";
  for (int y = 30; y <= 33; ++y)
    for (int x = 34; x <= 37; ++x) t->SetTileVisibility(x, y, 1, 1);
  Frame();
  EXPECT_LT(Grey(behind), Grey(beside) - 20) << "shown again";
  sun->castTerrainShadows = 0;
  Frame();
  EXPECT_GT(Grey(behind), Grey(beside) - 3) << "a light that leaves terrains out";
}

TEST_F(TerrainShadows, TheMainPassDrawsEachSectorOnce) {
  Ref<TTerrain> t = Block();
  EntityShadowMode(t.get(), 1, 0);
  Ref<TDirectionalLight> sun = CreateDirectionalLight(nullptr);
  sun->SetRotationf(45, 0, 0, 1);
  TrisRendered(0);
  TrisRendered(1);
  SetBuffer(gbuffer.get());
  RenderWorld(0x10);
  EXPECT_GT(TrisRendered(1) + TrisRendered(0), 0);
  // Only the camera's own sector, at its own level (the camera 10 m above it: patch 1).
  sun->castTerrainShadows = 0;
  TrisRendered(0);
  RenderWorld(0x10);
  const int alone = TrisRendered(0);
  sun->castTerrainShadows = 1;
  RenderWorld(0x10);
  EXPECT_EQ(TrisRendered(0), alone);
  EXPECT_EQ(alone, 8192);
}

}  // namespace
}  // namespace gh::test
