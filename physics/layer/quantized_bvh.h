#pragma once
// Bullet's quantized BVH over an indexed triangle mesh, in the node array Bullet's
// queries walk (nodes in depth-first order with escape indices, one triangle per leaf,
// subtree headers), built in linear time from the triangles' Morton order: Bullet's own
// build splits at the mean of the centres along the axis of their largest variance,
// reading every leaf three times per level. The leaves are the ones Bullet makes (the
// same quantization and leaf boxes), so every query meets the same triangles; only the
// order in which it meets them differs.
#include <BulletCollision/CollisionShapes/btOptimizedBvh.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace gh::phys {

class NodeImage;

class QuantizedBvh : public btOptimizedBvh {
public:
  QuantizedBvh() = default;
  QuantizedBvh(const QuantizedBvh&) = delete;
  QuantizedBvh& operator=(const QuantizedBvh&) = delete;
  ~QuantizedBvh() override;

  // The box Bullet's triangle shape gives a mesh (its local box, which bounds the
  // quantization) whose every vertex is a corner of a triangle. False when a coordinate
  // lies beyond what Bullet's own search takes (1e18): such a mesh is left to Bullet.
  static bool MeshBox(const float* vertices, int vertexCount, btVector3& lo, btVector3& hi);

  // vertices: x, y, z per vertex; indices: three per triangle, each naming a vertex;
  // lo and hi: MeshBox of the same mesh. At least one triangle and fewer than 2^21
  // (the quantized nodes' triangle numbers).
  void Build(const float* vertices, const int* indices, int triangles, const btVector3& lo, const btVector3& hi);
  void Build(const float* vertices, const uint16_t* indices, int triangles, const btVector3& lo, const btVector3& hi);

private:
  template <class Index>
  void BuildOver(const float* vertices, const Index* indices, int triangles, const btVector3& lo,
                 const btVector3& hi);
  // Writes the subtree of sorted items first to last (inclusive) at m_curNodeIndex on;
  // gives its root.
  NodeImage BuildSubtree(int first, int last);
  // The last item of the first half of sorted items first to last.
  int Split(int first, int last) const;
  // A header for the subtree of `size` nodes whose root, `node`, is at `index`, when it is
  // small enough for Bullet's walk of subtrees.
  void AddSubtreeHeader(int index, const NodeImage& node, int size);

  struct FreeNodes {
    void operator()(btQuantizedBvhNode* nodes) const;
  };
  std::unique_ptr<btQuantizedBvhNode, FreeNodes> nodes_;
  // While building: the next leaf to take (the leaves wait in the order they are taken),
  // and the items in Morton order (code << 32 | first triangle, with the top bit set for
  // a pair).
  const btQuantizedBvhNode* leaves_ = nullptr;
  const uint64_t* sorted_ = nullptr;
};

}  // namespace gh::phys
