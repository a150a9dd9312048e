#include "physics/layer/quantized_bvh.h"

#include <LinearMath/btScalar.h>

#include <algorithm>
#include <bit>
#include <new>

#include "physics/layer/kept_scratch.h"
#include "physics/layer/morton_order.h"
#include "physics/layer/quantized_nodes.h"

// Build writes btQuantizedBvh's protected node array, subtree headers and node count in
// the layout Bullet 3.24's walks and serialization read, with leaves quantized as its own
// build quantizes them. Another version may lay out, quantize or walk them otherwise,
// and its queries would then miss triangles or read past the nodes.
static_assert(BT_BULLET_VERSION == 324, "QuantizedBvh writes the nodes of Bullet 3.24's quantized BVH");

namespace gh::phys {

bool QuantizedBvh::MeshBox(const float* vertices, int vertexCount, btVector3& lo, btVector3& hi) {
  float min[3] = {vertices[0], vertices[1], vertices[2]}, max[3] = {vertices[0], vertices[1], vertices[2]};
  for (const float* v = vertices + 3; v < vertices + size_t(vertexCount) * 3; v += 3)
    for (int c = 0; c < 3; ++c) {
      min[c] = std::min(min[c], v[c]);
      max[c] = std::max(max[c], v[c]);
    }
  // Bullet finds the box as the corners farthest along each axis, among triangles
  // inside +-1e18, and adds a margin of 0 (which turns -0 into 0 at the top).
  for (int c = 0; c < 3; ++c)
    if (!(min[c] > -btScalar(BT_LARGE_FLOAT) && max[c] < btScalar(BT_LARGE_FLOAT))) return false;
  lo = btVector3(min[0], min[1], min[2]) - btVector3(0, 0, 0);
  hi = btVector3(max[0], max[1], max[2]) + btVector3(0, 0, 0);
  return true;
}

void QuantizedBvh::FreeNodes::operator()(btQuantizedBvhNode* nodes) const {
  ::operator delete(nodes, std::align_val_t(alignof(btQuantizedBvhNode)));
}

QuantizedBvh::~QuantizedBvh() {
  // Bullet's array is handed the nodes without owning them: it lets go of them first.
  m_quantizedContiguousNodes.clear();
}

namespace {

// Whether two triangles have an edge in common (two corners that are the same vertices).
template <class Index>
bool ShareEdge(const Index* a, const Index* b) {
  int shared = 0;
  for (int i = 0; i < 3; ++i) shared += (a[i] == b[0]) | (a[i] == b[1]) | (a[i] == b[2]);
  return shared >= 2;
}

constexpr uint32_t kPairBit = 1u << 31;

// The items in Morton order, and the sort's working room.
struct Scratch {
  ScratchVector<uint64_t> sorted, scratch;
  size_t Bytes() const { return (sorted.capacity() + scratch.capacity()) * sizeof(uint64_t); }
  // Room for a build of this many triangles; nothing of an earlier build is kept.
  void Reset(size_t triangles) {
    sorted.clear();
    scratch.clear();
    sorted.resize(triangles);
  }
};

// A tree of n leaves is built in an array of 2n nodes, its own 2n - 1 written from the
// first on, while the leaves wait in its second half, n + l holding the l-th leaf the
// build takes. The nodes never overwrite a leaf not yet taken. When the build takes the
// leaves of an item, l leaves before them, it has written the 2l - r nodes of the r
// subtrees left of the item's path and that path's r + k nodes, k of which have their
// right subtree still to come, each holding a leaf or more: k <= n - l - s, s the item's
// leaves (1 or 2). The item's 2s - 1 nodes end below 2l + k + 2s - 1 <= n + l + s - 1,
// so below n + l + s, where the first leaf still waiting is.

}  // namespace

void QuantizedBvh::Build(const float* vertices, const int* indices, int triangles, const btVector3& lo,
                         const btVector3& hi) {
  BuildOver(vertices, indices, triangles, lo, hi);
}

void QuantizedBvh::Build(const float* vertices, const uint16_t* indices, int triangles, const btVector3& lo,
                         const btVector3& hi) {
  BuildOver(vertices, indices, triangles, lo, hi);
}

template <class Index>
void QuantizedBvh::BuildOver(const float* vertices, const Index* indices, int triangles, const btVector3& lo,
                             const btVector3& hi) {
  setQuantizationValues(lo, hi);
  // Morton cells are cubes, the largest side of the box cut in kMortonCells: a flat mesh
  // is split across its breadth, not along its thickness.
  const btVector3 extent = hi - lo;
  const float largest = std::max({extent.x(), extent.y(), extent.z()});
  const float toCell = largest > 0 ? float(kMortonCells) / largest : 0.0f;
  KeptScratch<Scratch>::Lease kept;
  kept->Reset(size_t(triangles));
  uint64_t* const sorted = kept->sorted.data();
  // The items the tree is built over: single triangles, and pairs of consecutive
  // triangles with an edge in common (the halves of a quad, neighbours in a strip),
  // which become a node of two leaves. Meshes are mostly made of such pairs, which
  // halves the sort and the splits.
  const LeafQuantizer quantizer(m_bvhAabbMin, m_bvhQuantization, lo, toCell);
  size_t items = 0;
  for (int t = 0; t < triangles;) {
    const Index* corners = indices + size_t(t) * 3;
    LeafQuantizer::Bounds bounds = quantizer.Of(vertices, corners);
    const bool pair = t + 1 < triangles && ShareEdge(corners, corners + 3);
    if (pair) bounds.Merge(quantizer.Of(vertices, corners + 3));
    sorted[items++] = uint64_t(quantizer.Code(bounds)) << 32 | uint32_t(t) | (pair ? kPairBit : 0);
    t += pair ? 2 : 1;
  }
  kept->sorted.resize(items);
  SortByMortonCode(kept->sorted, kept->scratch);
  sorted_ = kept->sorted.data();

  // The nodes in memory of this tree's own, not filled before the build writes them
  // (Bullet's resize and its allocator would write every node twice more), the leaves
  // made into its second half in the order the build takes them (see above).
  nodes_.reset(static_cast<btQuantizedBvhNode*>(::operator new(size_t(2 * triangles) * sizeof(btQuantizedBvhNode),
                                                               std::align_val_t(alignof(btQuantizedBvhNode)))));
  btQuantizedBvhNode* const leaves = nodes_.get() + triangles;
  constexpr size_t kAhead = 8;  // the triangles a few items on are asked for now
  for (size_t k = 0, at = 0; k < items; ++k) {
    if (k + kAhead < items) __builtin_prefetch(indices + size_t(uint32_t(sorted_[k + kAhead]) & ~kPairBit) * 3);
    const uint32_t item = uint32_t(sorted_[k]), t = item & ~kPairBit;
    const Index* corners = indices + size_t(t) * 3;
    quantizer.Leaf(quantizer.Of(vertices, corners), int(t), leaves[at++]);
    if (item & kPairBit) quantizer.Leaf(quantizer.Of(vertices, corners + 3), int(t) + 1, leaves[at++]);
  }
  leaves_ = leaves;
  m_quantizedContiguousNodes.initializeFromBuffer(nodes_.get(), 2 * triangles, 2 * triangles);
  m_SubtreeHeaders.clear();
  m_curNodeIndex = 0;
  const NodeImage root = BuildSubtree(0, int(items) - 1);
  if (!m_SubtreeHeaders.size()) AddSubtreeHeader(0, root, m_curNodeIndex);
  m_subtreeHeaderCount = m_SubtreeHeaders.size();
  leaves_ = nullptr;
  sorted_ = nullptr;
}

// Nodes are written depth first, each before its children; its box, the least box in
// quantized steps that holds its leaves' boxes, is the merge of its children's, filled
// in when they are written. Gives the subtree's root.
NodeImage QuantizedBvh::BuildSubtree(int first, int last) {
  btQuantizedBvhNode* nodes = &m_quantizedContiguousNodes[0];
  const int index = m_curNodeIndex;
  if (first == last) {
    // Items are met in their order, and their leaves wait in that order.
    const uint32_t item = uint32_t(sorted_[first]);
    const btQuantizedBvhNode* leaf = leaves_;
    leaves_ += item & kPairBit ? 2 : 1;
    const NodeImage a = NodeImage::Of(leaf[0]);
    if (!(item & kPairBit)) {
      a.Store(nodes[index]);
      m_curNodeIndex += 1;
      return a;
    }
    const NodeImage b = NodeImage::Of(leaf[1]), pair = NodeImage::Join(a, b, 3);
    pair.Store(nodes[index]);
    a.Store(nodes[index + 1]);
    b.Store(nodes[index + 2]);
    m_curNodeIndex += 3;
    return pair;
  }
  const int split = Split(first, last);
  ++m_curNodeIndex;
  const int left = m_curNodeIndex;
  const NodeImage a = BuildSubtree(first, split);
  const int right = m_curNodeIndex;
  const NodeImage b = BuildSubtree(split + 1, last);
  const int size = m_curNodeIndex - index;
  const NodeImage node = NodeImage::Join(a, b, size);
  node.Store(nodes[index]);
  // As Bullet does: below a subtree too large for its cache-friendly walk, each child
  // small enough gets a header.
  if (size * int(sizeof(btQuantizedBvhNode)) > MAX_SUBTREE_SIZE_IN_BYTES) {
    AddSubtreeHeader(left, a, right - left);
    AddSubtreeHeader(right, b, m_curNodeIndex - right);
  }
  return node;
}

int QuantizedBvh::Split(int first, int last) const {
  const uint32_t firstCode = uint32_t(sorted_[first] >> 32), lastCode = uint32_t(sorted_[last] >> 32);
  // Items in one cell: halves of their order.
  if (firstCode == lastCode) return (first + last) >> 1;
  // The second half begins at the first item whose code has the highest bit in which the
  // first's and the last's differ: a search without branches, as its turns are random.
  const int bit = 31 - std::countl_zero(firstCode ^ lastCode);
  const uint64_t secondHalf = uint64_t(lastCode >> bit << bit) << 32;
  const uint64_t* begin = sorted_ + first + 1;
  size_t count = size_t(last - first);
  while (count > 1) {
    const size_t half = count >> 1;
    begin = begin[half - 1] < secondHalf ? begin + half : begin;
    count -= half;
  }
  return int(begin - sorted_) - 1;
}

void QuantizedBvh::AddSubtreeHeader(int index, const NodeImage& node, int size) {
  if (size * int(sizeof(btQuantizedBvhNode)) > MAX_SUBTREE_SIZE_IN_BYTES) return;
  // From the node as it was made: the array's copy went past the cache.
  btQuantizedBvhNode box;
  node.Copy(box);
  btBvhSubtreeInfo& subtree = m_SubtreeHeaders.expand();
  subtree.setAabbFromQuantizeNode(box);
  subtree.m_rootNodeIndex = index;
  subtree.m_subtreeSize = size;
}

}  // namespace gh::phys
