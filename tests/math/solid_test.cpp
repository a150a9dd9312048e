// Convex solids in both forms: the script-visible TSolid and the value ConvexSolid. Most
// cases run on both, since they share their algorithms and must agree.
#include <gtest/gtest.h>

#include <vector>

#include "math/convex_solid.h"
#include "math/tsolid.h"
#include "math/tvec.h"
#include "math_test_util.h"

namespace gh {
namespace {

using test::Box;

// Uniform access to both forms for the shared cases.
struct Form {
  Ref<TSolid> object;
  ConvexSolid value;
  bool useObject;

  static Form Box(float w, float h, float d, bool obj) {
    return {CreateSolidBox(w, h, d), MakeSolidBox(w, h, d), obj};
  }
  static Form Pyramid(float w, float h, float d, bool obj) {
    return {CreateSolidPyramid(w, h, d), MakeSolidPyramid(w, h, d), obj};
  }
  int Vertices() { return useObject ? int(object->vertex.size()) : value.VertexCount(); }
  int Faces() { return useObject ? int(object->face.size()) : value.FaceCount(); }
  int Edges() { return useObject ? int(object->solidedge.size()) : value.EdgeCount(); }
  Planef FacePlane(int i) { return useObject ? object->face[i]->Value() : value.face[i].plane; }
  std::vector<int> FaceIndices(int i) { return useObject ? object->face[i]->indices : value.face[i].indices; }
  AABBf Bounds() { return useObject ? object->aabb->Value() : value.aabb; }
  bool Point(Vec3f p, float r) {
    return useObject ? object->IntersectsPoint(Vec3From(p).get(), r) : value.IntersectsPoint(p, r);
  }
  bool Ray(Vec3f a, Vec3f b) {
    return useObject ? object->IntersectsRay(Vec3From(a).get(), Vec3From(b).get()) : value.IntersectsRay(a, b);
  }
  bool BoxHit(const AABBf& b) {
    return useObject ? object->IntersectsAABB(New<TAABB>(b).get()) : value.IntersectsAABB(b);
  }
  bool BoxInside(const AABBf& b) {
    return useObject ? object->ContainsAABB(New<TAABB>(b).get()) : value.ContainsAABB(b);
  }
  bool SolidHit(Form& o) {
    return useObject ? object->IntersectsSolid(o.object.get()) : value.IntersectsSolid(o.value);
  }
  int FindEdge(int a, int b) { return useObject ? object->FindEdge(a, b) : value.FindEdge(a, b); }
  void Translate(float x, float y, float z) {
    useObject ? void(object->Translate(x, y, z)) : value.Translate(x, y, z);
  }
  void Rotate(float p, float y, float r) { useObject ? void(object->Rotate(p, y, r)) : value.Rotate(p, y, r); }
  void Scale(float x, float y, float z) { useObject ? void(object->Scale(x, y, z)) : value.Scale(x, y, z); }
  void Check() { useObject ? void(object->Check()) : value.Check(); }
  // Every vertex on no face's positive side beyond the orientation tolerance.
  bool Outward() {
    for (int f = 0; f < Faces(); ++f)
      for (int v = 0; v < Vertices(); ++v) {
        Vec3f p = useObject ? object->vertex[v]->Value() : value.vertex[v];
        if (FacePlane(f).Distance(p) > 0.001f) return false;
      }
    return true;
  }
};

class SolidForms : public ::testing::TestWithParam<bool> {};

TEST_P(SolidForms, BoxPrimitive) {
  Form s = Form::Box(2, 2, 2, GetParam());
  EXPECT_EQ(s.Vertices(), 8);
  EXPECT_EQ(s.Faces(), 6);
  EXPECT_EQ(s.Edges(), 12);
  EXPECT_EQ(s.FacePlane(0), (Planef{0, -1, 0, -1}));
  EXPECT_TRUE(s.Outward());
  EXPECT_NO_THROW(s.Check());
  EXPECT_TRUE(s.Point({0, 0, 0}, 0));
  EXPECT_FALSE(s.Point({0, 1.5f, 0}, 0));
  EXPECT_TRUE(s.Point({0, 1.5f, 0}, 0.5f));
  EXPECT_EQ(s.FindEdge(1, 0), s.FindEdge(0, 1));
  EXPECT_GE(s.FindEdge(0, 1), 0);
  EXPECT_EQ(s.FindEdge(0, 6), -1);
}

TEST_P(SolidForms, PyramidPrimitive) {
  Form s = Form::Pyramid(2, 2, 2, GetParam());
  EXPECT_EQ(s.Vertices(), 5);
  EXPECT_EQ(s.Faces(), 5);
  EXPECT_EQ(s.Edges(), 8);
  EXPECT_TRUE(s.Outward());
  int apexFaces = 0;
  for (int f = 0; f < s.Faces(); ++f) {
    auto idx = s.FaceIndices(f);
    apexFaces += std::count(idx.begin(), idx.end(), 0) > 0;
  }
  EXPECT_EQ(apexFaces, 4);
  EXPECT_TRUE(s.Point({0, 0.9f, 0}, 0));
  EXPECT_FALSE(s.Point({0.9f, 0.9f, 0}, 0));
  EXPECT_NO_THROW(s.Check());
}

TEST_P(SolidForms, MovesKeepFacesOutward) {
  Form s = Form::Box(2, 2, 2, GetParam());
  s.Translate(10, 0, 0);
  EXPECT_EQ(s.Bounds().x0, 9);
  EXPECT_EQ(s.Bounds().x1, 11);
  EXPECT_TRUE(s.Outward());
  EXPECT_TRUE(s.Point({10, 0, 0}, 0));

  Form r = Form::Box(2, 2, 2, GetParam());
  // The +x face is face 3 (vertices 1, 2, 6, 5); a 90° yaw turns it to +z.
  EXPECT_TRUE(test::Near(r.FacePlane(3).Normal(), {1, 0, 0}));
  r.Rotate(0, 90, 0);
  EXPECT_TRUE(test::Near(r.FacePlane(3).Normal(), {0, 0, 1}));
  EXPECT_TRUE(r.Outward());

  Form sc = Form::Box(2, 2, 2, GetParam());
  sc.Scale(1, 3, 1);
  EXPECT_EQ(sc.Bounds().y1, 3);
  EXPECT_TRUE(sc.Point({0, 2.9f, 0}, 0));
}

TEST_P(SolidForms, Segments) {
  Form s = Form::Box(2, 2, 2, GetParam());
  EXPECT_TRUE(s.Ray({-3, 0, 0}, {3, 0.5f, 0.2f}));  // through, no end point inside
  EXPECT_FALSE(s.Ray({-3, 0, 0}, {-1.01f, 0, 0}));  // just short of a face
  EXPECT_TRUE(s.Ray({0, 0, 0}, {5, 5, 5}));         // starting inside
  EXPECT_FALSE(s.Ray({-3, 2, 0}, {3, 2, 0}));       // passing above
}

TEST_P(SolidForms, Boxes) {
  Form s = Form::Box(2, 2, 2, GetParam());
  EXPECT_TRUE(s.BoxHit(Box(-5, -5, -5, 5, 5, 5)));  // encloses the solid
  EXPECT_TRUE(s.BoxInside(Box(-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f)));
  EXPECT_TRUE(s.BoxHit(Box(0.9f, -0.2f, -0.2f, 3, 0.2f, 0.2f)));
  EXPECT_FALSE(s.BoxHit(Box(1.1f, 1.1f, 1.1f, 2, 2, 2)));
  // Rotated 45° about y, the box solid leaves gaps at the corners of its bounds.
  Form r = Form::Box(2, 2, 2, GetParam());
  r.Rotate(0, 45, 0);
  AABBf corner = Box(1.2f, -0.5f, 1.2f, 1.4f, 0.5f, 1.4f);
  EXPECT_TRUE(r.Bounds().IntersectsAABB(corner, 0));
  EXPECT_FALSE(r.BoxHit(corner));
  // A thin box that only crosses the solid near one of its vertical edges: no box corner
  // inside the solid and no solid vertex inside the box.
  AABBf nearEdge = Box(1.3f, -0.3f, -0.5f, 1.45f, 0.3f, 0.5f);
  EXPECT_TRUE(r.BoxHit(nearEdge));
  EXPECT_FALSE(r.BoxInside(nearEdge));
}

TEST_P(SolidForms, PlusSignCrossingFoundByEdges) {
  Form a = Form::Box(6, 1, 1, GetParam());
  Form b = Form::Box(1, 6, 1, GetParam());
  b.Scale(1, 1, 1.5f);
  EXPECT_TRUE(a.SolidHit(b));
  EXPECT_TRUE(b.SolidHit(a));
  Form far = Form::Box(1, 1, 1, GetParam());
  far.Translate(5, 5, 5);
  EXPECT_FALSE(a.SolidHit(far));
}

INSTANTIATE_TEST_SUITE_P(ObjectAndValue, SolidForms, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "TSolid" : "ConvexSolid"; });

TEST(TSolid, BuildingByHand) {
  Ref<TSolid> s = New<TSolid>();
  EXPECT_EQ(s->AddVertex(5, 5, 5), 0);
  EXPECT_EQ(s->aabb->MinExtent()->Value(), (Vec3f{5, 5, 5}));  // the origin is not included
  EXPECT_EQ(s->aabb->MaxExtent()->Value(), (Vec3f{5, 5, 5}));
  s->AddVertex(6, 5, 5);
  s->AddVertex(5, 6, 5);
  s->AddVertex(5, 5, 6);
  EXPECT_FALSE(s->AddFace({0, 1}));
  EXPECT_TRUE(s->face.empty());
  EXPECT_THROW(s->AddFace({0, 1, 9}), ScriptError);
  EXPECT_TRUE(s->face.empty());
  // Either winding gives the same outward plane.
  Ref<TFace> f = s->AddFace({0, 1, 2});
  Ref<TSolid> t = CreateSolidPyramid(1, 1, 1);
  Ref<TSolid> u = New<TSolid>();
  for (auto& v : s->vertex) u->AddVertex(v->x, v->y, v->z);
  Ref<TFace> g = u->AddFace({2, 1, 0});
  EXPECT_EQ(f->Value(), g->Value());
  EXPECT_EQ(f->nz, -1);
  EXPECT_EQ(s->solidedge.size(), 3u);
  EXPECT_EQ(s->solidedge[0]->face0, f);
  EXPECT_FALSE(s->solidedge[0]->face1);
  s->AddFace({0, 1, 3});
  // The shared edge 0–1 is stored once; the new face's other edges have face1 = face 0
  // only when face 0 holds both ends.
  EXPECT_EQ(s->solidedge.size(), 5u);
  EXPECT_EQ(s->solidedge[3]->face1, nullptr);
}

TEST(TSolid, SetVertexUpdatesOnlyTheFacesHoldingIt) {
  Ref<TSolid> s = CreateSolidBox(2, 2, 2);
  std::vector<Planef> before;
  for (auto& f : s->face) before.push_back(f->Value());
  s->SetVertex(2, 1.5f, -1.5f, 1.5f, 1);  // pulls the +x/+z bottom corner out and down
  EXPECT_EQ(s->aabb->x1, 1.5f);
  EXPECT_EQ(s->aabb->y0, -1.5f);
  for (size_t i = 0; i < s->face.size(); ++i) {
    bool holds = s->face[i]->ContainsVertex(2);
    if (!holds) {
      EXPECT_EQ(s->face[i]->Value(), before[i]) << i;
    }
  }
  EXPECT_NE(s->face[0]->Value(), before[0]);  // face 0 (0, 1, 2, 3) holds vertex 2
  Ref<TSolid> lazy = CreateSolidBox(2, 2, 2);
  lazy->SetVertex(2, 1.5f, -1.5f, 1.5f, 0);
  EXPECT_EQ(lazy->face[0]->Value(), before[0]);
  EXPECT_EQ(lazy->aabb->x1, 1.5f);
  EXPECT_THROW(lazy->SetVertex(8, 0, 0, 0, 1), ScriptError);
}

TEST(TSolid, CheckReportsABadSolid) {
  Ref<TSolid> s = CreateSolidBox(2, 2, 2);
  s->face[0]->Invert();  // now points inwards
  try {
    s->Check();
    FAIL() << "no error";
  } catch (const ScriptError& e) {
    EXPECT_STREQ(e.what(), "Bad solid");
  }
  EXPECT_EQ(s->face[0]->indices, (std::vector<int>{3, 2, 1, 0}));  // Invert reverses the boundary
}

TEST(TSolid, DegenerateInputStaysDefined) {
  Ref<TSolid> empty = New<TSolid>();
  EXPECT_EQ(empty->Update(), 0);
  EXPECT_EQ(empty->aabb->x1, 0);
  EXPECT_EQ(empty->IntersectsPoint(Vec3(1).get(), 0), 1);  // no faces: everywhere
  EXPECT_EQ(empty->IntersectsAABB(New<TAABB>(Box(-1, -1, -1, 1, 1, 1)).get()), 1);
  // Collinear first vertices give a zero normal and no crash.
  Ref<TSolid> line = New<TSolid>();
  line->AddVertex(0, 0, 0), line->AddVertex(1, 0, 0), line->AddVertex(2, 0, 0);
  Ref<TFace> f = line->AddFace({0, 1, 2});
  EXPECT_EQ(f->Value().Normal(), Vec3f{});
  // A vertex emptied by a script raises instead of crashing.
  Ref<TSolid> holed = CreateSolidBox(1, 1, 1);
  holed->vertex[3] = nullptr;
  EXPECT_THROW(holed->UpdateAABB(), ScriptError);
}

}  // namespace
}  // namespace gh
