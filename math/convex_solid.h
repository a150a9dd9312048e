#pragma once
// Value convex solid: the same data and algorithms as the script-visible TSolid (see
// math/solid_algorithms.h) in plain vectors, for culling without allocation. Faces are
// planes with their vertex indices in boundary order, oriented outwards; edges are stored
// once each with the face that created them and another face holding both ends.
#include <vector>

#include "math/box.h"
#include "math/plane.h"
#include "math/vector.h"

namespace gh {

struct SolidFace {
  Planef plane;
  std::vector<int> indices;

  bool ContainsVertex(int v) const;
  // Negated plane and reversed boundary.
  void Invert();
};

struct SolidEdge {
  int a = 0, b = 0;
  int face0 = -1, face1 = -1;  // face indices; -1 for none
};

class ConvexSolid {
public:
  std::vector<Vec3f> vertex;
  std::vector<SolidFace> face;
  std::vector<SolidEdge> edge;
  AABBf aabb;

  // Appends a vertex (with the Vec3 construction rule for NaN components) and grows the
  // box; returns its index.
  int AddVertex(float x, float y, float z);
  // Adds an oriented face and its new edges; returns its index, or -1 for fewer than
  // three indices. Raises a runtime error for an index outside the vertices.
  int AddFace(std::vector<int> indices);
  int FindEdge(int a, int b) const;
  void Translate(float x, float y, float z);
  void Scale(float x, float y, float z);
  void Rotate(float pitch, float yaw, float roll);
  void Update();
  void UpdateFaces();
  void UpdateAABB();
  void UpdateFace(int f);
  // Moves one vertex; with updateFaces the faces holding it are recomputed.
  void SetVertex(int index, float x, float y, float z, bool updateFaces);

  bool IntersectsPoint(const Vec3f& p, float radius) const;
  bool ContainsAABB(const AABBf& box) const;
  bool IntersectsRay(const Vec3f& p0, const Vec3f& p1) const;
  bool IntersectsSolid(const ConvexSolid& other) const;
  bool IntersectsAABB(const AABBf& box) const;
  // Raises "Bad solid" when the box centre is outside a face.
  void Check() const;

  // The view the shared algorithms read.
  int VertexCount() const { return static_cast<int>(vertex.size()); }
  Vec3f Vertex(int i) const;
  int FaceCount() const { return static_cast<int>(face.size()); }
  const Planef& FacePlane(int i) const { return face[i].plane; }
  bool FaceHasVertex(int f, int v) const { return face[f].ContainsVertex(v); }
  int EdgeCount() const { return static_cast<int>(edge.size()); }
  void EdgeEnds(int i, int& a, int& b) const { a = edge[i].a, b = edge[i].b; }
  const AABBf& Bounds() const { return aabb; }
};

// A box of size w x h x d centred on the origin: 8 vertices, 6 faces, 12 edges.
ConvexSolid MakeSolidBox(float w, float h, float d);
// Apex (0, h/2, 0) over a w x d base at y = −h/2: 5 vertices, 5 faces, 8 edges.
ConvexSolid MakeSolidPyramid(float w, float h, float d);

}  // namespace gh
