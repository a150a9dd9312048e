#pragma once
// A static triangle soup built face by face (BeginBuild, AddFace, EndBuild). Faces with
// more than three vertices are fanned into triangles that keep the face's attribute;
// nothing is merged. A tree without faces is allowed and is hit by nothing.
// Triangles are two-sided: a ray's normal faces the ray's start.
#include <cstdint>
#include <memory>
#include <vector>

#include "physics/layer/collision.h"
#include "physics/layer/quantized_bvh.h"
#include "physics/layer/unfilled_vector.h"
#include "physics/layer/vertex_welder.h"

namespace gh::phys {

class TreeCollision : public Collision, public TriangleSurface {
public:
  explicit TreeCollision(int shapeId);
  ~TreeCollision() override;

  void BeginBuild();
  void AddFace(int vertexCount, const float* vertices, int strideInBytes, int attribute);
  // Triangle t of an indexed mesh (indices of indexBytes 1, 2 or 4, three per triangle)
  // as AddFace(3, its corners, firstAttribute + t) would add it: triangles with a corner
  // that is not a vertex or not finite are left out.
  void AddTriangles(const float* vertices, int vertexCount, int strideInBytes, const void* indices, int indexBytes,
                    int triangleCount, int firstAttribute);
  void EndBuild();
  // One triangle of the finished mesh, by vertex index.
  void AddTriangle(const btVector3& a, const btVector3& b, const btVector3& c, int attribute);

  int VertexCount() const { return static_cast<int>(mesh_->vertices.size() / 3); }
  int TriangleCount() const { return static_cast<int>(mesh_->Triangles()); }
  const float* Vertices() const { return mesh_->vertices.data(); }
  // Faces whose bounding boxes meet the box, in triangle order, at most maxFaces.
  int FacesInBox(const btVector3& lo, const btVector3& hi, int* indexList, int maxFaces, int* attributes) const;

  btCollisionShape* Shape() override { return mesh_->shape.get(); }
  bool IsStaticOnly() const override { return true; }
  void ForEachPolygon(const btTransform& placement, PolygonVisitor& visitor) const override;
  int HitId(int partId, int triangleIndex) const override;
  const TriangleSurface* Triangles() const override { return this; }
  bool Corners(int index, btVector3 out[3]) const override;
  // Found when first asked: most meshes are never met on a seam.
  int Across(int index, int edge) const override;
  bool OneSided() const override { return false; }
  std::unique_ptr<btCollisionShape> MakeScaled(const btVector3& scale) const override;
  void WritePayload(ByteWriter& out) const override;
  void FillInfo(NewtonCollisionInfo& info) const override;

private:
  struct Mesh {
    UnfilledVector<float> vertices;  // x, y, z per vertex
    // Three corners per triangle: 16-bit while every vertex number fits (a mesh of up to
    // 65,536 vertices, as most are), else 32-bit (wide).
    UnfilledVector<uint16_t> indices;
    UnfilledVector<int> wideIndices;
    bool wide = false;
    // One per triangle, or none while they count up one by one from firstAttribute (an
    // indexed mesh none of whose triangles was left out, the usual case).
    UnfilledVector<int> attributes;
    int firstAttribute = 0;
    std::unique_ptr<btTriangleIndexVertexArray> array;
    std::unique_ptr<QuantizedBvh> bvh;        // the shape's tree when this layer built it
    std::unique_ptr<btCollisionShape> shape;  // the BVH, or an empty shape
    std::vector<int> across;                  // per triangle and edge, the neighbour or -1
    size_t CornerCount() const { return wide ? wideIndices.size() : indices.size(); }
    uint32_t Corner(size_t i) const { return wide ? uint32_t(wideIndices[i]) : indices[i]; }
    size_t Triangles() const { return CornerCount() / 3; }
    // Makes the corners wide when a vertex number up to `largest` would not fit.
    void FitCorners(size_t largest);
    // (Numbers past the largest int wrap, as a face's attribute is only an id.)
    int Attribute(size_t t) const {
      return attributes.empty() ? int(uint32_t(firstAttribute) + uint32_t(t)) : attributes[t];
    }
    // Whether triangles appended after the first `before`, with attributes first,
    // first + 1, ... (when `counting`), leave the attributes counting up (the first
    // triangles of a mesh always do). When not, the earlier triangles' attributes are
    // written out, for the caller to append the new ones'.
    bool AttributesCountOn(size_t before, int first, bool counting);
    void BuildShape();
  };
  int VertexIndex(const btVector3& v);
  template <class Index>
  void AddIndexed(const unsigned char* vertices, int vertexCount, size_t stride, const unsigned char* indices,
                  int triangleCount, int firstAttribute);
  // The part of AddIndexed that writes the corners, into the mesh's 16- or 32-bit ones.
  template <class Index, class CornerVector>
  void AddIndexedInto(CornerVector& corners, const unsigned char* vertices, int vertexCount, size_t stride,
                      const unsigned char* indices, int triangleCount, int firstAttribute);

  std::unique_ptr<Mesh> mesh_;
  std::unique_ptr<Mesh> building_;
  VertexWelder vertexLookup_;
  // Replaced meshes stay alive: compounds and scene proxies may still point at them.
  std::vector<std::unique_ptr<Mesh>> retired_;
};

}  // namespace gh::phys
