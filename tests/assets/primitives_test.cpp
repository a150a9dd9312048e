// The primitive meshes against their tables and counts.
#include "assets/primitives.h"

#include <set>

#include "scene/pivot.h"
#include "tests/assets/assets_fixtures.h"

namespace gh::test {
namespace {

using Primitives = AssetsTest;

// Every vertex a triangle names, each once.
std::set<uint32_t> UsedVertices(TSurface* s) {
  // A set drops repeats, so its size is the count of distinct vertices any index names.
  std::set<uint32_t> used;
  for (int64_t k = 0; k < s->CountIndices(); ++k) used.insert(s->Index(k));
  return used;
}

TEST_F(Primitives, PlaneFacesUp) {
  Ref<TMesh> m = CreatePlane(nullptr);
  ASSERT_EQ(m->CountSurfaces(), 1);
  TSurface* s = m->GetSurface(1);
  ASSERT_EQ(s->CountVertices(), 4);
  // The tables give u as (1 - z) / 2 and v as (1 - x) / 2: vertex 2 at (1, 0, 1) gets (0, 0) and
  // vertex 0 at (-1, 0, -1) gets (1, 1).
  const Vec3f positions[4] = {V(-1, 0, -1), V(-1, 0, 1), V(1, 0, 1), V(1, 0, -1)};
  const Vec2f uv[4] = {{1, 1}, {0, 1}, {0, 0}, {1, 0}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(s->Position(i), positions[i]);
    EXPECT_EQ(s->GetVertexNormal(i)->Value(), V(0, 1, 0));
    EXPECT_EQ(s->GetVertexTexCoords(i, 0)->Value(), uv[i]);
  }
  // Only the first and last corners of the second triangle are checked: it starts at vertex 2 and
  // ends at vertex 0.
  EXPECT_EQ(s->CountTriangles(), 2);
  EXPECT_EQ(s->TriangleVertex(1, 0), 2);
  EXPECT_EQ(s->TriangleVertex(1, 2), 0);
  EXPECT_FALSE(s->material);
  EXPECT_TRUE(s->tangentarray && s->binormalarray);  // texture set 0 and indices: tangents
  // A fresh plane has no pending collision update, and its local box tops out at (1, 0, 1), flat
  // in y.
  EXPECT_EQ(s->updateCollisionNeeded, 0);
  EXPECT_EQ(m->localaabb->Value().MaxExtent(), V(1, 0, 1));
}

TEST_F(Primitives, CubeVertexNormalAndTextureTables) {
  Ref<TPivot> parent = New<TPivot>();
  // The cube is made under the given pivot and keeps it as its parent.
  Ref<TMesh> m = CreateCube(parent.get());
  EXPECT_EQ(m->parent.get(), parent.get());
  TSurface* s = m->GetSurface(1);
  ASSERT_EQ(s->CountVertices(), 24);
  ASSERT_EQ(s->CountTriangles(), 12);
  // Each block of four vertices shares one z from z[v / 4] and walks the four xy corners in turn,
  // so vertex 9 is (-0.5, 0.5, 0.5), block 2's second corner; the top and bottom faces take their
  // corners from blocks 2 and 3, the x faces from blocks 4 and 5.
  const float xy[4][2] = {{-0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, -0.5f}};
  const float z[6] = {-0.5f, 0.5f, 0.5f, -0.5f, 0.5f, -0.5f};
  const Vec3f normal[24] = {V(0, 0, -1), V(0, 0, -1), V(0, 0, -1), V(0, 0, -1), V(0, 0, 1),  V(0, 0, 1),
                            V(0, 0, 1),  V(0, 0, 1),  V(0, -1, 0), V(0, 1, 0),  V(0, 1, 0),  V(0, -1, 0),
                            V(0, -1, 0), V(0, 1, 0),  V(0, 1, 0),  V(0, -1, 0), V(-1, 0, 0), V(-1, 0, 0),
                            V(1, 0, 0),  V(1, 0, 0),  V(-1, 0, 0), V(-1, 0, 0), V(1, 0, 0),  V(1, 0, 0)};
  const Vec2f uv[24] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}, {1, 1}, {1, 0}, {0, 0}, {0, 1},
                        {0, 1}, {0, 0}, {1, 0}, {1, 1}, {0, 0}, {0, 1}, {1, 1}, {1, 0},
                        {0, 1}, {0, 0}, {1, 0}, {1, 1}, {1, 1}, {1, 0}, {0, 0}, {0, 1}};
  for (int v = 0; v < 24; ++v) {
    SCOPED_TRACE(v);
    EXPECT_EQ(s->Position(v), V(xy[v % 4][0], xy[v % 4][1], z[v / 4]));
    EXPECT_EQ(s->GetVertexNormal(v)->Value(), normal[v]);
    EXPECT_EQ(s->GetVertexTexCoords(v, 0)->Value(), uv[v]);
  }
  const int triangles[12][3] = {{0, 1, 2},   {0, 2, 3},   {6, 5, 4},    {7, 6, 4},    {14, 13, 9},  {10, 14, 9},
                                {8, 12, 15}, {8, 15, 11}, {22, 18, 19}, {23, 22, 19}, {16, 17, 21}, {16, 21, 20}};
  for (int t = 0; t < 12; ++t)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(s->TriangleVertex(t, c), triangles[t][c]);
  // Every face's triangles wind so that their normal is the face's table normal.
  for (int t = 0; t < 12; ++t) {
    const Vec3f a = s->Position(triangles[t][0]), b = s->Position(triangles[t][1]), c = s->Position(triangles[t][2]);
    // For triangle 0, b - a is (0, 1, 0) and c - b is (1, 0, 0), whose cross is (0, 0, -1), the
    // normal of vertex 0; the cross products here are unit axis vectors like the table normals.
    EXPECT_EQ((b - a).Cross(c - b).Normalized(), normal[triangles[t][0]]) << t;
  }
}

TEST_F(Primitives, SphereCountsAndLimits) {
  // Counts of 1, 0 and 101 are outside what the sphere takes and give no mesh.
  EXPECT_FALSE(CreateSphere(1, nullptr));
  EXPECT_FALSE(CreateSphere(101, nullptr));
  EXPECT_FALSE(CreateSphere(0, nullptr));
  struct Case {
    int segments, vertices, triangles;
  };
  // For n segments the triangles are 4n + 4n(n - 2), as 32 + 192 = 224 for n 8, and for n of 3 and
  // up the vertices are 12n + 8n(n - 2), as 96 + 384 = 480.
  for (const Case& c : {Case{2, 16, 8}, Case{3, 6 * 6 + 6 * 1 * 4, 12 + 12}, Case{8, 480, 224}}) {
    SCOPED_TRACE(c.segments);
    Ref<TMesh> m = CreateSphere(c.segments, nullptr);
    ASSERT_TRUE(m);
    TSurface* s = m->GetSurface(1);
    EXPECT_EQ(s->CountVertices(), c.vertices);
    EXPECT_EQ(s->CountTriangles(), c.triangles);
    for (int i = 0; i < s->CountVertices(); ++i) {
      // With radius 0.5, each unit normal equals its position doubled.
      EXPECT_NEAR(s->Position(i).Length(), 0.5f, 1e-6f);
      const Vec3f n = s->GetVertexNormal(i)->Value(), p = s->Position(i) * 2.0f;
      EXPECT_NEAR(n.x, p.x, 1e-6f);
      EXPECT_NEAR(n.y, p.y, 1e-6f);
      EXPECT_NEAR(n.z, p.z, 1e-6f);
    }
    // Every vertex is named by some triangle.
    EXPECT_EQ(UsedVertices(s).size(), size_t(c.vertices));
  }
  // The first slice of the double pyramid: its pole, its equator corner at angle 90.
  TSurface* pyramid = CreateSphere(2, nullptr)->GetSurface(1);
  EXPECT_EQ(pyramid->Position(0), V(0, 0.5f, 0));
  EXPECT_EQ(pyramid->Position(2), V(0, 0, 0.5f));
  EXPECT_EQ(pyramid->GetVertexTexCoords(0, 0)->Value(), (Vec2f{0.875f, 0}));
}

TEST_F(Primitives, TheLargestSphereIndexesAll79600VerticesWithoutWrapping) {
  // 100 is the largest count allowed; its 79600 vertices pass 65535, so the indices are 32-bit,
  // and a highest used index of 79599 with 79600 distinct ones shows none wrapped around.
  Ref<TMesh> m = CreateSphere(100, nullptr);
  TSurface* s = m->GetSurface(1);
  ASSERT_EQ(s->CountVertices(), 79600);
  EXPECT_EQ(s->CountTriangles(), 400 + 200 * 98 * 2);
  EXPECT_EQ(s->indicearray->type_, kGLUnsignedInt);
  const std::set<uint32_t> used = UsedVertices(s);
  EXPECT_EQ(used.size(), 79600u);
  EXPECT_EQ(*used.rbegin(), 79599u);
  // Check passes and a collision shape is built even at this size.
  EXPECT_EQ(s->Check(), 1);
  EXPECT_NE(s->newtonCollision, nullptr);
  // A surface past 16-bit indices cannot be written as a record.
  Ref<TBankStream> out = TBankStream::Create(nullptr);
  EXPECT_EQ(s->Save(out.get()), 0);
}

TEST_F(Primitives, CylinderSideAndCaps) {
  // Two segments, zero segments, one past the maximum and the largest int are all refused; the
  // maximum itself gives two rings of maximum + 1 vertices.
  EXPECT_FALSE(CreateCylinder(2, 1, nullptr));
  EXPECT_FALSE(CreateCylinder(0, 0, nullptr));
  EXPECT_FALSE(CreateCylinder(kMaxCylinderSegments + 1, 1, nullptr));
  EXPECT_FALSE(CreateCylinder(2147483647, 1, nullptr));
  EXPECT_EQ(CreateCylinder(kMaxCylinderSegments, 1, nullptr)->GetSurface(1)->CountVertices(),
            2 * (kMaxCylinderSegments + 1));
  // With 0 as the second argument there is only the side surface: two rings of 4 vertices for 3
  // segments, and 2 triangles per segment.
  Ref<TMesh> open = CreateCylinder(3, 0, nullptr);
  ASSERT_EQ(open->CountSurfaces(), 1);
  TSurface* side = open->GetSurface(1);
  EXPECT_EQ(side->CountVertices(), 8);
  EXPECT_EQ(side->CountTriangles(), 6);
  // The ring's first and last vertices meet at the seam with u 1 and 0.
  EXPECT_NEAR(side->Position(0).x, side->Position(3).x, 1e-6f);
  EXPECT_NEAR(side->Position(0).z, side->Position(3).z, 1e-6f);
  EXPECT_EQ(side->VertexU(0, 0), 1);
  EXPECT_EQ(side->VertexU(3, 0), 0);
  EXPECT_NEAR(side->GetVertexNormal(0)->Value().Length(), 0.5f, 1e-6f);  // (px, 0, pz), as given
  // With 1 the caps come as a second surface; for 3 segments each cap is one triangle, 6 vertices
  // in all, with vertex 0 facing up and vertex 1 down.
  Ref<TMesh> solid = CreateCylinder(3, 1, nullptr);
  ASSERT_EQ(solid->CountSurfaces(), 2);
  EXPECT_EQ(solid->GetSurface(1)->CountVertices(), 8);
  TSurface* caps = solid->GetSurface(2);
  EXPECT_EQ(caps->CountVertices(), 6);
  EXPECT_EQ(caps->CountTriangles(), 2);
  EXPECT_EQ(caps->GetVertexNormal(0)->Value(), V(0, 1, 0));
  EXPECT_EQ(caps->GetVertexNormal(1)->Value(), V(0, -1, 0));

  // No upper limit: past 65535 vertices the side switches to 32-bit indices.
  Ref<TMesh> long_ = CreateCylinder(33000, 0, nullptr);
  TSurface* big = long_->GetSurface(1);
  // Two rings of 33001 vertices make 66002, past 65535.
  EXPECT_EQ(big->CountVertices(), 2 * 33001);
  EXPECT_EQ(big->indicearray->type_, kGLUnsignedInt);
  EXPECT_EQ(big->Check(), 1);
}

TEST_F(Primitives, ConeSideAndCap) {
  EXPECT_FALSE(CreateCone(2, 0, nullptr));
  EXPECT_FALSE(CreateCone(101, 0, nullptr));
  // For three segments with a cap, the side starts at the apex (0, 1, 0) and the cap is a second
  // surface of 4 vertices.
  Ref<TMesh> m = CreateCone(3, 1, nullptr);
  ASSERT_EQ(m->CountSurfaces(), 2);
  TSurface* side = m->GetSurface(1);
  EXPECT_EQ(side->CountVertices(), 7);
  EXPECT_EQ(side->CountTriangles(), 3);
  EXPECT_EQ(side->Position(0), V(0, 1, 0));
  TSurface* cap = m->GetSurface(2);
  ASSERT_EQ(cap->CountVertices(), 4);
  ASSERT_EQ(cap->CountTriangles(), 2);
  // The last cap triangle closes on the first vertex's position: degenerate.
  EXPECT_EQ(cap->TriangleVertex(1, 2), 0);
  const Vec3f c0 = cap->Position(0), last = cap->Position(cap->TriangleVertex(1, 0));
  EXPECT_NEAR(c0.x, last.x, 1e-6f);
  EXPECT_NEAR(c0.z, last.z, 1e-6f);
  // The cone spans y from -1 to 1, and neither of its two surfaces gets a material.
  EXPECT_EQ(m->localaabb->Value().MinExtent().y, -1);
  EXPECT_EQ(m->localaabb->Value().MaxExtent().y, 1);
  for (int i = 0; i < 2; ++i) EXPECT_FALSE(m->GetSurface(i + 1)->material);
}

}  // namespace
}  // namespace gh::test
