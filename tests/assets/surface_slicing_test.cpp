// Which side of a plane a surface lies on, and cutting triangles by a plane.
#include "tests/assets/assets_fixtures.h"

namespace gh::test {
namespace {

using SurfaceSlicing = AssetsTest;

// The positions of a surface's triangles, corner by corner.
std::vector<Vec3f> Corners(TSurface* s) {
  std::vector<Vec3f> out;
  for (int t = 0; t < s->CountTriangles(); ++t)
    for (int c = 0; c < 3; ++c) out.push_back(s->Position(s->TriangleVertex(t, c)));
  return out;
}

TEST_F(SurfaceSlicing, SideOfAPlane) {
  const Planef up{0, 1, 0, 0};  // y = 0, front is +y
  struct Case {
    const char* name;
    std::vector<float> positions;
    int side;
  };
  const Case cases[] = {
      {"all in front", {0, 1, 0, 1, 2, 0, 0, 3, 1}, 1},
      {"all behind", {0, -1, 0, 1, -2, 0}, -1},
      {"one exactly on the plane", {0, 1, 0, 1, 0, 0, 0, 3, 1}, 0},
      {"both sides", {0, 1, 0, 0, -1, 0}, 0},
      {"no vertices", {}, 0},
  };
  for (const Case& c : cases) {
    Ref<TSurface> s = MakeSurface(c.positions, {});
    EXPECT_EQ(s->IntersectsPlane(up), c.side) << c.name;
  }
}

TEST_F(SurfaceSlicing, TrianglesOnOneSideOrWithinTheToleranceGoWhole) {
  const Planef up{0, 1, 0, 0};
  struct Case {
    const char* name;
    Vec3f p0, p1, p2;
    int mode;
    int crossed, front, back;  // result, and triangles sent to each side
  };
  const Case cases[] = {
      {"in front", V(0, 1, 0), V(1, 1, 0), V(0, 2, 1), 0, 0, 1, 0},
      {"behind", V(0, -1, 0), V(1, -1, 0), V(0, -2, 1), 0, 0, 0, 1},
      {"lying in the plane goes behind", V(0, 0, 0), V(1, 0, 0), V(0, 0, 1), 0, 0, 0, 1},
      {"two corners within 0.001 follow the third", V(0, 0.0009f, 0), V(1, -0.0009f, 0), V(0, 1, 1), 0, 0, 1, 0},
      {"one corner within 0.001 follows the other two", V(0, -1, 0), V(1, -0.0005f, 0), V(0, -1, 1), 0, 0, 0, 1},
      {"crossing, mode 1", V(0, -1, 0), V(1, 1, 0), V(0, 1, 1), 1, 1, 1, 0},
      {"crossing, mode -1", V(0, -1, 0), V(1, 1, 0), V(0, 1, 1), -1, 1, 0, 1},
      {"crossing, split", V(0, -1, 0), V(1, 1, 0), V(0, 1, 1), 0, 1, 2, 1},
      {"a corner exactly on the plane between the sides", V(0, 0, 0), V(1, 1, 0), V(0, -1, 1), 0, 1, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ref<TSurface> front = New<TSurface>(), back = New<TSurface>();
    EXPECT_EQ(TSurface::SliceTriangle(front.get(), back.get(), c.p0, c.p1, c.p2, up, c.mode), c.crossed);
    EXPECT_EQ(front->CountTriangles(), c.front);
    EXPECT_EQ(back->CountTriangles(), c.back);
    // Pieces carry positions only and share no vertices.
    EXPECT_EQ(front->CountVertices() + back->CountVertices(), c.front + c.back == 3 ? 7 : 3 * (c.front + c.back));
    EXPECT_FALSE(front->normalarray || back->normalarray || front->texcoordarray[0]);
  }
}

TEST_F(SurfaceSlicing, SplitsFollowTheirTables) {
  const Planef up{0, 1, 0, 0};
  const Vec3f a = V(0, 1, 0), b = V(2, 1, 0), c = V(0, -1, 2);  // c alone behind
  Ref<TSurface> front = New<TSurface>(), back = New<TSurface>();
  EXPECT_EQ(TSurface::SliceTriangle(front.get(), back.get(), a, b, c, up, 0), 1);
  const Vec3f x02 = V(0, 0, 1), x12 = V(1, 0, 1);
  // The pair: vertices p0, p1, X02, X12; triangles (X02, p0, p1) and (X02, p1, X12).
  const std::vector<Vec3f> pair = {x02, a, b, x02, b, x12};
  EXPECT_EQ(Corners(front.get()), pair);
  EXPECT_EQ(Corners(back.get()), (std::vector<Vec3f>{c, x02, x12}));

  // p0 alone in front: the pair (p1, p2) goes behind; lone triangle (p0, X10, X02).
  Ref<TSurface> f2 = New<TSurface>(), b2 = New<TSurface>();
  TSurface::SliceTriangle(f2.get(), b2.get(), V(0, 1, 0), V(2, -1, 0), V(0, -1, 2), up, 0);
  EXPECT_EQ(Corners(f2.get()), (std::vector<Vec3f>{V(0, 1, 0), V(1, 0, 0), V(0, 0, 1)}));
  EXPECT_EQ(b2->CountTriangles(), 2);
  // p1 alone: lone triangle (p1, X12, X01).
  Ref<TSurface> f3 = New<TSurface>();
  TSurface::SliceTriangle(f3.get(), nullptr, V(0, -1, 0), V(2, 1, 0), V(0, -1, 2), up, 0);
  EXPECT_EQ(Corners(f3.get()), (std::vector<Vec3f>{V(2, 1, 0), V(1, 0, 1), V(1, 0, 0)}));
}

TEST_F(SurfaceSlicing, SliceCutsEveryTriangleAndReportsACrossing) {
  Ref<TSurface> s = MakeSquare();                          // y = 0
  Ref<TPlane> vertical = New<TPlane>(Planef{1, 0, 0, 0});  // x = 0 cuts both triangles
  Ref<TSurface> front = New<TSurface>(), back = New<TSurface>();
  EXPECT_EQ(s->Slice(vertical.get(), front.get(), back.get(), 0), 1);
  EXPECT_EQ(front->CountTriangles() + back->CountTriangles(), 6);
  EXPECT_EQ(s->CountVertices(), 4) << "the surface cut stays as it was";
  for (const Vec3f& p : Corners(front.get())) EXPECT_GE(p.x, 0);
  for (const Vec3f& p : Corners(back.get())) EXPECT_LE(p.x, 0);

  Ref<TSurface> whole = New<TSurface>();
  EXPECT_EQ(s->Slice(vertical.get(), whole.get(), nullptr, 1), 1);
  EXPECT_EQ(whole->CountTriangles(), 2);
  Ref<TPlane> below = New<TPlane>(Planef{0, 1, 0, 5});
  Ref<TSurface> none = New<TSurface>();
  EXPECT_EQ(s->Slice(below.get(), none.get(), nullptr, 0), 0);
  EXPECT_EQ(none->CountTriangles(), 2);
}

}  // namespace
}  // namespace gh::test
