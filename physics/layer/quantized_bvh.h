#pragma once
// Bullet's quantized BVH over an indexed triangle mesh, built exactly as btOptimizedBvh
// builds it for a btBvhTriangleMeshShape (the same quantization, leaf order, splits,
// nodes and subtree headers, bit for bit, so every query walks the same tree), but some
// ten times faster: Bullet turns each leaf's quantized box back into floats (three
// divisions) at every level of the tree in each of its four passes over the leaves,
// where this build works from a record made once per triangle.
#include <BulletCollision/CollisionShapes/btOptimizedBvh.h>

#include <vector>

namespace gh::phys {

class QuantizedBvh : public btOptimizedBvh {
public:
  // The box Bullet's triangle shape gives the corners of the triangles (its local box,
  // which bounds the quantization). False when a coordinate lies beyond what Bullet's
  // own search takes (1e18): such a mesh is left to Bullet's build.
  static bool TriangleBox(const float* vertices, const int* indices, int triangles, btVector3& lo, btVector3& hi);

  // vertices: x, y, z per vertex; indices: three per triangle, each naming a vertex;
  // lo and hi: TriangleBox of the same triangles. At least one triangle and fewer than
  // 2^21 (the quantized nodes' triangle numbers).
  void Build(const float* vertices, const int* indices, int triangles, const btVector3& lo, const btVector3& hi);

private:
  // A triangle's leaf: what its node holds, and its box quantized once more as Bullet's
  // node merge does. The centres of the leaves' boxes (as Bullet computes them from the
  // quantized boxes), which every level of the build reads, are kept apart, in the same
  // order.
  struct Leaf {
    unsigned short quantizedMin[3], quantizedMax[3];
    unsigned short mergeMin[3], mergeMax[3];
    int triangle;
  };
  struct Center {
    float c[3];
  };
  struct Box {
    unsigned short min[3], max[3];
  };

  // Builds the nodes of leaves start to end; gives the merge of their boxes.
  Box BuildTree(int start, int end);
  void UpdateSubtreeHeaders(int left, int right);

  std::vector<Leaf> leaves_;
  std::vector<Center> centers_;
};

}  // namespace gh::phys
