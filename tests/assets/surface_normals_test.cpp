// Normals from the triangles (by position or by vertex), tangents and binormals from the
// first texture set with their warnings, and the consistency check.
#include "assets/primitives.h"
#include "tests/assets/assets_fixtures.h"

namespace gh::test {
namespace {

using SurfaceNormals = AssetsTest;

int Sign(float f) { return f > 0 ? 1 : (f < 0 ? -1 : 0); }

TEST_F(SurfaceNormals, SmoothNormalsJoinEveryVertexAtAPositionFlatOnesKeepTheFaces) {
  Ref<TMesh> cube = CreateCube(nullptr);
  TSurface* s = cube->GetSurface(1);
  std::vector<Vec3f> table;
  for (int i = 0; i < 24; ++i) table.push_back(s->GetVertexNormal(i)->Value());

  s->UpdateNormals(0);
  for (int i = 0; i < 24; ++i) EXPECT_EQ(s->GetVertexNormal(i)->Value(), table[size_t(i)]) << i;

  s->UpdateNormals(1);
  for (int i = 0; i < 24; ++i) {
    const Vec3f p = s->Position(i), n = s->GetVertexNormal(i)->Value();
    EXPECT_NEAR(n.Length(), 1, 1e-6f);
    // Every face meeting at the corner pulls the normal into the corner's octant.
    EXPECT_EQ(Sign(n.x), Sign(p.x));
    EXPECT_EQ(Sign(n.y), Sign(p.y));
    EXPECT_EQ(Sign(n.z), Sign(p.z));
    for (int j = 0; j < 24; ++j)
      if (s->Position(j) == p) {
        EXPECT_EQ(s->GetVertexNormal(j)->Value(), n) << i << " and " << j;
      }
  }
}

TEST_F(SurfaceNormals, NormalsKeyOnExactPositionsWithMinusZeroEqualToZero) {
  // Two triangles sharing an edge through vertices at 0 and -0: smoothing joins them.
  Ref<TSurface> s = MakeSurface({0, 0, 0, 1, 0, 0, 0, 0, 1, -0.0f, 0, -0.0f, 0, 1, 0, 7, 7, 7}, {0, 1, 2, 3, 4, 1});
  s->UpdateNormals(1);
  EXPECT_EQ(s->GetVertexNormal(0)->Value(), s->GetVertexNormal(3)->Value());
  EXPECT_NEAR(s->GetVertexNormal(0)->Value().Length(), 1, 1e-6f);
  EXPECT_EQ(s->GetVertexNormal(5)->Value(), V(0, 0, 0)) << "a vertex of no triangle keeps its normal";
  s->UpdateNormals(0);
  EXPECT_NE(s->GetVertexNormal(0)->Value(), s->GetVertexNormal(3)->Value());
}

TEST_F(SurfaceNormals, TangentsFollowTheTextureAxesFirstTriangleDecides) {
  // u along x and v along z.
  Ref<TSurface> s = MakeSurface({0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 1}, {0, 1, 2, 1, 3, 2});
  const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (int i = 0; i < 4; ++i) s->VertexTexCoords(i, uv[i][0], uv[i][1], 0);
  s->UpdateTangentsAndBinormals();
  ASSERT_TRUE(s->tangentarray && s->binormalarray);
  EXPECT_EQ(s->tangentarray->textureunit, 2);
  EXPECT_EQ(s->binormalarray->textureunit, 3);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(s->GetVertexTangent(i)->Value(), V(1, 0, 0)) << i;
    EXPECT_EQ(s->GetVertexBinormal(i)->Value(), V(0, 0, 1)) << i;
  }
  // A mirrored texture on the second triangle flips its frame, but its shared corners
  // keep the first triangle's.
  s->VertexTexCoords(3, -1, 1, 0);
  s->UpdateTangentsAndBinormals();
  EXPECT_EQ(s->GetVertexTangent(1)->Value(), V(1, 0, 0));
  EXPECT_EQ(s->GetVertexTangent(3)->Value().x, -1);
}

TEST_F(SurfaceNormals, TangentWarningsAndTheirCases) {
  struct Case {
    const char* name;
    bool texcoords;
    int shortBy;
    std::vector<int> triangles;
    int shortWarnings, errorWarnings;
    const char* errorText;
  };
  const Case cases[] = {
      {"no texture set", false, 0, {0, 1, 2}, 0, 0, ""},
      {"texture set short of the vertices", true, 1, {0, 1, 2}, 1, 0, ""},
      {"a repeated index", true, 0, {0, 1, 2, 1, 1, 2, 2, 2, 0}, 0, 1, "2 mesh errors in surface"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ref<TSurface> s = MakeSurface({0, 0, 0, 1, 0, 0, 0, 0, 1}, c.triangles);
    if (c.texcoords) {
      s->VertexTexCoords(1, 1, 0, 0);
      s->VertexTexCoords(2, 0, 1, 0);
      s->texcoordarray[0]->data->Resize(int64_t(3 - c.shortBy) * 8);
    }
    LogCapture log;
    s->UpdateTangentsAndBinormals();
    EXPECT_EQ(log.Count("Warning: Mesh error in surface tangent/binormal calculation."), c.shortWarnings);
    EXPECT_EQ(log.Count(" mesh errors in surface tangent/binormal calculation."), c.errorWarnings);
    if (c.errorWarnings) {
      EXPECT_EQ(log.Count(c.errorText), 1);
    }
    if (!c.texcoords) {
      EXPECT_FALSE(s->tangentarray);
      continue;
    }
    ASSERT_TRUE(s->tangentarray);
    EXPECT_EQ(s->tangentarray->data->Size(), 36);
    // Only the sound triangle gives tangents; a short texture set gives none at all.
    EXPECT_EQ(s->GetVertexTangent(0)->Value(), c.shortBy ? V(0, 0, 0) : V(1, 0, 0));
  }
}

TEST_F(SurfaceNormals, CheckFindsIndicesAndArraysThatDoNotFit) {
  Ref<TSurface> s = MakeSquare();
  EXPECT_EQ(s->Check(), 1);
  s->SetVertexColor(0, 1, 2, 3, 4);
  EXPECT_EQ(s->Check(), 1);
  s->colorarray->data->Resize(4 * 4 + 1);
  EXPECT_EQ(s->Check(), 0);
  s->colorarray->data->Resize(4 * 4);
  s->indicearray->Put(4, 9);
  EXPECT_EQ(s->Check(), 0);
}

}  // namespace
}  // namespace gh::test
