#pragma once
// A static triangle soup built face by face (BeginBuild, AddFace, EndBuild). Faces with
// more than three vertices are fanned into triangles that keep the face's attribute;
// nothing is merged. A tree without faces is allowed and is hit by nothing.
// Triangles are two-sided: a ray's normal faces the ray's start.
#include <unordered_map>

#include "physics/layer/collision.h"

namespace gh::phys {

class TreeCollision : public Collision {
public:
  explicit TreeCollision(int shapeId);
  ~TreeCollision() override;

  void BeginBuild();
  void AddFace(int vertexCount, const float* vertices, int strideInBytes, int attribute);
  void EndBuild();
  // One triangle of the finished mesh, by vertex index.
  void AddTriangle(const btVector3& a, const btVector3& b, const btVector3& c, int attribute);

  int VertexCount() const { return static_cast<int>(mesh_->vertices.size() / 3); }
  int TriangleCount() const { return static_cast<int>(mesh_->attributes.size()); }
  const float* Vertices() const { return mesh_->vertices.data(); }
  // Faces whose bounding boxes meet the box, in triangle order, at most maxFaces.
  int FacesInBox(const btVector3& lo, const btVector3& hi, int* indexList, int maxFaces, int* attributes) const;

  btCollisionShape* Shape() override { return mesh_->shape.get(); }
  bool IsStaticOnly() const override { return true; }
  void ForEachPolygon(const btTransform& placement, PolygonVisitor& visitor) const override;
  int HitId(int partId, int triangleIndex) const override;
  std::unique_ptr<btCollisionShape> MakeScaled(const btVector3& scale) const override;
  void WritePayload(ByteWriter& out) const override;
  void FillInfo(NewtonCollisionInfo& info) const override;

private:
  struct Mesh {
    std::vector<float> vertices;  // x, y, z per vertex
    std::vector<int> indices;     // three per triangle
    std::vector<int> attributes;  // one per triangle
    std::unique_ptr<btTriangleIndexVertexArray> array;
    std::unique_ptr<btCollisionShape> shape;  // the BVH, or an empty shape
    void BuildShape();
  };
  struct VertexKey {
    uint32_t x, y, z;
    bool operator==(const VertexKey&) const = default;
  };
  struct VertexKeyHash {
    size_t operator()(const VertexKey& k) const {
      return (size_t(k.x) * 73856093u) ^ (size_t(k.y) * 19349663u) ^ (size_t(k.z) * 83492791u);
    }
  };
  int VertexIndex(const btVector3& v);

  std::unique_ptr<Mesh> mesh_;
  std::unique_ptr<Mesh> building_;
  std::unordered_map<VertexKey, int, VertexKeyHash> vertexLookup_;
  // Replaced meshes stay alive: compounds and scene proxies may still point at them.
  std::vector<std::unique_ptr<Mesh>> retired_;
};

}  // namespace gh::phys
