// Surfaces as a whole: collision shapes and bodies from their geometry, ray casts that
// follow edits, box mapping, transforms, flipping and extraction.
#include "assets/surface_commands.h"
#include "physics/body.h"
#include "tests/assets/assets_fixtures.h"

namespace gh::test {
namespace {

using SurfaceGeometry = AssetsTest;

TEST_F(SurfaceGeometry, HullsTreesAndBodiesFromTheGeometry) {
  Ref<TSurface> triangle = MakeSurface({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2});
  EXPECT_FALSE(triangle->ToHull(nullptr));
  EXPECT_FALSE(triangle->ToBody(1));
  EXPECT_FALSE(CreateBodyHull(triangle.get(), nullptr));
  // Four points in one plane make no volume, hence no hull and no body.
  Ref<TSurface> flat = MakeSquare();
  EXPECT_FALSE(flat->ToHull(nullptr));
  EXPECT_FALSE(flat->ToBody(1));
  Ref<TSurface> tetra = MakeSurface({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}, {});
  Ref<TShape> hull = tetra->ToHull(nullptr);
  ASSERT_TRUE(hull);
  EXPECT_NE(hull->newtonCollision, nullptr);
  EXPECT_FALSE(tetra->ToShape(nullptr));  // no triangles
  EXPECT_FALSE(tetra->ToBody(0));

  Ref<TShape> tree = flat->ToShape(nullptr);
  ASSERT_TRUE(tree);
  NewtonCollisionInfo info{};
  NewtonCollisionGetInfo(tree->newtonCollision, &info);
  EXPECT_EQ(info.kind, kNewtonTree);
  EXPECT_EQ(info.count[1], 2);
  Ref<TBody> body = flat->ToBody(0);
  ASSERT_TRUE(body);
  EXPECT_NE(body->newtonBody, nullptr);
  Ref<TEntity> parent = New<TMesh>();
  Ref<TBody> child = CreateBodyTree(flat.get(), parent.get());
  ASSERT_TRUE(child);
  EXPECT_EQ(child->parent.get(), parent.get());
  EXPECT_TRUE(CreateBodyHull(tetra.get(), nullptr));

  // A shape made under a matrix holds the carried triangles.
  Ref<TMat4> up = New<TMat4>(Mat4f::FromTranslation(V(0, 5, 0)));
  Ref<TShape> raised = flat->ToShape(up.get());
  float normal[3];
  int attribute = -1;
  const float p0[3] = {0.5f, 10, -0.5f}, p1[3] = {0.5f, 0, -0.5f};
  const float t = NewtonCollisionRayCast(raised->newtonCollision, p0, p1, normal, &attribute);
  EXPECT_NEAR(t, 0.5f, 1e-5f);
  EXPECT_EQ(attribute, 1);
}

TEST_F(SurfaceGeometry, RayCastsRebuildTheCollisionAfterEdits) {
  Ref<TSurface> s = MakeSquare();
  Ref<TVec3> p0 = New<TVec3>(V(-0.5f, 1, 0.5f)), p1 = New<TVec3>(V(-0.5f, -1, 0.5f));
  Ref<TVec3> at = New<TVec3>(V(7, 7, 7)), normal = New<TVec3>();
  EXPECT_EQ(s->updateCollisionNeeded, 1);
  EXPECT_EQ(s->RayCast(p0.get(), p1.get(), at.get(), normal.get(), 0, 1), 1);  // the first triangle
  EXPECT_EQ(s->updateCollisionNeeded, 0);
  EXPECT_NEAR(at->y, 0, 1e-6f);
  EXPECT_NEAR(std::fabs(normal->y), 1, 1e-5f);

  // Lift the whole square: the next cast finds it at its new height.
  for (int i = 0; i < 4; ++i) s->SetVertexPosition(i, New<TVec3>(s->Position(i) + V(0, 0.5f, 0)).get());
  EXPECT_EQ(s->updateCollisionNeeded, 1);
  EXPECT_EQ(s->RayCast(p0.get(), p1.get(), at.get(), normal.get(), 0, 1), 1);
  EXPECT_NEAR(at->y, 0.5f, 1e-6f);

  // A miss leaves the position alone.
  Ref<TVec3> away0 = New<TVec3>(V(5, 1, 5)), away1 = New<TVec3>(V(5, -1, 5));
  EXPECT_EQ(s->RayCast(away0.get(), away1.get(), at.get(), normal.get(), 0, 1), 0);
  EXPECT_NEAR(at->y, 0.5f, 1e-6f);

  // The engine's own segment test, nearest hit with closest.
  Ref<TSurface> stack = MakeSurface({-1, 0, -1, -1, 0, 1, 1, 0, 0, -1, 2, -1, -1, 2, 1, 1, 2, 0}, {0, 1, 2, 3, 4, 5});
  Ref<TVec3> top = New<TVec3>(V(0, 5, 0)), bottom = New<TVec3>(V(0, -5, 0));
  EXPECT_EQ(stack->VexmoorRaycast(top.get(), bottom.get(), at.get(), nullptr, 0, 1), 1);
  EXPECT_NEAR(at->y, 2, 1e-6f);
}

TEST_F(SurfaceGeometry, TransformsMoveThePointsAndKeepTheBoxAsSpecified) {
  Ref<TSurface> s = MakeSquare();
  s->VertexNormal(0, 0, 1, 0);
  Ref<TVec3> right = New<TVec3>(V(1, 0, 0));
  s->Translate_(right.get());
  EXPECT_EQ(s->GetVertexPosition(0)->Value(), V(0, 0, -1));
  EXPECT_EQ(s->aabb->Value().MinExtent(), V(0, 0, -1));
  EXPECT_EQ(s->aabb->Value().Center(), V(1, 0, 0));
  EXPECT_EQ(s->updateCollisionNeeded, 1);

  // Mirroring keeps the box's minimum below its maximum.
  Ref<TVec3> mirror = New<TVec3>(V(-2, 1, 1));
  s->Scale_(mirror.get());
  EXPECT_EQ(s->GetVertexPosition(2)->Value(), V(-4, 0, 1));
  EXPECT_EQ(s->aabb->Value().MinExtent(), V(-4, 0, -1));
  EXPECT_EQ(s->aabb->Value().MaxExtent(), V(0, 0, 1));
  EXPECT_EQ(s->GetVertexNormal(0)->Value(), V(0, 1, 0));  // scaling leaves normals

  // A quarter turn about x turns positions and normals alike; the box is left to UpdateAABB.
  Ref<TVec3> pitch = New<TVec3>(V(90, 0, 0));
  const AABBf before = s->aabb->Value();
  s->Rotate_(pitch.get());
  Vec3f n = s->GetVertexNormal(0)->Value();
  EXPECT_NEAR(std::fabs(n.z), 1, 1e-6f);
  EXPECT_NEAR(n.y, 0, 1e-6f);
  EXPECT_NEAR(std::fabs(s->VertexY(0)), 1, 1e-6f);  // (0, 0, -1) turns onto the y axis
  EXPECT_EQ(s->VertexX(2), -4);
  EXPECT_EQ(s->aabb->Value(), before);

  Ref<TMat4> lift = New<TMat4>(Mat4f::FromTranslation(V(0, 3, 0)));
  const float y0 = s->VertexY(1);
  s->TForm(lift.get());
  EXPECT_FLOAT_EQ(s->VertexY(1), y0 + 3);
}

TEST_F(SurfaceGeometry, FlippingTwiceRestoresIndicesAndNormals) {
  Ref<TSurface> s = MakeSquare();
  for (int i = 0; i < 4; ++i) s->VertexNormal(i, 0, 1, 0);
  s->Flip();
  EXPECT_EQ(s->TriangleVertex(0, 0), 2);
  EXPECT_EQ(s->TriangleVertex(0, 2), 0);
  EXPECT_EQ(s->GetVertexNormal(3)->Value(), V(0, -1, 0));
  s->Flip();
  EXPECT_EQ(s->TriangleVertex(1, 0), 2);
  EXPECT_EQ(s->TriangleVertex(1, 2), 0);
  EXPECT_EQ(s->GetVertexNormal(3)->Value(), V(0, 1, 0));
}

TEST_F(SurfaceGeometry, BoxMappingByEachTrianglesMainAxis) {
  // Unindexed: each triple takes its own axis; a triangle in y = 0 maps x and z.
  Ref<TSurface> s = MakeSurface({1, 0, 2, 3, 0, 2, 1, 0, 4, 0, 1, 2, 0, 3, 2, 0, 1, 4}, {});
  s->indicearray = nullptr;
  Ref<TVec2> scale = New<TVec2>(Vec2f{2, 4});
  Ref<TVec3> offset = New<TVec3>(V(1, 0, 2));
  s->BoxMap(scale.get(), offset.get());
  EXPECT_EQ(s->GetVertexTexCoords(1, 0)->Value(), (Vec2f{(3 + 1) / 2.0f, (2 + 2) / 4.0f}));
  EXPECT_EQ(s->GetVertexTexCoords(5, 0)->Value(), (Vec2f{(4 + 2) / 2.0f, 1 / 4.0f}));  // x axis: (z, y)
  // Null scale and offset are (1, 1) and the origin.
  s->BoxMap(nullptr, nullptr);
  EXPECT_EQ(s->GetVertexTexCoords(2, 0)->Value(), (Vec2f{1, 4}));

  // Indexed: the first triangle using a vertex decides its axis; an unused vertex keeps
  // its coordinates.
  Ref<TSurface> indexed = MakeSurface({0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 5, 5, 5}, {0, 1, 2, 0, 2, 3});
  indexed->VertexTexCoords(4, 0.25f, 0.75f, 0);
  indexed->BoxMap(nullptr, nullptr);
  EXPECT_EQ(indexed->GetVertexTexCoords(2, 0)->Value(), (Vec2f{0, 1}));  // y axis: (x, z)
  EXPECT_EQ(indexed->GetVertexTexCoords(3, 0)->Value(), (Vec2f{0, 1}));  // x axis: (z, y)
  EXPECT_EQ(indexed->GetVertexTexCoords(4, 0)->Value(), (Vec2f{0.25f, 0.75f}));
}

TEST_F(SurfaceGeometry, ExtractCopiesTheTrianglesInTheBoxAsUnindexedTriples) {
  Ref<TSurface> grid = MakeGrid(6);  // 72 triangles
  Ref<TAABB> all = New<TAABB>(AABBf{-1, -1, -1, 7, 1, 7});
  Ref<TSurface> target = MakeSurface({0, 9, 0}, {});
  target->VertexNormal(0, 0, 1, 0);
  target->SetVertexTangent(0, New<TVec3>(V(1, 0, 0)).get());
  EXPECT_EQ(grid->Extract(all.get(), target.get(), 0), 72);
  EXPECT_EQ(target->CountVertices(), 1 + 72 * 3);
  EXPECT_FALSE(target->indicearray);
  EXPECT_FALSE(target->tangentarray || target->binormalarray);
  EXPECT_EQ(target->normalarray->data->Size(), int64_t(target->CountVertices()) * 12);
  EXPECT_EQ(target->GetVertexNormal(5)->Value(), V(0, 0, 0));
  EXPECT_EQ(target->aabb->Value().MaxExtent(), V(6, 9, 6));
  EXPECT_EQ(target->Check(), 1);

  Ref<TSurface> capped = New<TSurface>();
  EXPECT_EQ(grid->Extract(all.get(), capped.get(), 32), 32);
  EXPECT_EQ(capped->CountVertices(), 96);
  // Only faces meeting the box: one cell's two triangles (and the neighbours touching it).
  Ref<TAABB> cell = New<TAABB>(AABBf{2.25f, -1, 2.25f, 2.75f, 1, 2.75f});
  Ref<TSurface> one = New<TSurface>();
  EXPECT_EQ(grid->Extract(cell.get(), one.get(), 0), 2);
  Ref<TAABB> outside = New<TAABB>(AABBf{20, 20, 20, 21, 21, 21});
  EXPECT_EQ(grid->Extract(outside.get(), one.get(), 0), 0);
}

}  // namespace
}  // namespace gh::test
