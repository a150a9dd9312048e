// Terrains drawn by the camera pass on the software driver: layer colours where they
// are painted and allowed, holes where tiles are hidden, the ground's shape from the
// side, and the patches' triangles by level of detail.
#include <algorithm>
#include <cmath>

#include "assets/dds_writer.h"
#include "platform/pixmap.h"
#include "scene/terrain_boundary.h"
#include "scene/world_commands.h"
#include "terrain/terrain.h"
#include "terrain/terrain_batch.h"
#include "terrain/terrain_commands.h"
#include "terrain/terrain_layer.h"
#include "tests/render/camera_gl_support.h"
#include "tests/support/temp_dir.h"

namespace gh {
namespace {

using test::CameraGL;
using test::Rgba;

constexpr int R = 64;
const Rgba kClear{0, 0, 255, 255}, kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255};

class TerrainRender : public CameraGL {
protected:
  void SetUp() override {
    CameraGL::SetUp();
    TerrainDetail(0);
    camera->clscolor = New<TVec4>(Vec4f{0, 0, 1, 1});
  }
  Ref<TTerrain> Coloured() {
    Ref<TTerrain> t = CreateTerrain(R);
    t->layer[0]->color->Set(Vec4f{1, 0, 0, 1});
    t->layer[1]->color->Set(Vec4f{0, 1, 0, 1});
    t->layer[2]->color->Set(Vec4f{1, 1, 0, 1});
    return t;
  }
  // From straight above, orthographic, eight pixels per metre.
  void LookDown() {
    CameraProjMode(camera.get(), 2);
    CameraZoom(camera.get(), 8);
    camera->SetPositionf(0, 50, 0, 1);
    camera->SetRotationf(90, 0, 0, 1);
  }
  // The pixel over the middle of sample (x, y) at the given height.
  Rgba SampleColour(int x, int y, float height = 0) {
    return PixelAt(Vec3f{float(x) - R / 2 + 0.5f, height, float(y) - R / 2 + 0.5f});
  }
  static ::testing::AssertionResult Is(const Rgba& got, const Rgba& want) {
    if (Near(got, want, 3)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << test::Text(got) << ", want " << test::Text(want);
  }
  void Render(int elements = 0x10) {
    RenderWorld(elements);
    glFinish();
  }
};

TEST_F(TerrainRender, FromAboveTheLayersShowWherePaintedAndAllowed) {
  Ref<TTerrain> t = Coloured();
  for (int y = 40; y < 48; ++y)
    for (int x = 8; x < 16; ++x) BlendTerrainTexture(t.get(), x, y, 1.5f, 1);  // clamped to 1
  // Layer 2 everywhere on x 30..37, allowed only from 5 m up (the ground rises for x >= 34).
  for (int y = 0; y < R; ++y)
    for (int x = 30; x < 38; ++x) BlendTerrainTexture(t.get(), x, y, 1, 2);
  for (int y = 0; y < R; ++y)
    for (int x = 34; x < R; ++x) SetTerrainHeight(t.get(), x, y, 10 / 500.0f);
  t->UpdateHeightmap(-1, -1, 1, 1);
  t->UpdateNormals(-1, -1, 1, 1);
  SetTerrainTextureConstraints(t.get(), 0, 90, 5, 500, 2);
  for (int y = 20; y < 26; ++y)
    for (int x = 20; x < 26; ++x) t->SetTileVisibility(x, y, 0, 1);
  LookDown();
  Render();
  EXPECT_GT(world->TerrainSectorsDrawn, 0);
  EXPECT_TRUE(Is(SampleColour(5, 5), kRed));
  EXPECT_TRUE(Is(SampleColour(12, 44), kGreen)) << "sample (12, 44) painted";
  EXPECT_TRUE(Is(SampleColour(44, 12), kRed)) << "not its transpose";
  EXPECT_TRUE(Is(SampleColour(36, 10, 10), (Rgba{255, 255, 0, 255}))) << "painted and high enough";
  EXPECT_TRUE(Is(SampleColour(31, 10), kRed)) << "painted but below the layer's minimum height";
  EXPECT_TRUE(Is(SampleColour(22, 23), kClear)) << "a hidden tile";
  EXPECT_TRUE(Is(PixelAt(Vec3f{R, 0, 0}), kClear)) << "outside the terrain";

  // A camera that mirrors one axis still sees the ground (no back faces are culled).
  camera->SetScalef(-1, 1, 1);
  Render();
  EXPECT_EQ(camera->flippedaxes, 1);
  EXPECT_TRUE(Is(SampleColour(5, 5), kRed));
  camera->SetScalef(1, 1, 1);

  // Showing the tiles again closes the hole.
  for (int y = 20; y < 26; ++y)
    for (int x = 20; x < 26; ++x) t->SetTileVisibility(x, y, 1, 1);
  Render();
  EXPECT_TRUE(Is(SampleColour(22, 23), kRed));
}

// A whole-map alpha file: row r, column c weighs sample (r, c). Red (layer 1, drawn
// green) over samples x 40..47, y 8..15. format: SaveDDS's (0 plain, 5 DXT5).
std::string AlphaFile(const test::TempDir& dir, int format) {
  Ref<TPixmap> p = TPixmap::Create(R, R, PF_RGBA8888);
  p->ClearPixels(0);
  for (int r = 40; r < 48; ++r)
    for (int c = 8; c < 16; ++c) p->WritePixel(c, r, int(0x00FF0000u));
  const std::string path = dir / ("alpha" + std::to_string(format) + ".dds");
  EXPECT_EQ(SaveDDS(p.get(), path, format, 0), 1);
  return path;
}

TEST_F(TerrainRender, ALayerShowsOnlyWhereTheSlopeMeetsItsConstraint) {
  Ref<TTerrain> t = Coloured();
  // A ramp of 2 m per sample over x 40..50, flat below and above it.
  for (int y = 0; y < R; ++y)
    for (int x = 0; x < R; ++x) SetTerrainHeight(t.get(), x, y, float(std::clamp(x - 40, 0, 10)) * 2 / 500.0f);
  t->UpdateHeightmap(-1, -1, 1, 1);
  t->UpdateNormals(-1, -1, 1, 1);
  BlendTerrainTexture(t.get(), -1, 0, 1, 1);  // layer 1 painted everywhere
  SetTerrainTextureConstraints(t.get(), 25, 90, 0, 500, 1);
  LookDown();
  Render();
  EXPECT_TRUE(Is(SampleColour(45, 30, 10), kGreen)) << "on the ramp";
  EXPECT_TRUE(Is(SampleColour(20, 30), kRed)) << "flat below it";
  EXPECT_TRUE(Is(SampleColour(57, 30, 20), kRed)) << "flat above it";
  SetTerrainTextureConstraints(t.get(), 0, 25, 0, 500, 1);
  Render();
  EXPECT_TRUE(Is(SampleColour(45, 30, 10), kRed)) << "too steep now";
  EXPECT_TRUE(Is(SampleColour(20, 30), kGreen));
}

TEST_F(TerrainRender, AnAlphaMapFileShowsItsLayers) {
  test::TempDir dir;
  const std::string path = AlphaFile(dir, 0);
  Ref<TTerrain> t = Coloured();
  ASSERT_EQ(LoadTerrainAlphaMap(t.get(), path), 1);
  LookDown();
  Render();
  EXPECT_TRUE(Is(SampleColour(44, 12), kGreen));
  EXPECT_TRUE(Is(SampleColour(12, 44), kRed));
}

TEST_F(TerrainRender, ACompressedAlphaMapFileIsCopiedAndPaintable) {
  test::TempDir dir;
  Ref<TTerrain> t = Coloured();
  ASSERT_EQ(LoadTerrainAlphaMap(t.get(), AlphaFile(dir, 5)), 1);
  for (int y = 29; y <= 31; ++y)
    for (int x = 19; x <= 21; ++x) BlendTerrainTexture(t.get(), x, y, 1, 2);  // into the terrain's own map
  LookDown();
  Render();
  EXPECT_TRUE(Is(SampleColour(44, 12), kGreen));
  EXPECT_TRUE(Is(SampleColour(20, 30), (Rgba{255, 255, 0, 255})));
  EXPECT_TRUE(Is(SampleColour(12, 44), kRed));
}

// Each terrain draws with its own maps, not with those another terrain left bound.
TEST_F(TerrainRender, TwoTerrainsDrawWithTheirOwnMaps) {
  Ref<TTerrain> low = Coloured();  // flat: red, painted yellow (layer 2) on samples 0..7
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) BlendTerrainTexture(low.get(), x, y, 1, 2);
  // 10 m up over world -16..16 (half a metre per sample): blue, painted white on 0..7.
  Ref<TTerrain> high = CreateTerrain(R);
  const float half[3] = {0.5f, 500, 0.5f};
  high->SetScale(half);
  high->layer[0]->color->Set(Vec4f{0, 0, 1, 1});
  high->layer[1]->color->Set(Vec4f{1, 1, 1, 1});
  for (int y = 0; y < R; ++y)
    for (int x = 0; x < R; ++x) SetTerrainHeight(high.get(), x, y, 10 / 500.0f);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) BlendTerrainTexture(high.get(), x, y, 1, 1);
  high->UpdateHeightmap(-1, -1, 1, 1);
  high->UpdateNormals(-1, -1, 1, 1);
  camera->clscolor = New<TVec4>(Vec4f{0, 0, 0, 1});
  LookDown();
  Render();
  EXPECT_TRUE(Is(PixelAt(Vec3f{-29.5f, 0, -29.5f}), (Rgba{255, 255, 0, 255}))) << "the low terrain's paint";
  EXPECT_TRUE(Is(PixelAt(Vec3f{-20.5f, 0, -29.5f}), kRed));
  EXPECT_TRUE(Is(PixelAt(Vec3f{-14.5f, 10, -14.5f}), (Rgba{255, 255, 255, 255}))) << "the high terrain's paint";
  EXPECT_TRUE(Is(PixelAt(Vec3f{5.5f, 10, 5.5f}), kBlue));
}

TEST_F(TerrainRender, FromTheSideAPlateauStandsWhereItsSamplesAre) {
  Ref<TTerrain> t = Coloured();
  // A plateau 20 m high over samples x 20..30, y 20..40: its front slope faces the
  // camera between z = -13 and -12.
  for (int y = 20; y <= 40; ++y)
    for (int x = 20; x <= 30; ++x) SetTerrainHeight(t.get(), x, y, 20 / 500.0f);
  t->UpdateHeightmap(-1, -1, 1, 1);
  t->UpdateNormals(-1, -1, 1, 1);
  camera->SetPositionf(0, 10, -100, 1);
  Render();
  EXPECT_TRUE(Is(PixelAt(Vec3f{-7, 10, -12.5f}), kRed)) << "the plateau's front";
  EXPECT_TRUE(Is(PixelAt(Vec3f{-7, 19.5f, -12.05f}), kRed)) << "up to its top";
  EXPECT_TRUE(Is(PixelAt(Vec3f{15, 10, -12.5f}), kClear)) << "beside it, only sky at that height";
  EXPECT_TRUE(Is(PixelAt(Vec3f{-7, 25, 0}), kClear)) << "above it";
}

TEST_F(TerrainRender, TrianglesFollowTheLevelsOfDetail) {
  Ref<TTerrain> t = CreateTerrain(512);
  t->LODDistance = 50;
  CameraProjMode(camera.get(), 2);  // from above, orthographic: every sector in view
  camera->SetPositionf(0, 10, 0, 1);
  camera->SetRotationf(90, 0, 0, 1);
  const int triangles[5] = {8192, 2302, 766, 382, 286};
  for (int bias : {0, 1, 10}) {
    TerrainDetail(bias);
    int want = 0;
    for (int i = 0; i < 8; ++i)
      for (int j = 0; j < 8; ++j) {
        const float cx = (i + 0.5f) * 64 - 256, cz = (j + 0.5f) * 64 - 256;
        const float d = std::sqrt(cx * cx + 100 + cz * cz) / 50 + float(bias);
        want += triangles[std::clamp(int(std::min(d, 4.0f)), 0, 4)];
      }
    TrisRendered(0);
    Render();
    EXPECT_EQ(TrisRendered(0), want) << "bias " << bias;
    EXPECT_EQ(world->TerrainSectorsDrawn, 64);
  }
  TerrainDetail(0);
}

}  // namespace
}  // namespace gh

namespace gh {
namespace {

TEST_F(TerrainRender, AShadowPassEmptiesTheQueuesItDrew) {
  Ref<TTerrain> t = CreateTerrain(128);
  t->castshadows = 1;
  Ref<TCamera> light = CreateCamera(nullptr);  // stands in for a light's shadow camera
  light->islight = 1;
  light->SetPositionf(0, 50, 0, 1);
  light->SetRotationf(90, 0, 0, 1);
  light->UpdateFrustum();
  TerrainBoundary& terrains = TerrainBoundary::Get();
  Object* batch = terrains.DetermineVisibleSectors(t.get(), light.get());
  ASSERT_GT(t->terrainbatch->Queued(), 0);
  terrains.DrawTerrainShadow(batch, light.get());
  EXPECT_EQ(t->terrainbatch->Queued(), 0) << "the main pass that follows draws only its own sectors";
  LookDown();
  Render();
  EXPECT_EQ(world->TerrainSectorsDrawn, 4) << "each sector once";
  light->Free();
}

}  // namespace
}  // namespace gh
