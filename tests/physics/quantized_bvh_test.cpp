// The physics layer's BVH build must give Bullet's own tree, node for node: the same
// quantization, nodes (boxes, triangle numbers, escape indices) and subtree headers, so
// every query walks the same tree in the same order.
#include "physics/layer/quantized_bvh.h"

#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace gh::phys {
namespace {

struct Mesh {
  std::string name;
  std::vector<float> vertices;
  std::vector<int> indices;
};

Mesh Grid(int cells, float wave) {
  Mesh m{"grid " + std::to_string(cells), {}, {}};
  for (int z = 0; z <= cells; ++z)
    for (int x = 0; x <= cells; ++x)
      m.vertices.insert(m.vertices.end(), {float(x), wave * std::sin(x * 0.3f) * std::cos(z * 0.2f), float(z)});
  for (int z = 0; z < cells; ++z)
    for (int x = 0; x < cells; ++x) {
      const int a = z * (cells + 1) + x, b = a + 1, c = a + cells + 1, d = c + 1;
      m.indices.insert(m.indices.end(), {a, c, d, a, d, b});
    }
  return m;
}

// Random triangles over a box, some of them sharing vertices, some repeated exactly.
Mesh Soup(int triangles, unsigned seed, float scale) {
  Mesh m{"soup " + std::to_string(triangles) + " at " + std::to_string(scale), {}, {}};
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> at(-scale, scale);
  for (int v = 0; v < triangles + 2; ++v) m.vertices.insert(m.vertices.end(), {at(random), at(random), at(random)});
  std::uniform_int_distribution<int> pick(0, triangles + 1);
  for (int t = 0; t < triangles; ++t) {
    if (t % 7 == 3) {
      m.indices.insert(m.indices.end(), m.indices.end() - 3, m.indices.end());
      continue;
    }
    m.indices.insert(m.indices.end(), {pick(random), pick(random), pick(random)});
  }
  return m;
}

void ExpectSameTree(const Mesh& m) {
  SCOPED_TRACE(m.name);
  const int triangles = int(m.indices.size() / 3);
  btTriangleIndexVertexArray array(triangles, const_cast<int*>(m.indices.data()), 12, int(m.vertices.size() / 3),
                                   const_cast<float*>(m.vertices.data()), 12);
  btBvhTriangleMeshShape bullet(&array, true, true);

  btVector3 lo, hi;
  ASSERT_TRUE(QuantizedBvh::TriangleBox(m.vertices.data(), m.indices.data(), triangles, lo, hi));
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(lo[c], bullet.getLocalAabbMin()[c]);
    EXPECT_EQ(hi[c], bullet.getLocalAabbMax()[c]);
  }
  QuantizedBvh ours;
  ours.Build(m.vertices.data(), m.indices.data(), triangles, lo, hi);
  btOptimizedBvh& theirs = *bullet.getOptimizedBvh();

  // The same quantization: every point quantizes alike.
  for (const float f : {-1e3f, -1.5f, 0.0f, 0.25f, 7.0f, 1e3f}) {
    const btVector3 p = (btVector3(f, f, f)).lerp(lo, 0.5f);
    unsigned short a[3], b[3];
    ours.quantizeWithClamp(a, p, 0);
    theirs.quantizeWithClamp(b, p, 0);
    EXPECT_EQ(std::memcmp(a, b, sizeof a), 0);
  }
  const QuantizedNodeArray& nodes = ours.getQuantizedNodeArray();
  const QuantizedNodeArray& expected = theirs.getQuantizedNodeArray();
  ASSERT_EQ(nodes.size(), expected.size());
  for (int i = 0; i < 2 * triangles - 1; ++i) {
    ASSERT_EQ(std::memcmp(&nodes[i], &expected[i], sizeof(btQuantizedBvhNode)), 0) << "node " << i;
  }
  const BvhSubtreeInfoArray& headers = ours.getSubtreeInfoArray();
  const BvhSubtreeInfoArray& expectedHeaders = theirs.getSubtreeInfoArray();
  ASSERT_EQ(headers.size(), expectedHeaders.size());
  for (int i = 0; i < headers.size(); ++i) {
    // (Their padding is left as it comes.)
    const btBvhSubtreeInfo &a = headers[i], &b = expectedHeaders[i];
    EXPECT_EQ(std::memcmp(a.m_quantizedAabbMin, b.m_quantizedAabbMin, sizeof a.m_quantizedAabbMin), 0) << i;
    EXPECT_EQ(std::memcmp(a.m_quantizedAabbMax, b.m_quantizedAabbMax, sizeof a.m_quantizedAabbMax), 0) << i;
    EXPECT_EQ(a.m_rootNodeIndex, b.m_rootNodeIndex) << i;
    EXPECT_EQ(a.m_subtreeSize, b.m_subtreeSize) << i;
  }
}

TEST(QuantizedBvhTest, BuildsBulletsTree) {
  ExpectSameTree(Grid(1, 1));     // two triangles
  ExpectSameTree(Grid(40, 0));    // flat: the boxes get Bullet's least thickness
  ExpectSameTree(Grid(90, 3));    // subtree headers
  ExpectSameTree(Grid(255, 4));   // a model's surface
  for (int n : {1, 2, 3, 5, 17, 64, 65, 1000}) ExpectSameTree(Soup(n, unsigned(n), 10));
  ExpectSameTree(Soup(20000, 7, 0.001f));  // tiny
  ExpectSameTree(Soup(20000, 8, 1e6f));    // wide
  // Every centre alike: the splits fall back to the middle.
  Mesh same{"one triangle repeated", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {}};
  for (int t = 0; t < 300; ++t) same.indices.insert(same.indices.end(), {0, 1, 2});
  ExpectSameTree(same);
}

TEST(QuantizedBvhTest, LeavesFarMeshesToBullet) {
  const float vertices[] = {0, 0, 0, 2e18f, 0, 0, 0, 1, 0};
  const int indices[] = {0, 1, 2};
  btVector3 lo, hi;
  EXPECT_FALSE(QuantizedBvh::TriangleBox(vertices, indices, 1, lo, hi));
}

}  // namespace
}  // namespace gh::phys
