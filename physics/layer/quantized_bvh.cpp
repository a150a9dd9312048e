#include "physics/layer/quantized_bvh.h"

#include <algorithm>
#include <utility>

namespace gh::phys {

bool QuantizedBvh::TriangleBox(const float* vertices, const int* indices, int triangles, btVector3& lo, btVector3& hi) {
  float min[3] = {0, 0, 0}, max[3] = {0, 0, 0};
  for (int c = 0; c < 3; ++c) min[c] = max[c] = vertices[size_t(indices[0]) * 3 + size_t(c)];
  for (size_t k = 0; k < size_t(triangles) * 3; ++k) {
    const float* v = vertices + size_t(indices[k]) * 3;
    for (int c = 0; c < 3; ++c) {
      if (v[c] < min[c]) min[c] = v[c];
      if (v[c] > max[c]) max[c] = v[c];
    }
  }
  // Bullet finds the box as the corners farthest along each axis, among triangles
  // inside +-1e18, and adds a margin of 0 (which turns -0 into 0 at the top).
  for (int c = 0; c < 3; ++c)
    if (!(min[c] > -btScalar(BT_LARGE_FLOAT) && max[c] < btScalar(BT_LARGE_FLOAT))) return false;
  lo = btVector3(min[0], min[1], min[2]) - btVector3(0, 0, 0);
  hi = btVector3(max[0], max[1], max[2]) + btVector3(0, 0, 0);
  return true;
}

void QuantizedBvh::Build(const float* vertices, const int* indices, int triangles, const btVector3& lo,
                         const btVector3& hi) {
  setQuantizationValues(lo, hi);
  leaves_.resize(size_t(triangles));
  centers_.resize(size_t(triangles));
  // Each leaf as btOptimizedBvh's triangle callback makes it, then what the tree build
  // reads of it (getAabbMin/getAabbMax and mergeInternalNodeAabb).
  const btScalar minDimension = btScalar(0.002), halfMinDimension = btScalar(0.001);
  for (int t = 0; t < triangles; ++t) {
    btVector3 corners[3];
    for (int k = 0; k < 3; ++k) {
      const float* v = vertices + size_t(indices[size_t(t) * 3 + size_t(k)]) * 3;
      corners[k] = btVector3(v[0], v[1], v[2]);
    }
    btVector3 aabbMin(btScalar(BT_LARGE_FLOAT), btScalar(BT_LARGE_FLOAT), btScalar(BT_LARGE_FLOAT));
    btVector3 aabbMax(btScalar(-BT_LARGE_FLOAT), btScalar(-BT_LARGE_FLOAT), btScalar(-BT_LARGE_FLOAT));
    for (const btVector3& corner : corners) {
      aabbMin.setMin(corner);
      aabbMax.setMax(corner);
    }
    for (int c = 0; c < 3; ++c)
      if (aabbMax[c] - aabbMin[c] < minDimension) {
        aabbMax[c] = aabbMax[c] + halfMinDimension;
        aabbMin[c] = aabbMin[c] - halfMinDimension;
      }
    Leaf& leaf = leaves_[size_t(t)];
    leaf.triangle = t;
    quantize(leaf.quantizedMin, aabbMin, 0);
    quantize(leaf.quantizedMax, aabbMax, 1);
    const btVector3 boxMin = unQuantize(leaf.quantizedMin), boxMax = unQuantize(leaf.quantizedMax);
    const btVector3 center = btScalar(0.5) * (boxMax + boxMin);
    for (int c = 0; c < 3; ++c) centers_[size_t(t)].c[c] = center[c];
    quantize(leaf.mergeMin, boxMin, 0);
    quantize(leaf.mergeMax, boxMax, 1);
  }
  m_quantizedContiguousNodes.resize(2 * triangles);
  m_curNodeIndex = 0;
  BuildTree(0, triangles);
  if (!m_SubtreeHeaders.size()) {
    btBvhSubtreeInfo& subtree = m_SubtreeHeaders.expand();
    subtree.setAabbFromQuantizeNode(m_quantizedContiguousNodes[0]);
    subtree.m_rootNodeIndex = 0;
    subtree.m_subtreeSize =
        m_quantizedContiguousNodes[0].isLeafNode() ? 1 : m_quantizedContiguousNodes[0].getEscapeIndex();
  }
  m_subtreeHeaderCount = m_SubtreeHeaders.size();
  leaves_ = {};
  centers_ = {};
}

// btQuantizedBvh::buildTree with calcSplittingAxis and sortAndCalcSplittingIndex: the
// sums run in the same order with the same float operations, so the splits are the same.
// A node's box is its leaves' boxes merged into an empty one, which is the merge of its
// children's boxes (minima and maxima do not depend on the order).
QuantizedBvh::Box QuantizedBvh::BuildTree(int start, int end) {
  const int count = end - start, index = m_curNodeIndex;
  btQuantizedBvhNode& node = m_quantizedContiguousNodes[index];
  if (count == 1) {
    const Leaf& leaf = leaves_[size_t(start)];
    Box box;
    for (int c = 0; c < 3; ++c) {
      node.m_quantizedAabbMin[c] = leaf.quantizedMin[c];
      node.m_quantizedAabbMax[c] = leaf.quantizedMax[c];
      box.min[c] = leaf.mergeMin[c];
      box.max[c] = leaf.mergeMax[c];
    }
    node.m_escapeIndexOrTriangleIndex = leaf.triangle;
    ++m_curNodeIndex;
    return box;
  }
  // The mean centre and the variance about it; the axis of the largest variance.
  const Center* centers = centers_.data();
  float mean[3] = {0, 0, 0};
  for (int i = start; i < end; ++i)
    for (int c = 0; c < 3; ++c) mean[c] += centers[i].c[c];
  const float toMean = btScalar(1.) / btScalar(count);
  for (float& m : mean) m *= toMean;
  float variance[3] = {0, 0, 0};
  for (int i = start; i < end; ++i)
    for (int c = 0; c < 3; ++c) {
      float d = centers[i].c[c] - mean[c];
      d = d * d;
      variance[c] += d;
    }
  const float toVariance = btScalar(1.) / (btScalar(count) - 1);
  for (float& v : variance) v *= toVariance;
  const int axis = variance[0] < variance[1] ? (variance[1] < variance[2] ? 2 : 1) : (variance[0] < variance[2] ? 2 : 0);
  // Leaves whose centre lies above the mean along the axis come first, in Bullet's
  // order of swaps; a split too near either end falls back to the middle.
  const float splitValue = mean[axis];
  int split = start;
  for (int i = start; i < end; ++i)
    if (centers_[size_t(i)].c[axis] > splitValue) {
      std::swap(centers_[size_t(i)], centers_[size_t(split)]);
      std::swap(leaves_[size_t(i)], leaves_[size_t(split)]);
      ++split;
    }
  const int balanced = count / 3;
  if (split <= start + balanced || split >= end - 1 - balanced) split = start + (count >> 1);

  setInternalNodeAabbMin(index, m_bvhAabbMax);
  setInternalNodeAabbMax(index, m_bvhAabbMin);
  ++m_curNodeIndex;
  const int left = m_curNodeIndex;
  const Box leftBox = BuildTree(start, split);
  const int right = m_curNodeIndex;
  const Box rightBox = BuildTree(split, end);
  Box box;
  for (int c = 0; c < 3; ++c) {
    box.min[c] = std::min({node.m_quantizedAabbMin[c], leftBox.min[c], rightBox.min[c]});
    box.max[c] = std::max({node.m_quantizedAabbMax[c], leftBox.max[c], rightBox.max[c]});
    node.m_quantizedAabbMin[c] = box.min[c];
    node.m_quantizedAabbMax[c] = box.max[c];
  }
  const int escape = m_curNodeIndex - index;
  if (escape * int(sizeof(btQuantizedBvhNode)) > MAX_SUBTREE_SIZE_IN_BYTES) UpdateSubtreeHeaders(left, right);
  setInternalNodeEscapeIndex(index, escape);
  return box;
}

void QuantizedBvh::UpdateSubtreeHeaders(int left, int right) {
  for (const int child : {left, right}) {
    const btQuantizedBvhNode& node = m_quantizedContiguousNodes[child];
    const int size = node.isLeafNode() ? 1 : node.getEscapeIndex();
    if (size * int(sizeof(btQuantizedBvhNode)) > MAX_SUBTREE_SIZE_IN_BYTES) continue;
    btBvhSubtreeInfo& subtree = m_SubtreeHeaders.expand();
    subtree.setAabbFromQuantizeNode(node);
    subtree.m_rootNodeIndex = child;
    subtree.m_subtreeSize = size;
  }
  m_subtreeHeaderCount = m_SubtreeHeaders.size();
}

}  // namespace gh::phys
