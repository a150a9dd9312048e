// A tree collision keeps what was added to it, however it came (indexed triangles in one
// call or several, faces one by one, triangles left out): every triangle's corners and
// attribute, vertex numbers past 16 bits included. A finished tree holds its welded
// vertices, its corners and Bullet's nodes, and nothing of its build.
#include <algorithm>
#include <cstring>
#include <vector>

#include "physics_test_support.h"
#include "platform/memory_usage.h"
#include "tools/grid_mesh.h"

namespace gh::test {
namespace {

// Triangles as the test adds them and as the tree gives them back: three corners' x, y,
// z each, and the attribute.
struct Triangle {
  float corners[9];
  int attribute;
  bool operator==(const Triangle& o) const {
    return std::memcmp(corners, o.corners, sizeof corners) == 0 && attribute == o.attribute;
  }
};

class TreeCollisionTest : public PhysicsTest {
protected:
  void TearDown() override {
    for (TNewtonCollision* c : made_) NewtonReleaseCollision(world, c);
    PhysicsTest::TearDown();
  }
  TNewtonCollision* NewTree() {
    made_.push_back(NewtonCreateTreeCollision(world, 0));
    NewtonTreeCollisionBeginBuild(made_.back());
    return made_.back();
  }
  // Every triangle the tree holds, in its order.
  static std::vector<Triangle> Held(const TNewtonCollision* tree) {
    NewtonCollisionInfo info{};
    NewtonCollisionGetInfo(tree, &info);
    const int count = info.count[1];
    std::vector<int> corners(size_t(count) * 3 + 3), attributes(size_t(count) + 1);
    const float* vertices = nullptr;
    int vertexCount = 0, stride = 0;
    const float lo[3] = {-1e6f, -1e6f, -1e6f}, hi[3] = {1e6f, 1e6f, 1e6f};
    const int found = NewtonTreeCollisionGetVertexListIndexListInAABB(tree, lo, hi, &vertices, &vertexCount, &stride,
                                                                      corners.data(), count, attributes.data());
    std::vector<Triangle> out(size_t(std::max(found, 0)));
    for (size_t t = 0; t < out.size(); ++t) {
      for (int k = 0; k < 3; ++k) {
        const int v = corners[t * 3 + size_t(k)];
        EXPECT_TRUE(v >= 0 && v < vertexCount);
        if (v >= 0 && v < vertexCount) std::memcpy(out[t].corners + 3 * k, vertices + size_t(v) * 3, 12);
      }
      out[t].attribute = attributes[t];
    }
    EXPECT_EQ(found, count);
    return out;
  }

private:
  std::vector<TNewtonCollision*> made_;
};

// A grid's triangles first to last (attributes first, first + 1, ...), and the same
// triangles as the tree should hold them.
struct Grid {
  tools::GridMesh mesh;
  std::vector<uint32_t> indices;
  explicit Grid(int cells)
      : mesh(tools::MakeGridMesh(cells, 0.5f)), indices(mesh.indices.begin(), mesh.indices.end()) {}
  int Triangles() const { return int(indices.size() / 3); }
  int Vertices() const { return int(mesh.positions.size() / 3); }
  Triangle At(int t, int attribute) const {
    Triangle out{};
    for (int k = 0; k < 3; ++k) std::memcpy(out.corners + 3 * k, &mesh.positions[indices[size_t(t) * 3 + k] * 3], 12);
    out.attribute = attribute;
    return out;
  }
  // Triangles first .. first + count - 1 in one indexed call, their attributes from
  // `attribute` on.
  void AddIndexed(const TNewtonCollision* tree, int first, int count, int attribute) const {
    NewtonTreeCollisionAddTriangles(tree, mesh.positions.data(), Vertices(), 12, indices.data() + size_t(first) * 3,
                                    4, count, attribute);
  }
};

// Each case adds the same grid's triangles in its own way; the tree must hold exactly
// the triangles and attributes expected, in order.
TEST_F(TreeCollisionTest, KeepsEveryTrianglesAttributeHoweverAdded) {
  const Grid grid(3);  // 18 triangles
  const int n = grid.Triangles();
  struct Case {
    const char* name;
    void (*add)(const Grid&, const TNewtonCollision*);
    std::vector<std::pair<int, int>> expected;  // triangle, attribute
  };
  auto sequence = [n](int attribute, int from = 0, int to = -1) {
    std::vector<std::pair<int, int>> out;
    for (int t = from; t < (to < 0 ? n : to); ++t) out.emplace_back(t, attribute + t - from);
    return out;
  };
  auto join = [](std::vector<std::pair<int, int>> a, const std::vector<std::pair<int, int>>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const std::vector<Case> cases = {
      {"one call", [](const Grid& g, const TNewtonCollision* t) { g.AddIndexed(t, 0, g.Triangles(), 0); },
       sequence(0)},
      {"two calls that count on",
       [](const Grid& g, const TNewtonCollision* t) {
         g.AddIndexed(t, 0, 7, 40);
         g.AddIndexed(t, 7, g.Triangles() - 7, 47);
       },
       sequence(40)},
      {"two calls with a gap",
       [](const Grid& g, const TNewtonCollision* t) {
         g.AddIndexed(t, 0, 7, 0);
         g.AddIndexed(t, 7, g.Triangles() - 7, 100);
       },
       join(sequence(0, 0, 7), sequence(100, 7))},
      {"a face, then a call that counts on",
       [](const Grid& g, const TNewtonCollision* t) {
         const Triangle first = g.At(0, 5);
         NewtonTreeCollisionAddFace(t, 3, first.corners, 12, 5);
         g.AddIndexed(t, 1, g.Triangles() - 1, 6);
       },
       sequence(5)},
      {"a call, then a face out of turn",
       [](const Grid& g, const TNewtonCollision* t) {
         g.AddIndexed(t, 0, g.Triangles() - 1, 0);
         const Triangle last = g.At(g.Triangles() - 1, 3);
         NewtonTreeCollisionAddFace(t, 3, last.corners, 12, 3);
       },
       join(sequence(0, 0, n - 1), {{n - 1, 3}})},
      {"a call with a triangle left out, then one that would count on",
       [](const Grid& g, const TNewtonCollision* t) {
         std::vector<uint32_t> broken(g.indices.begin(), g.indices.begin() + 9 * 3);
         broken[4 * 3 + 1] = 999;  // triangle 4 names no vertex
         NewtonTreeCollisionAddTriangles(t, g.mesh.positions.data(), g.Vertices(), 12, broken.data(), 4, 9, 0);
         g.AddIndexed(t, 9, g.Triangles() - 9, 9);
       },
       join(join(sequence(0, 0, 4), sequence(5, 5, 9)), sequence(9, 9))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TNewtonCollision* tree = NewTree();
    c.add(grid, tree);
    NewtonTreeCollisionEndBuild(tree, 0);
    std::vector<Triangle> expected;
    for (const auto& [t, attribute] : c.expected) expected.push_back(grid.At(t, attribute));
    EXPECT_EQ(Held(tree), expected);
    // A ray's hit names the attribute of the triangle it meets.
    const Triangle& last = expected.back();
    const float cx = (last.corners[0] + last.corners[3] + last.corners[6]) / 3,
                cz = (last.corners[2] + last.corners[5] + last.corners[8]) / 3;
    const float p0[3] = {cx, 10, cz}, p1[3] = {cx, -10, cz};
    float normal[3];
    int attribute = -1;
    EXPECT_LE(NewtonCollisionRayCast(tree, p0, p1, normal, &attribute), 1.0f);
    EXPECT_EQ(attribute, last.attribute);
  }
}

// Vertex numbers past 16 bits: a grid of 68,121 vertices added whole, in two calls of
// which the first fits 16 bits, and face by face.
TEST_F(TreeCollisionTest, KeepsVertexNumbersPastSixteenBits) {
  const Grid grid(260);
  ASSERT_GT(grid.Vertices(), 65536);
  const int n = grid.Triangles(), half = n / 4;  // the first quarter's vertices fit 16 bits
  std::vector<Triangle> expected;
  for (int t = 0; t < n; ++t) expected.push_back(grid.At(t, t));
  TNewtonCollision* whole = NewTree();
  grid.AddIndexed(whole, 0, n, 0);
  TNewtonCollision* twice = NewTree();
  grid.AddIndexed(twice, 0, half, 0);
  grid.AddIndexed(twice, half, n - half, half);
  TNewtonCollision* byFace = NewTree();
  for (int t = 0; t < n; ++t) NewtonTreeCollisionAddFace(byFace, 3, grid.At(t, t).corners, 12, t);
  for (TNewtonCollision* tree : {whole, twice, byFace}) {
    NewtonTreeCollisionEndBuild(tree, 0);
    EXPECT_TRUE(Held(tree) == expected);
  }
}

// What a finished tree of 65,025 vertices and 129,032 triangles holds on the heap: its
// vertices, 16-bit corners and Bullet's nodes (two per triangle), and within 256 KB its
// subtree headers and shape objects; not the table that welded its vertices (1 MB), nor
// an attribute per triangle when they count up (0.5 MB), nor 32-bit corners.
TEST_F(TreeCollisionTest, AFinishedTreeHoldsItsVerticesCornersAndNodesOnly) {
  const Grid grid(254);
  const Grid small(4);
  TNewtonCollision* first = NewTree();  // whatever a first build makes once
  small.AddIndexed(first, 0, small.Triangles(), 0);
  NewtonTreeCollisionEndBuild(first, 0);
  const int64_t before = AllocatedBytes();
  TNewtonCollision* tree = NewTree();
  grid.AddIndexed(tree, 0, grid.Triangles(), 0);
  NewtonTreeCollisionEndBuild(tree, 0);
  const int64_t held = AllocatedBytes() - before;
  const int64_t arrays = int64_t(grid.Vertices()) * 12 + int64_t(grid.Triangles()) * (3 * 2 + 2 * 16);
  EXPECT_GE(held, arrays);
  EXPECT_LE(held, arrays + 256 * 1024);
}

}  // namespace
}  // namespace gh::test
