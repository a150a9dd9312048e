// The GPU copies of a terrain under llvmpipe: the heightmap and its uploads, the normal
// map against the CPU normals, a rescale that keeps every height, and the alpha
// map's painting, files and channel operations.
#include <algorithm>
#include <cmath>

#include "assets/dds_writer.h"
#include "platform/engine_error.h"
#include "render/buffer.h"
#include "scene/pivot.h"
#include "scene/scene_file.h"
#include "terrain/sector.h"
#include "terrain/terrain_layer.h"
#include "terrain/terrain_shaders.h"
#include "tests/terrain/terrain_gl_fixture.h"
#include "tools/scene_file_writer.h"

namespace gh::test {
namespace {

constexpr int R = 64;

class TerrainMaps : public TerrainGLTest {};

TEST_F(TerrainMaps, HeightmapUploadsTheRectanglesAsked) {
  Ref<TTerrain> t = Make(R);
  ASSERT_TRUE(t->heightmap);
  EXPECT_EQ(t->heightmapformat, 0x8818) << "Mesa is no vendor class 1: 32-bit float luminance";
  EXPECT_EQ(t->heightmap->Format(), 0x8818);
  // 0.5 is stored as 32767. The 0.75 set next becomes 49151 once uploaded.
  SetTerrainHeight(t.get(), R - 1, R - 1, 0.5f, 1);  // uploaded at once
  SetTerrainHeight(t.get(), 5, 5, 0.25f, 0);         // CPU only
  SetTerrainHeight(t.get(), 6, 5, 0.75f, 0);
  // Width 0, so the rectangle holds no sample.
  t->UpdateHeightmap(5, 5, 0, 3);  // nothing
  // Uploads must leave texture unit 0 active for the rest of the program.
  EXPECT_EQ(ActiveUnit(), 0);
  t->UpdateHeightmap(6, 5, 1, 1);
  EXPECT_EQ(ActiveUnit(), 0);
  t->GetHeightmap(-1, -1, 1, 1);  // the GPU copy becomes the samples
  EXPECT_FLOAT_EQ(t->GetHeight(R - 1, R - 1), 32767 / 65535.0f);
  // Sample (5, 5) was never uploaded, so GetHeightmap reads the GPU's 0 over the CPU's 0.25.
  EXPECT_FLOAT_EQ(t->GetHeight(5, 5), 0) << "never uploaded";
  EXPECT_FLOAT_EQ(t->GetHeight(6, 5), 49151 / 65535.0f);
  // Expected only to complete: the rectangle runs past the far edges.
  t->UpdateHeightmap(R - 3, 2, 100, 1 << 30);  // clipped at the far edges
}

// Rows of 65 samples are no multiple of four bytes: uploads and read-backs must not skew.
TEST_F(TerrainMaps, OddResolutionsMoveWholeRows) {
  constexpr int odd = 65;
  Ref<TTerrain> t = Make(odd);
  for (int y = 0; y < odd; ++y)
    for (int x = 0; x < odd; ++x) SetTerrainHeight(t.get(), x, y, float((x * 7 + y * 13) % 100) / 100);
  t->UpdateHeightmap(-1, -1, 1, 1);
  // The full upload's samples become the reference for the read-back below.
  const std::vector<unsigned short> uploaded(t->Samples(), t->Samples() + odd * odd);
  for (int y = 0; y < odd; ++y)
    for (int x = 0; x < odd; ++x) SetTerrainHeight(t.get(), x, y, 0);
  SetTerrainHeight(t.get(), 60, 3, 0.5f, 1);  // one sample's rectangle
  t->GetHeightmap(-1, -1, 1, 1);
  std::vector<unsigned short> want = uploaded;
  // The reference differs from the read-back only at the one uploaded sample.
  want[size_t(3) * odd + 60] = 32767;
  EXPECT_EQ(std::vector<unsigned short>(t->Samples(), t->Samples() + odd * odd), want);

  t->SetTileVisibility(64, 2, 0, 1);
  t->SetTileVisibility(1, 63, 0, 1);
  const Texels tiles = ReadTexture(*t->visibilitytexture);
  // A hidden tile reads 0 in red at its column x, row y, while its neighbours stay at 255.
  EXPECT_EQ(tiles.At(64, 2)[0], 0);
  EXPECT_EQ(tiles.At(1, 63)[0], 0);
  EXPECT_EQ(tiles.At(63, 2)[0], 255);
  EXPECT_EQ(tiles.At(0, 3)[0], 255);
  EXPECT_EQ(tiles.At(64, 3)[0], 255);
}

TEST_F(TerrainMaps, NormalMapEqualsTheCpuNormals) {
  Ref<TTerrain> t = Make(R);
  // A ramp with a bump: the normals vary in both directions.
  for (int y = 0; y < R; ++y)
    for (int x = 0; x < R; ++x) {
      // A bump centred at sample (20, 40) makes the normals vary in both directions.
      const float bump = std::exp(-((x - 20) * (x - 20) + (y - 40) * (y - 40)) / 30.0f);
      SetTerrainHeight(t.get(), x, y, 0.002f * x + 0.001f * y + 0.01f * bump);
    }
  t->UpdateHeightmap(-1, -1, 1, 1);
  t->UpdateNormals(-1, -1, 1, 1);
  EXPECT_EQ(ActiveUnit(), 0);
  Texels map = ReadTexture(*t->normaltexture);
  auto expectSample = [&](int x, int y) {
    const Vec3f n = t->SampleNormal(x, y);
    // The normal map's rows are flipped: sample row y is texel row R - 1 - y.
    const Rgba got = map.At(x, R - 1 - y);
    // Components -1..1 are stored as n * 0.5 + 0.5, and 3 of 255 levels are allowed.
    const float want[3] = {n.x * 0.5f + 0.5f, n.y * 0.5f + 0.5f, n.z * 0.5f + 0.5f};
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(got[size_t(c)] / 255.0f, want[c], 3 / 255.0f) << x << "," << y << " c" << c;
  };
  for (int y = 0; y < R; y += 3)
    for (int x = 0; x < R; x += 3) expectSample(x, y);
  expectSample(R - 1, R - 1);

  // A partial refresh reaches exactly samples x..x+w-1, y..y+h-1.
  for (int y = 0; y < R; ++y)
    for (int x = 0; x < R; ++x) SetTerrainHeight(t.get(), x, y, 0);
  t->UpdateHeightmap(-1, -1, 1, 1);
  // Covers x 10..14 and y 20..22. The loop checks a margin of two texels around that.
  t->UpdateNormals(10, 20, 5, 3);
  map = ReadTexture(*t->normaltexture);
  for (int y = 18; y < 25; ++y)
    for (int x = 8; x < 17; ++x) {
      const bool inside = x >= 10 && x < 15 && y >= 20 && y < 23;
      const Rgba flat = {128, 255, 128, 255};
      const Rgba got = map.At(x, R - 1 - y);
      if (inside) {
        EXPECT_LE(std::abs(got[1] - flat[1]), 1) << x << "," << y;
        EXPECT_LE(std::abs(got[0] - 128), 1) << x << "," << y;
      } else {
        // Texels outside keep the bumped ramp's normals, which are not flat.
        EXPECT_NE(got, (Rgba{128, 255, 128, 255})) << "left as it was at " << x << "," << y;
      }
    }
}

TEST_F(TerrainMaps, NewNormalMapsAreUpAndRescalingKeepsEveryHeight) {
  Ref<TTerrain> t = Make(R);
  const Texels up = ReadTexture(*t->normaltexture);
  // The flat normal (0, 1, 0) encodes as (128, 255, 128).
  EXPECT_EQ(up.At(3, 7), (Rgba{128, 255, 128, 255}));
  SetTerrainHeight(t.get(), 7, 9, 0.5f, 1);
  SetTerrainHeight(t.get(), 8, 9, 0.5f, 0);  // not uploaded: kept all the same
  const float s[3] = {2, 500, 2};
  t->SetScale(s);
  // Doubling x and z scale doubles the 64 side to 128.
  EXPECT_FLOAT_EQ(t->size, 2 * R);
  EXPECT_FLOAT_EQ(t->sectorsize, 2 * R);
  EXPECT_FLOAT_EQ(t->GetHeight(7, 9), 32767 / 65535.0f);
  EXPECT_FLOAT_EQ(t->GetHeight(8, 9), 32767 / 65535.0f);
  // World x = grid * 2 - 64, so sample (7, 9) sits at (14 - 64, 18 - 64) with elevation 0.5 * 500
  // = 250.
  EXPECT_NEAR(t->GetElevation(7 * 2 - R, 9 * 2 - R), 250, 0.01f);
  // The one sector of a 64 terrain now spans -64..64.
  EXPECT_FLOAT_EQ(t->SectorAt(0, 0)->aabb.x1, float(R));
  // The GPU copies followed: the heightmap holds the sample, the normals lean by it.
  EXPECT_NE(ReadTexture(*t->normaltexture).At(9, R - 1 - 9), (Rgba{128, 255, 128, 255}));
  SetTerrainHeight(t.get(), 8, 9, 0, 0);
  t->GetHeightmap(-1, -1, 1, 1);
  EXPECT_FLOAT_EQ(t->GetHeight(8, 9), 32767 / 65535.0f) << "the rescale uploaded it";
  // Set again without upload: a rescale and a full upload after it keep it, and the
  // physics' height field holds it.
  SetTerrainHeight(t.get(), 8, 9, 0.25f, 0);
  const float flatter[3] = {2, 100, 2};
  t->SetScale(flatter);
  t->UpdateHeightmap(-1, -1, 0, 0);
  // 0.25 is stored as 16383, kept through the rescale and the full upload.
  EXPECT_FLOAT_EQ(t->GetHeight(8, 9), 16383 / 65535.0f);
  Ref<TVec3> from = Vec3(8 * 2 - R, 400, 9 * 2 - R), to = Vec3(8 * 2 - R, -100, 9 * 2 - R);
  Ref<TVec3> at = New<TVec3>(), normal = New<TVec3>();
  ASSERT_EQ(t->RayCast(from.get(), to.get(), at.get(), normal.get(), 0, 1), 1);
  // Under scale y 100 the ray meets 16383 / 65535 * 100 ≈ 25.
  EXPECT_NEAR(at->y, 25, 0.01f);
  t->SetScale(flatter);  // the same scale: nothing
  const float refused[3] = {0, 500, 2};
  t->SetScale(refused);
  // A zero x scale is refused, and x stays 2.
  EXPECT_FLOAT_EQ(t->scale->x, 2);
}

TEST_F(TerrainMaps, PaintingWeighsOneChannelOfTheSample) {
  Ref<TTerrain> t = Make(R);
  Texels map = ReadTexture(*t->alphatexture);
  for (size_t i = 0; i < map.bytes.size(); ++i) ASSERT_EQ(map.bytes[i], 0) << "a new alpha map is zero";
  // Layer 1 is red, 2 green, 3 blue and 4 alpha. Here 1.5 clamps to 255 in red.
  BlendTerrainTexture(t.get(), 5, 9, 1.5f, 1);  // clamped to 1, not wrapped
  BlendTerrainTexture(t.get(), 5, 9, 0.5f, 3);
  BlendTerrainTexture(t.get(), 6, 9, 0.5f, 0);  // layer 0 has no channel
  BlendTerrainTexture(t.get(), 6, 9, 0.5f, 7);
  BlendTerrainTexture(t.get(), R, 9, 1, 1);   // outside
  BlendTerrainTexture(t.get(), -1, 0, 1, 2);  // layer 2 over the whole map
  map = ReadTexture(*t->alphatexture);
  // The alpha map's column is the sample's y and its row the sample's x. Sample (5, 9) holds red
  // 255, layer 3's 0.5 as 127 in blue, and layer 2's whole-map 255 in green.
  EXPECT_EQ(map.At(9, 5), (Rgba{255, 255, 127, 0})) << "sample (5, 9) is texel column 9, row 5";
  // Layers 0 and 7 wrote nothing at (6, 9), so only the whole-map green is there.
  EXPECT_EQ(map.At(9, 6), (Rgba{0, 255, 0, 0}));
  EXPECT_EQ(map.At(5, 9), (Rgba{0, 255, 0, 0}));
  EXPECT_EQ(ActiveUnit(), 0);
  GLboolean mask[4];
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  // Painting must leave every colour channel writable again.
  EXPECT_TRUE(mask[0] && mask[1] && mask[2] && mask[3]);

  std::vector<unsigned char> green(size_t(R) * R);
  t->GetLayerAlphaData(2, green.data());
  // Layer 2 reads the green channel, which the whole-map paint set to 255.
  EXPECT_EQ(green[0], 255);
  // Only layers 1 to 4 have a channel, so 5 and 0 raise.
  EXPECT_THROW(t->GetLayerAlphaData(5, green.data()), ScriptError);
  EXPECT_THROW(t->SetLayerAlphaData(0, green.data()), ScriptError);
}

TEST_F(TerrainMaps, ChannelsShiftLeftByTheTable) {
  Ref<TTerrain> t = Make(R);
  std::vector<unsigned char> rgba(size_t(R) * R * 4);
  for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = 10, rgba[i + 1] = 20, rgba[i + 2] = 30, rgba[i + 3] = 40;
  const struct {
    int n;
    Rgba want;
  } cases[] = {{1, {20, 30, 40, 40}},
               {0, {20, 30, 40, 40}},
               {2, {10, 30, 40, 40}},
               {3, {10, 20, 40, 40}},
               {9, {10, 20, 30, 40}}};
  for (const auto& c : cases) {
    t->SetAlphaData(rgba.data());
    t->ShiftAlphaChannelsLeft(c.n);
    EXPECT_EQ(ReadTexture(*t->alphatexture).At(17, 3), c.want) << c.n;
  }
  // One layer's weights written and read back, row 0 first.
  std::vector<unsigned char> layer(size_t(R) * R), back(size_t(R) * R);
  for (size_t i = 0; i < layer.size(); ++i) layer[i] = static_cast<unsigned char>(i * 7);
  // Layer 4 writes and reads the alpha channel. Layer 1 still reads the red 10 that SetAlphaData
  // left.
  t->SetLayerAlphaData(4, layer.data());
  t->GetLayerAlphaData(4, back.data());
  EXPECT_EQ(back, layer);
  t->GetLayerAlphaData(1, back.data());
  EXPECT_EQ(back[0], 10);
}

TEST_F(TerrainMaps, SavedAlphaMapsLoadBackEqual) {
  TempDir dir;
  Ref<TTerrain> t = Make(R);
  BlendTerrainTexture(t.get(), 3, 40, 1, 2);
  BlendTerrainTexture(t.get(), 30, 4, 0.5f, 4);
  ASSERT_EQ(SaveTerrainAlphamap(t.get(), dir / "alpha.dds"), 1);
  for (const char* ext : {"png", "tga", "bmp", "jpg"})
    EXPECT_EQ(SaveTerrainAlphamap(t.get(), dir / (std::string("alpha.") + ext)), 1) << ext;
  // gif is not among the accepted kinds: 0 and no save.
  EXPECT_EQ(SaveTerrainAlphamap(t.get(), dir / "alpha.gif"), 0);
  const Texels painted = ReadTexture(*t->alphatexture);

  Ref<TTerrain> other = Make(R);
  ASSERT_EQ(LoadTerrainAlphaMap(other.get(), dir / "alpha.dds"), 1);
  const Texels loaded = ReadTexture(*other->alphatexture);
  EXPECT_EQ(loaded.bytes, painted.bytes);
  // Sample (3, 40) painted with layer 2 is texel column 40, row 3, green only.
  EXPECT_EQ(loaded.At(40, 3), (Rgba{0, 255, 0, 0})) << "the painted channel only";

  // Painting the loaded terrain leaves the other one's map alone.
  BlendTerrainTexture(other.get(), 0, 0, 1, 1);
  // Painting other at (0, 0) must not reach t's texture.
  EXPECT_EQ(ReadTexture(*t->alphatexture).At(0, 0), (Rgba{0, 0, 0, 0}));

  // A map of another size is refused and the old one stays.
  Ref<TPixmap> small = TPixmap::Create(R / 2, R / 2, PF_RGBA8888);
  small->ClearPixels(int(0xFFFFFFFF));
  ASSERT_EQ(SaveDDS(small.get(), dir / "small.dds", 0, 0), 1);
  // A 32 x 32 map against a 64 terrain is refused, like a missing file, and the painted texel
  // remains.
  EXPECT_EQ(LoadTerrainAlphaMap(other.get(), dir / "small.dds"), 0);
  EXPECT_EQ(LoadTerrainAlphaMap(other.get(), dir / "missing.dds"), 0);
  EXPECT_EQ(ReadTexture(*other->alphatexture).At(40, 3), (Rgba{0, 255, 0, 0}));
}

// A scene file's terrain block takes the "_alpha.dds" beside the scene when it has the
// terrain's resolution, and leaves the new terrain's map empty when it does not.
TEST_F(TerrainMaps, ASceneTerrainBlockTakesAnAlphaMapOfItsResolution) {
  TempDir dir;
  Ref<TTerrain> painted = Make(R);
  BlendTerrainTexture(painted.get(), 3, 40, 1, 2);
  BlendTerrainTexture(painted.get(), 30, 4, 0.5f, 4);
  ASSERT_EQ(SaveTerrainAlphamap(painted.get(), dir / "level_alpha.dds"), 1);
  const Texels want = ReadTexture(*painted->alphatexture);
  Ref<TTerrain> larger = Make(2 * R);
  ASSERT_EQ(SaveTerrainAlphamap(larger.get(), dir / "wrong_alpha.dds"), 1);
  tools::SceneFileWriter w;
  // The block declares only the resolution. Both scenes share it and differ only in the maps
  // beside them.
  w.Open("terrain").Key("resolution", std::to_string(R)).Close();
  for (const char* name : {"level", "wrong"}) {
    dir.Write(std::string(name) + ".vxs", w.Bytes());
    dir.Write(std::string(name) + "_height.raw", Bytes(Samples(R, [](int, int) { return 0; })));
    Ref<TPivot> root = LoadScene(dir / (std::string(name) + ".vxs"));
    ASSERT_TRUE(root) << name;
    auto* t = DownCast<TTerrain>(root->GetChild(1));
    ASSERT_TRUE(t && t->alphatexture) << name;
    const Texels got = ReadTexture(*t->alphatexture);
    if (std::string(name) == "level") {
      EXPECT_EQ(got.bytes, want.bytes);
    } else {
      // The wrong map is 128 square, so every byte of the new 64 map stays zero.
      EXPECT_EQ(std::count(got.bytes.begin(), got.bytes.end(), 0), std::ptrdiff_t(got.bytes.size()))
          << "a map of another size is not taken";
    }
  }
}

}  // namespace
}  // namespace gh::test

namespace gh::test {
namespace {

Ref<TTexture> SolidTexture(int argb) {
  Ref<TPixmap> p = TPixmap::Create(4, 4, PF_RGBA8888);
  p->ClearPixels(argb);
  Ref<TTexture> t = CreateTexture(4, 4, 4);
  t->SetPixels(p.get());
  return t;
}

TEST_F(TerrainMaps, EveryShaderVariantBuilds) {
  Ref<TTerrain> t = Make(R);
  Ref<TTexture> tex = SolidTexture(int(0xFF808080u));
  // Bit 0 sets slot 0, the base texture and the tile at (1, 1) shown. Bit 1 sets slot 1, and bit 2
  // sets mapping mode 2. Each of the eight combinations is built for modes 0 and 1.
  for (int mask = 0; mask < 8; ++mask) {
    for (int n = 0; n < TTerrain::MaxLayers; ++n) {
      SetTerrainTexture(t.get(), (mask & 1) ? tex.get() : nullptr, 0, n);
      SetTerrainTexture(t.get(), (mask & 2) ? tex.get() : nullptr, 1, n);
      SetTerrainTextureMappingMode(t.get(), (mask & 4) ? 2 : 0, n);
    }
    t->basetexture = (mask & 1) ? tex : nullptr;
    t->SetTileVisibility(1, 1, mask & 1, 1);
    for (int mode : {0, 1}) EXPECT_NE(GetTerrainShader(TerrainFlags(*t, mode)), nullptr) << mask << " " << mode;
  }
  EXPECT_NE(GetTerrainShadowShader(false), nullptr);
  EXPECT_NE(GetTerrainShadowShader(true), nullptr);
}

TEST_F(TerrainMaps, ColourMapShowsTheLayersWhereTheyArePainted) {
  Ref<TTerrain> t = Make(R);
  // Solid layer colours: 0 red, 1 green, 2 blue.
  t->layer[0]->color->Set(Vec4f{1, 0, 0, 1});
  t->layer[1]->color->Set(Vec4f{0, 1, 0, 1});
  t->layer[2]->color->Set(Vec4f{0, 0, 1, 1});
  // Layer 1 painted over samples x 8..15, y 40..47; layer 2 painted over x 30..37 but
  // allowed only from 5 m up, where the ground is raised only for x >= 34.
  for (int y = 40; y < 48; ++y)
    for (int x = 8; x < 16; ++x) BlendTerrainTexture(t.get(), x, y, 1, 1);
  for (int y = 0; y < R; ++y)
    for (int x = 30; x < 38; ++x) BlendTerrainTexture(t.get(), x, y, 1, 2);
  for (int y = 0; y < R; ++y)
    for (int x = 34; x < R; ++x) SetTerrainHeight(t.get(), x, y, 10 / 500.0f);
  t->UpdateHeightmap(-1, -1, 1, 1);
  t->UpdateNormals(-1, -1, 1, 1);
  // Layer 2 allowed at slopes 0..90 and heights 5..500.
  SetTerrainTextureConstraints(t.get(), 0, 90, 5, 500, 2);
  t->GenerateColorMap(R);
  ASSERT_TRUE(t->colormapbuffer);
  const Texels map = ReadTexture(*t->colormapbuffer->colorbuffer[0]);
  const Rgba red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255};
  // Unlike the alpha map, colour map texels are not transposed: (10, 42) lies in layer 1's patch.
  EXPECT_EQ(map.At(10, 42), green) << "texel (x, y) is sample (x, y)";
  // Unpainted samples show layer 0.
  EXPECT_EQ(map.At(42, 10), red);
  EXPECT_EQ(map.At(20, 20), red);
  // x 36 is in layer 2's band and raised to 10, above its minimum 5.
  EXPECT_EQ(map.At(36, 20), blue);
  EXPECT_EQ(map.At(31, 20), red) << "painted below the layer's minimum height";
  EXPECT_EQ(ActiveUnit(), 0);
  t->GenerateColorMap(32);
  // A second call replaces the buffer at the new size.
  EXPECT_EQ(t->colormapbuffer->Width(), 32);
  // Zero, negative and oversized sizes return 0 and drop the colour map buffer.
  for (int refused : {0, -5, 1 << 20}) {
    EXPECT_EQ(t->GenerateColorMap(refused), 0) << refused;
    EXPECT_FALSE(t->colormapbuffer) << refused;
  }
}

}  // namespace
}  // namespace gh::test
