// Vegetation billboards under llvmpipe: the billboard surface of a leaf, the atlases
// rendered from a model written by the test, saved beside it or under
// Materials/Billboards, found again, and the GL state of the pass kept around them.
#include <GL/glew.h>

#include <fstream>
#include <iterator>

#include "assets/texture_loading.h"
#include "platform/filesystem.h"
#include "terrain/billboard.h"
#include "tests/assets/assets_fixtures.h"
#include "tests/terrain/terrain_gl_fixture.h"
#include "tests/terrain/vegetation_fixture.h"

namespace gh::test {
namespace {

class VegetationGL : public TerrainGLTest {
protected:
  void SetUp() override {
    TerrainGLTest::SetUp();
    previousDir = CurrentDir();
    // Materials/Billboards is made under the working folder.
    ASSERT_TRUE(ChangeDir(work.path().string()));
  }
  void TearDown() override {
    ChangeDir(previousDir);
    TerrainGLTest::TearDown();
  }
  void Write(const std::string& name, const std::string& bytes) {
    work.Write(name, bytes);
    RegisterAbstractPath(work.path().string());
  }
  std::string Bytes(const std::string& relative) {
    std::ifstream in(work.path() / relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static uint32_t U32(const std::string& b, size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
  }
  // A 1024 x 512 DXT5 file with 11 levels.
  void ExpectAtlasFile(const std::string& relative) {
    const std::string b = Bytes(relative);
    ASSERT_GT(b.size(), 128u) << relative;
    EXPECT_EQ(b.substr(0, 4), "DDS ");
    EXPECT_EQ(U32(b, 12), 512u);
    EXPECT_EQ(U32(b, 16), 1024u);
    EXPECT_EQ(U32(b, 28), 11u);
    EXPECT_EQ(b.substr(84, 4), "DXT5");
  }
  // The largest alpha within a 256 x 256 cell of an atlas, cells counted from the
  // lower left: 0 to 3 along the bottom, 4 to 7 along the top.
  static std::array<int, 8> CellAlphas(TTexture& atlas) {
    Ref<TPixmap> p = atlas.GetPixels(0, 0);
    std::array<int, 8> most{};
    for (int y = 0; y < 512; y += 2)
      for (int x = 0; x < 1024; x += 2) {
        const int cell = (y / 256) * 4 + x / 256;
        most[size_t(cell)] = std::max(most[size_t(cell)], int(uint32_t(p->ReadPixel(x, y)) >> 24));
      }
    return most;
  }

  TempDir work{"vegetation-gl"};
  std::string previousDir;
};

TEST_F(VegetationGL, ABillboardSurfaceHasFourVerticesPerInstance) {
  Write("tree.gmf", TreeModel());
  Ref<TTerrain> t = Make(128);
  TQuadTree& tree = *t->quadtree;
  ASSERT_EQ(SetVegetationModel(t.get(), "abstract::tree.gmf", 0), 1);
  tree.layer[0]->usebillboards = 1;
  Mat4f turned = Mat4f::FromYawPitchRoll(90, 0, 0);
  turned.ix *= 2, turned.iy *= 2, turned.iz *= 2;
  turned.tx = 10, turned.tz = 20;
  tree.AddInstance(At(12, 0, 20), 0, 0);
  tree.AddInstance(turned, 0, 0);
  TQuadTreeLeaf* leaf = tree.root->FindLeafAt(10, 20);
  leaf->BuildBillboard(0);
  TBillboard* b = leaf->Instances(0)->billboardsurface.get();
  ASSERT_TRUE(b);
  EXPECT_EQ(b->Mode, 7);
  ASSERT_EQ(b->CountVertices(), 8);
  EXPECT_TRUE(b->vertexarray->buffer != 0) << "uploaded";
  // r = 2: half the largest extent of a box 2 x 4 x 2.
  const float uv0[4][2] = {{1, 1}, {0, 1}, {0, 0}, {1, 0}}, uv1[4][2] = {{2, -2}, {-2, -2}, {-2, 2}, {2, 2}};
  for (int k = 0; k < 4; ++k) {
    const int v = 4 + k;  // the turned instance
    EXPECT_EQ(b->GetVertexPosition(v)->Value(), (Vec3f{10, 2, 20}));
    EXPECT_EQ(b->GetVertexNormal(v)->Value(), turned.I());
    EXPECT_EQ(b->GetVertexTexCoords(v, 0)->Value(), (Vec2f{uv0[k][0], uv0[k][1]}));
    EXPECT_EQ(b->GetVertexTexCoords(v, 1)->Value(), (Vec2f{uv1[k][0], uv1[k][1]}));
    EXPECT_EQ(b->GetVertexTangent(v)->Value(), turned.J()) << "unit 2: the y axis";
    EXPECT_EQ(b->GetVertexBinormal(v)->Value(), turned.K()) << "unit 3: the z axis";
  }
  // A change of the leaf's instances drops the surface.
  tree.AddInstance(At(14, 0, 20), 0, 0);
  EXPECT_FALSE(leaf->Instances(0)->billboardsurface);
  EXPECT_EQ(b->Compare(b), 0);
}

TEST_F(VegetationGL, AtlasesAreRenderedOnceSavedBesideTheModelAndFoundAgain) {
  Write("trees/pine.gmf", TreeModel());
  Write("trees/pinelod1.gmf", TreeModelLevel1());
  // The last level is blue: the atlases show it.
  Write("trees/pinelod2.gmf", tools::GMFBoxModel(1, 4, 1, {0, 0, 255, 255}).Write());
  Ref<TTerrain> t = Make(128);
  TQuadTree& tree = *t->quadtree;
  ASSERT_EQ(SetVegetationModel(t.get(), "abstract::pine.gmf", 0), 1);
  TVegetationLayer& l = *tree.layer[0];
  ASSERT_EQ(l.lodcount, 3);
  GLint viewport[4];
  glViewport(3, 4, 50, 60);
  {
    LogCapture log;
    EXPECT_EQ(AcquireBillboardAtlases(&tree, l), 1);
    EXPECT_EQ(log.Count("Generating billboard textures for \"pine.gmf\"..."), 1);
  }
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[0], 3) << "the pass's viewport is kept";
  EXPECT_EQ(viewport[3], 60);
  ExpectAtlasFile("trees/pine_billboard.dds");
  ExpectAtlasFile("trees/pine_billboarddot3.dds");
  EXPECT_NE(FileType("Materials"), kFileDirectory) << "nothing under the working folder";

  for (TTexture* atlas : {l.billboardtexture[0].get(), l.billboardtexture[1].get()}) {
    ASSERT_TRUE(atlas);
    EXPECT_EQ(atlas->Width(), 1024);
    EXPECT_EQ(atlas->Height(), 512);
    const std::array<int, 8> alpha = CellAlphas(*atlas);
    for (int cell = 0; cell < 6; ++cell) EXPECT_EQ(alpha[size_t(cell)], 255) << "cell " << cell;
    EXPECT_EQ(alpha[6], 0);
    EXPECT_EQ(alpha[7], 0);
  }
  Ref<TPixmap> colour = l.billboardtexture[0]->GetPixels(0, 0);
  EXPECT_EQ(uint32_t(colour->ReadPixel(128, 128)) & 0xFFFFFFu, 0x0000FFu) << "the third level, blue";
  // Each view shows the faces turned to it: normals toward its viewer (z up to 1).
  Ref<TPixmap> normals = l.billboardtexture[1]->GetPixels(0, 0);
  for (const auto& [x, y] : {std::pair{128, 128}, std::pair{384, 128}, std::pair{128, 384}, std::pair{384, 384}})
    EXPECT_GT(uint32_t(normals->ReadPixel(x, y)) & 0xFFu, 240u) << x << ", " << y;

  // Found on disk: loaded, not rendered again, and the saved cells kept their places.
  l.billboardtexture = {};
  {
    LogCapture log;
    EXPECT_EQ(AcquireBillboardAtlases(&tree, l), 1);
    EXPECT_EQ(log.Count("Generating billboard textures"), 0);
  }
  const std::array<int, 8> loaded = CellAlphas(*l.billboardtexture[0]);
  EXPECT_GT(loaded[5], 128);
  EXPECT_EQ(loaded[6], 0);
  EXPECT_EQ(loaded[7], 0);
}

TEST_F(VegetationGL, AtlasesGoToMaterialsBillboardsWhenTheModelsFolderRefusesThem) {
  Write("trees/fir.gmf", TreeModel());
  // A folder where the first file would go: that save fails, even for the superuser.
  std::filesystem::create_directories(work.path() / "trees" / "fir_billboard.dds");
  Ref<TTerrain> t = Make(128);
  TQuadTree& tree = *t->quadtree;
  ASSERT_EQ(SetVegetationModel(t.get(), "abstract::fir.gmf", 0), 1);
  EXPECT_EQ(AcquireBillboardAtlases(&tree, *tree.layer[0]), 1);
  ExpectAtlasFile("Materials/Billboards/fir_billboard.dds");
  ExpectAtlasFile("trees/fir_billboarddot3.dds");
  EXPECT_FALSE(std::filesystem::exists(work.path() / "Materials/Billboards/fir_billboarddot3.dds"));
  // Both found again: the colour atlas from the second choice.
  tree.layer[0]->billboardtexture = {};
  LogCapture log;
  EXPECT_EQ(AcquireBillboardAtlases(&tree, *tree.layer[0]), 1);
  EXPECT_EQ(log.Count("Generating billboard textures"), 0);
}

TEST_F(VegetationGL, ADamagedAtlasCountsAsMissing) {
  Write("oak.gmf", TreeModel());
  Write("oak_billboard.dds", "DDS not really");
  Ref<TTerrain> t = Make(128);
  TQuadTree& tree = *t->quadtree;
  ASSERT_EQ(SetVegetationModel(t.get(), "abstract::oak.gmf", 0), 1);
  LogCapture log;
  EXPECT_EQ(AcquireBillboardAtlases(&tree, *tree.layer[0]), 1);
  EXPECT_EQ(log.Count("Generating billboard textures for \"oak.gmf\"..."), 1);
  ExpectAtlasFile("oak_billboard.dds");
}

}  // namespace
}  // namespace gh::test
