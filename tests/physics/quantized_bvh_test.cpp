// The physics layer builds its own quantized BVH for Bullet's queries. Its tree may be
// shaped otherwise than Bullet's, but it must be a sound tree of the same leaves: every
// triangle in exactly one leaf with Bullet's leaf box, every node holding its children,
// escape indices and subtree headers as Bullet's walks read them, and every query
// meeting the same triangles as in Bullet's own tree over the same mesh.
#include "physics/layer/quantized_bvh.h"

#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "physics/layer/kept_scratch.h"
#include "physics/layer/morton_order.h"
#include "tools/grid_mesh.h"

namespace gh::phys {
namespace {

struct Mesh {
  std::string name;
  std::vector<float> vertices;
  std::vector<int> indices;
};

Mesh Grid(int cells, float wave) {
  tools::GridMesh g = tools::MakeGridMesh(cells, wave);
  return {"grid " + std::to_string(cells) + " wave " + std::to_string(wave), std::move(g.positions),
          std::move(g.indices)};
}

// Leaves only the vertices some triangle uses, as the tree collision keeps them.
void DropUnusedVertices(Mesh& m) {
  std::vector<int> number(m.vertices.size() / 3, -1);
  std::vector<float> kept;
  for (int& i : m.indices) {
    if (number[size_t(i)] < 0) {
      number[size_t(i)] = int(kept.size() / 3);
      kept.insert(kept.end(), m.vertices.begin() + i * 3, m.vertices.begin() + i * 3 + 3);
    }
    i = number[size_t(i)];
  }
  m.vertices = std::move(kept);
}

// Random triangles over a box, some of them sharing vertices, some repeated exactly,
// some degenerate (two corners alike, or all three).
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
    const int a = pick(random);
    if (t % 11 == 5)
      m.indices.insert(m.indices.end(), {a, a, pick(random)});
    else if (t % 13 == 6)
      m.indices.insert(m.indices.end(), {a, a, a});
    else
      m.indices.insert(m.indices.end(), {a, pick(random), pick(random)});
  }
  DropUnusedVertices(m);
  return m;
}

class Collect : public btNodeOverlapCallback {
public:
  void processNode(int part, int triangle) override { found.push_back(part * 10000000 + triangle); }
  std::vector<int> Sorted() {
    std::sort(found.begin(), found.end());
    return found;
  }
  std::vector<int> found;
};

// The leaves (as triangle numbers) of the subtree at node i; checks its shape on the way
// and gives its node count.
int CheckSubtree(const QuantizedNodeArray& nodes, int i, int end, std::vector<int>& leafNode) {
  const btQuantizedBvhNode& node = nodes[i];
  if (node.isLeafNode()) {
    const int t = node.getTriangleIndex();
    EXPECT_EQ(node.getPartId(), 0);
    EXPECT_TRUE(t >= 0 && t < int(leafNode.size())) << "node " << i;
    if (t >= 0 && t < int(leafNode.size())) {
      EXPECT_EQ(leafNode[size_t(t)], -1) << "triangle " << t << " in two leaves";
      leafNode[size_t(t)] = i;
    }
    return 1;
  }
  const int size = node.getEscapeIndex();
  EXPECT_GE(size, 3) << "node " << i;
  EXPECT_LE(i + size, end) << "node " << i;
  if (size < 3 || i + size > end) return size;
  const int left = i + 1, leftSize = CheckSubtree(nodes, left, i + size, leafNode);
  const int right = left + leftSize;
  EXPECT_LT(right, i + size) << "node " << i;
  if (right >= i + size) return size;
  const int rightSize = CheckSubtree(nodes, right, i + size, leafNode);
  EXPECT_EQ(1 + leftSize + rightSize, size) << "node " << i;
  for (const int child : {left, right})
    for (int c = 0; c < 3; ++c) {
      EXPECT_LE(node.m_quantizedAabbMin[c], nodes[child].m_quantizedAabbMin[c]) << "node " << i;
      EXPECT_GE(node.m_quantizedAabbMax[c], nodes[child].m_quantizedAabbMax[c]) << "node " << i;
    }
  return size;
}

void ExpectSoundTree(const Mesh& m) {
  SCOPED_TRACE(m.name);
  const int triangles = int(m.indices.size() / 3);
  btTriangleIndexVertexArray array(triangles, const_cast<int*>(m.indices.data()), 12, int(m.vertices.size() / 3),
                                   const_cast<float*>(m.vertices.data()), 12);
  btBvhTriangleMeshShape bullet(&array, true, true);
  btOptimizedBvh& theirs = *bullet.getOptimizedBvh();

  btVector3 lo, hi;
  ASSERT_TRUE(QuantizedBvh::MeshBox(m.vertices.data(), int(m.vertices.size() / 3), lo, hi));
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(lo[c], bullet.getLocalAabbMin()[c]);
    EXPECT_EQ(hi[c], bullet.getLocalAabbMax()[c]);
  }
  QuantizedBvh ours;
  ours.Build(m.vertices.data(), m.indices.data(), triangles, lo, hi);
  if (m.vertices.size() / 3 <= 65536) {
    // With 16-bit corners, the same tree.
    const std::vector<uint16_t> narrow(m.indices.begin(), m.indices.end());
    QuantizedBvh fromNarrow;
    fromNarrow.Build(m.vertices.data(), narrow.data(), triangles, lo, hi);
    EXPECT_EQ(std::memcmp(&fromNarrow.getQuantizedNodeArray()[0], &ours.getQuantizedNodeArray()[0],
                          size_t(2 * triangles - 1) * sizeof(btQuantizedBvhNode)),
              0);
    EXPECT_EQ(fromNarrow.getSubtreeInfoArray().size(), ours.getSubtreeInfoArray().size());
  }

  // The shape: every triangle in one leaf, with the leaf box Bullet gives it.
  const QuantizedNodeArray& nodes = ours.getQuantizedNodeArray();
  ASSERT_GE(nodes.size(), 2 * triangles - 1);
  std::vector<int> leafNode(size_t(triangles), -1);
  ASSERT_EQ(CheckSubtree(nodes, 0, 2 * triangles - 1, leafNode), 2 * triangles - 1);
  const QuantizedNodeArray& expected = theirs.getQuantizedNodeArray();
  for (int i = 0; i < 2 * triangles - 1; ++i) {
    if (!expected[i].isLeafNode()) continue;
    const int t = expected[i].getTriangleIndex();
    ASSERT_GE(leafNode[size_t(t)], 0) << "triangle " << t << " in no leaf";
    const btQuantizedBvhNode& leaf = nodes[leafNode[size_t(t)]];
    EXPECT_EQ(std::memcmp(leaf.m_quantizedAabbMin, expected[i].m_quantizedAabbMin, 6), 0) << "triangle " << t;
    EXPECT_EQ(std::memcmp(leaf.m_quantizedAabbMax, expected[i].m_quantizedAabbMax, 6), 0) << "triangle " << t;
  }

  // Subtree headers: small subtrees whose parents are too large, holding every leaf once,
  // with their roots' boxes.
  const BvhSubtreeInfoArray& headers = ours.getSubtreeInfoArray();
  ASSERT_GT(headers.size(), 0);
  std::vector<int> covered(size_t(2 * triangles - 1), 0);
  for (int h = 0; h < headers.size(); ++h) {
    const btBvhSubtreeInfo& header = headers[h];
    ASSERT_TRUE(header.m_rootNodeIndex >= 0 && header.m_rootNodeIndex < 2 * triangles - 1) << "header " << h;
    const btQuantizedBvhNode& root = nodes[header.m_rootNodeIndex];
    EXPECT_EQ(header.m_subtreeSize, root.isLeafNode() ? 1 : root.getEscapeIndex()) << "header " << h;
    EXPECT_TRUE(header.m_subtreeSize * int(sizeof(btQuantizedBvhNode)) <= MAX_SUBTREE_SIZE_IN_BYTES ||
                header.m_rootNodeIndex == 0)
        << "header " << h;
    EXPECT_EQ(std::memcmp(header.m_quantizedAabbMin, root.m_quantizedAabbMin, 6), 0) << "header " << h;
    EXPECT_EQ(std::memcmp(header.m_quantizedAabbMax, root.m_quantizedAabbMax, 6), 0) << "header " << h;
    for (int i = header.m_rootNodeIndex; i < header.m_rootNodeIndex + header.m_subtreeSize && i < 2 * triangles - 1;
         ++i)
      ++covered[size_t(i)];
  }
  for (int t = 0; t < triangles; ++t) EXPECT_EQ(covered[size_t(leafNode[size_t(t)])], 1) << "triangle " << t;

  // Queries meet the same triangles in every walk Bullet has.
  std::mt19937 random{unsigned(triangles)};
  const btVector3 size = hi - lo + btVector3(1e-3f, 1e-3f, 1e-3f);
  std::uniform_real_distribution<float> unit(-0.1f, 1.1f), part(0.0f, 0.3f);
  auto point = [&] { return lo + size * btVector3(unit(random), unit(random), unit(random)); };
  for (const btQuantizedBvh::btTraversalMode mode :
       {btQuantizedBvh::TRAVERSAL_STACKLESS, btQuantizedBvh::TRAVERSAL_STACKLESS_CACHE_FRIENDLY,
        btQuantizedBvh::TRAVERSAL_RECURSIVE}) {
    ours.setTraversalMode(mode);
    theirs.setTraversalMode(mode);
    for (int q = 0; q < 60; ++q) {
      const btVector3 a = point(), extent = size * btVector3(part(random), part(random), part(random)) * (q % 3);
      Collect inOurs, inTheirs;
      ours.reportAabbOverlappingNodex(&inOurs, a, a + extent);
      theirs.reportAabbOverlappingNodex(&inTheirs, a, a + extent);
      ASSERT_EQ(inOurs.Sorted(), inTheirs.Sorted()) << "box query " << q << " in walk " << mode;
    }
  }
  for (int q = 0; q < 60; ++q) {
    const btVector3 a = point(), b = point();
    Collect inOurs, inTheirs;
    ours.reportRayOverlappingNodex(&inOurs, a, b);
    theirs.reportRayOverlappingNodex(&inTheirs, a, b);
    ASSERT_EQ(inOurs.Sorted(), inTheirs.Sorted()) << "ray " << q;
    const btVector3 half = size * 0.02f;
    Collect castOurs, castTheirs;
    ours.reportBoxCastOverlappingNodex(&castOurs, a, b, -half, half);
    theirs.reportBoxCastOverlappingNodex(&castTheirs, a, b, -half, half);
    ASSERT_EQ(castOurs.Sorted(), castTheirs.Sorted()) << "box cast " << q;
  }
}

TEST(QuantizedBvhTest, BuildsASoundTreeOfBulletsLeaves) {
  ExpectSoundTree(Grid(1, 1));    // two triangles
  ExpectSoundTree(Grid(40, 0));   // flat: the boxes get Bullet's least thickness
  ExpectSoundTree(Grid(90, 3));   // subtree headers
  ExpectSoundTree(Grid(255, 4));  // a model's surface
  for (int n : {1, 2, 3, 5, 17, 64, 65, 1000}) ExpectSoundTree(Soup(n, unsigned(n), 10));
  ExpectSoundTree(Soup(20000, 7, 0.001f));  // tiny
  ExpectSoundTree(Soup(20000, 8, 1e6f));    // wide
  // Every centre alike, so every Morton code: the leaves are halved by their order.
  Mesh same{"one triangle repeated", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {}};
  for (int t = 0; t < 300; ++t) same.indices.insert(same.indices.end(), {0, 1, 2});
  ExpectSoundTree(same);
  // One point: every triangle degenerate.
  Mesh point{"a point", {2, 3, 4}, {}};
  for (int t = 0; t < 40; ++t) point.indices.insert(point.indices.end(), {0, 0, 0});
  ExpectSoundTree(point);
  // A long thin strip along one axis.
  Mesh strip{"strip", {}, {}};
  for (int i = 0; i <= 5000; ++i) strip.vertices.insert(strip.vertices.end(), {float(i), 0, 0, float(i), 0, 0.01f});
  for (int i = 0; i < 5000; ++i)
    strip.indices.insert(strip.indices.end(), {2 * i, 2 * i + 1, 2 * i + 2, 2 * i + 1, 2 * i + 3, 2 * i + 2});
  ExpectSoundTree(strip);
}

// Two triangles that share an edge go into one node of two leaves before the tree is
// built over the rest; triangles that only touch at a corner stay apart. The mesh: a
// row of groups of three, the first touching the second at a corner and the second
// sharing an edge with the third.
TEST(QuantizedBvhTest, OnlyTrianglesSharingAnEdgePairUp) {
  Mesh row{"corner and edge neighbours", {}, {}};
  constexpr int kGroups = 30;
  for (int g = 0; g < kGroups; ++g) {
    const float x = 4.0f * float(g);
    const int v = int(row.vertices.size() / 3);
    for (const float p :
         {x, 0.f, 0.f, x + 1, 0.f, 0.f, x, 1.f, 0.f, x + 2, 0.f, 0.f, x + 1, 1.f, 0.f, x + 2, 1.f, 0.f})
      row.vertices.push_back(p);
    row.indices.insert(row.indices.end(), {v, v + 1, v + 2, v + 1, v + 3, v + 4, v + 3, v + 5, v + 4});
  }
  ExpectSoundTree(row);

  btVector3 lo, hi;
  ASSERT_TRUE(QuantizedBvh::MeshBox(row.vertices.data(), int(row.vertices.size() / 3), lo, hi));
  QuantizedBvh tree;
  tree.Build(row.vertices.data(), row.indices.data(), 3 * kGroups, lo, hi);
  const QuantizedNodeArray& nodes = tree.getQuantizedNodeArray();
  // Nodes of two leaves: an inner node whose escape index spans itself and two leaves.
  std::set<std::pair<int, int>> twoLeaves;
  for (int i = 0; i + 2 < 6 * kGroups - 1; ++i) {
    if (nodes[i].isLeafNode() || nodes[i].getEscapeIndex() != 3) continue;
    const int a = nodes[i + 1].getTriangleIndex(), b = nodes[i + 2].getTriangleIndex();
    twoLeaves.insert({std::min(a, b), std::max(a, b)});
  }
  for (int g = 0; g < kGroups; ++g) {
    EXPECT_TRUE(twoLeaves.count({3 * g + 1, 3 * g + 2})) << "group " << g << ": the edge neighbours apart";
    EXPECT_FALSE(twoLeaves.count({3 * g, 3 * g + 1})) << "group " << g << ": the corner neighbours paired";
  }
}

TEST(QuantizedBvhTest, LeavesFarMeshesToBullet) {
  const float vertices[] = {0, 0, 0, 2e18f, 0, 0, 0, 1, 0};
  btVector3 lo, hi;
  EXPECT_FALSE(QuantizedBvh::MeshBox(vertices, 3, lo, hi));
}

TEST(MortonOrderTest, SortsByCodeKeepingTheOrderOfEqualCodes) {
  std::mt19937 random(5);
  std::uniform_int_distribution<uint32_t> cell(0, kMortonCells - 1), few(0, 3);
  // A few keys (a cube's triangles) take another way than many: both sizes and the
  // boundary between them, small sets drawn from few codes so that codes repeat.
  for (uint32_t n : {2u, 12u, 32u, 33u, 5000u}) {
    std::vector<uint64_t> keys, scratch;
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t code = n <= 64 || i % 3 == 0 ? MortonCode(few(random), few(random), 0)
                                                  : MortonCode(cell(random), cell(random), cell(random));
      keys.push_back(uint64_t(code) << 32 | i);
    }
    std::vector<uint64_t> expected = keys;
    std::sort(expected.begin(), expected.end());
    SortByMortonCode(keys, scratch);
    EXPECT_EQ(keys, expected) << n << " keys";
  }
  // The code interleaves x, y, z from the highest bit down.
  EXPECT_EQ(MortonCode(1, 0, 0), 4u);
  EXPECT_EQ(MortonCode(0, 1, 0), 2u);
  EXPECT_EQ(MortonCode(0, 0, 1), 1u);
  EXPECT_EQ(MortonCode(kMortonCells - 1, kMortonCells - 1, kMortonCells - 1), (1u << 30) - 1);
  EXPECT_EQ(MortonCode(kMortonCells / 2, 0, 0), 1u << 29);
}

// Builds on several threads at once each work in their own memory; when they end, the
// largest set waits for the next build, and the others as far as they fit the budget.
TEST(KeptScratchTest, KeepsTheLargestSetsWithinTheBudget) {
  struct Set {
    ScratchVector<char> bytes;
    size_t Bytes() const { return bytes.capacity(); }
  };
  using Pool = KeptScratch<Set>;
  const size_t eighth = Pool::KeptBytes() / 8;
  {
    Pool::Lease a, b, c, d;
    EXPECT_NE(&*a, &*b);
    a->bytes.resize(eighth);
    b->bytes.resize(3 * eighth);
    c->bytes.resize(6 * eighth);
    d->bytes.resize(2 * eighth);
    EXPECT_EQ(Pool::IdleSets(), 0u);
  }
  // 6 and 2 eighths fill the budget; 3 and 1 would pass it.
  EXPECT_EQ(Pool::IdleSets(), 2u);
  EXPECT_EQ(Pool::IdleBytes(), 8 * eighth);
  {
    Pool::Lease next;
    EXPECT_EQ(next->Bytes(), 6 * eighth);  // the largest
    EXPECT_EQ(Pool::IdleBytes(), 2 * eighth);
    next->bytes.clear();
    next->bytes.resize(20 * eighth);  // a build larger than the budget
  }
  EXPECT_EQ(Pool::IdleSets(), 1u);
  EXPECT_EQ(Pool::IdleBytes(), 20 * eighth);
}

}  // namespace
}  // namespace gh::phys
