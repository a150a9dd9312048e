#include "physics/layer/tree_collision.h"

#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "physics/layer/byte_stream.h"

namespace gh::phys {
namespace {

// Quantized BVH nodes hold 21 bits of triangle index.
constexpr size_t kMaxQuantizedTriangles = size_t(1) << 21;

class TriangleCollector : public btTriangleCallback {
public:
  TriangleCollector(const btVector3& lo, const btVector3& hi, std::vector<int>& out) : lo_(lo), hi_(hi), out_(out) {}
  void processTriangle(btVector3* t, int, int triangleIndex) override {
    btVector3 tlo = t[0], thi = t[0];
    tlo.setMin(t[1]);
    tlo.setMin(t[2]);
    thi.setMax(t[1]);
    thi.setMax(t[2]);
    if (TestAabbAgainstAabb2(tlo, thi, lo_, hi_)) out_.push_back(triangleIndex);
  }

private:
  btVector3 lo_, hi_;
  std::vector<int>& out_;
};

}  // namespace

void TreeCollision::Mesh::BuildShape() {
  const int triangles = static_cast<int>(attributes.size());
  if (triangles == 0) {
    shape = std::make_unique<btEmptyShape>();
    return;
  }
  btIndexedMesh part;
  part.m_numTriangles = triangles;
  part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(indices.data());
  part.m_triangleIndexStride = 3 * sizeof(int);
  part.m_numVertices = static_cast<int>(vertices.size() / 3);
  part.m_vertexBase = reinterpret_cast<const unsigned char*>(vertices.data());
  part.m_vertexStride = 3 * sizeof(float);
  part.m_indexType = PHY_INTEGER;
  part.m_vertexType = PHY_FLOAT;
  array = std::make_unique<btTriangleIndexVertexArray>();
  array->addIndexedMesh(part, PHY_INTEGER);
  const bool quantized = attributes.size() < kMaxQuantizedTriangles;
  btVector3 lo, hi;
  if (quantized && QuantizedBvh::TriangleBox(vertices.data(), indices.data(), triangles, lo, hi)) {
    // The same tree as Bullet's own build, made faster.
    array->setPremadeAabb(lo, hi);
    auto mesh = std::make_unique<btBvhTriangleMeshShape>(array.get(), true, false);
    bvh = std::make_unique<QuantizedBvh>();
    bvh->Build(vertices.data(), indices.data(), triangles, lo, hi);
    mesh->setOptimizedBvh(bvh.get());
    shape = std::move(mesh);
    return;
  }
  shape = std::make_unique<btBvhTriangleMeshShape>(array.get(), quantized, true);
}

TreeCollision::TreeCollision(int shapeId) : Collision(kNewtonTree, shapeId, nullptr), mesh_(std::make_unique<Mesh>()) {
  mesh_->BuildShape();
}

TreeCollision::~TreeCollision() = default;

void TreeCollision::BeginBuild() {
  building_ = std::make_unique<Mesh>();
  vertexLookup_.Clear();
}

int TreeCollision::VertexIndex(const btVector3& v) {
  const int number = vertexLookup_.Number(v.x(), v.y(), v.z());
  if (size_t(number) * 3 == building_->vertices.size()) {
    building_->vertices.push_back(v.x());
    building_->vertices.push_back(v.y());
    building_->vertices.push_back(v.z());
  }
  return number;
}

void TreeCollision::AddTriangle(const btVector3& a, const btVector3& b, const btVector3& c, int attribute) {
  if (!building_) BeginBuild();
  building_->indices.push_back(VertexIndex(a));
  building_->indices.push_back(VertexIndex(b));
  building_->indices.push_back(VertexIndex(c));
  building_->attributes.push_back(attribute);
}

void TreeCollision::AddFace(int vertexCount, const float* vertices, int strideInBytes, int attribute) {
  if (vertexCount < 3 || !vertices || strideInBytes < static_cast<int>(3 * sizeof(float))) return;
  const unsigned char* base = reinterpret_cast<const unsigned char*>(vertices);
  auto vertex = [&](int i) {
    float v[3];
    std::memcpy(v, base + size_t(i) * strideInBytes, sizeof v);
    return btVector3(v[0], v[1], v[2]);
  };
  for (int i = 0; i < vertexCount; ++i) {
    const btVector3 v = vertex(i);
    if (!std::isfinite(v.x()) || !std::isfinite(v.y()) || !std::isfinite(v.z())) return;
  }
  const btVector3 first = vertex(0);
  for (int i = 1; i + 1 < vertexCount; ++i) AddTriangle(first, vertex(i), vertex(i + 1), attribute);
}

void TreeCollision::AddTriangles(const float* vertices, int vertexCount, int strideInBytes, const void* indices,
                                 int indexBytes, int triangleCount, int firstAttribute) {
  if (!vertices || !indices || vertexCount <= 0 || triangleCount <= 0 || strideInBytes < int(3 * sizeof(float)) ||
      (indexBytes != 1 && indexBytes != 2 && indexBytes != 4))
    return;
  if (!building_) BeginBuild();
  const unsigned char* base = reinterpret_cast<const unsigned char*>(vertices);
  auto corner = [&](int v) {
    float p[3];
    std::memcpy(p, base + size_t(v) * size_t(strideInBytes), sizeof p);
    return btVector3(p[0], p[1], p[2]);
  };
  auto index = [&](size_t k) -> uint32_t {
    const unsigned char* at = static_cast<const unsigned char*>(indices) + k * size_t(indexBytes);
    if (indexBytes == 1) return *at;
    if (indexBytes == 2) {
      uint16_t v;
      std::memcpy(&v, at, 2);
      return v;
    }
    uint32_t v;
    std::memcpy(&v, at, 4);
    return v;
  };
  // Each mesh vertex is numbered at its first corner, as AddFace numbers corners one by
  // one (welding by exact value), and its finiteness is looked at once.
  std::vector<int> numbers(size_t(vertexCount), -1);
  std::vector<signed char> finite(size_t(vertexCount), -1);
  building_->vertices.reserve(building_->vertices.size() + size_t(vertexCount) * 3);
  building_->indices.reserve(building_->indices.size() + size_t(triangleCount) * 3);
  building_->attributes.reserve(building_->attributes.size() + size_t(triangleCount));
  vertexLookup_.Reserve(building_->vertices.size() / 3 + size_t(vertexCount));
  for (int t = 0; t < triangleCount; ++t) {
    uint32_t v[3];
    bool usable = true;
    for (int k = 0; k < 3 && usable; ++k) {
      v[k] = index(size_t(t) * 3 + size_t(k));
      if (v[k] >= uint32_t(vertexCount)) {
        usable = false;
      } else if (finite[v[k]] < 0) {
        const btVector3 p = corner(int(v[k]));
        finite[v[k]] = std::isfinite(p.x()) && std::isfinite(p.y()) && std::isfinite(p.z()) ? 1 : 0;
      }
      usable = usable && finite[v[k]] == 1;
    }
    if (!usable) continue;
    for (uint32_t c : v) {
      if (numbers[c] < 0) numbers[c] = VertexIndex(corner(int(c)));
      building_->indices.push_back(numbers[c]);
    }
    building_->attributes.push_back(firstAttribute + t);
  }
}

void TreeCollision::EndBuild() {
  if (!building_) return;
  building_->BuildShape();
  retired_.push_back(std::move(mesh_));
  mesh_ = std::move(building_);
  vertexLookup_.Clear();
  ShapeChanged();
}

int TreeCollision::FacesInBox(const btVector3& lo, const btVector3& hi, int* indexList, int maxFaces,
                              int* attributes) const {
  if (mesh_->attributes.empty() || maxFaces <= 0) return 0;
  std::vector<int> found;
  TriangleCollector collector(lo, hi, found);
  static_cast<btConcaveShape*>(mesh_->shape.get())->processAllTriangles(&collector, lo, hi);
  std::sort(found.begin(), found.end());
  const int count = std::min(static_cast<int>(found.size()), maxFaces);
  for (int i = 0; i < count; ++i) {
    const int t = found[i];
    if (indexList) {
      for (int k = 0; k < 3; ++k) indexList[i * 3 + k] = mesh_->indices[size_t(t) * 3 + k];
    }
    if (attributes) attributes[i] = mesh_->attributes[t];
  }
  return count;
}

void TreeCollision::ForEachPolygon(const btTransform& placement, PolygonVisitor& visitor) const {
  const std::vector<float>& v = mesh_->vertices;
  btVector3 corners[3];
  for (size_t t = 0; t < mesh_->attributes.size(); ++t) {
    for (int k = 0; k < 3; ++k) {
      const size_t i = size_t(mesh_->indices[t * 3 + k]) * 3;
      corners[k] = placement(btVector3(v[i], v[i + 1], v[i + 2]));
    }
    visitor.Polygon(3, corners, mesh_->attributes[t]);
  }
}

int TreeCollision::HitId(int, int triangleIndex) const {
  if (triangleIndex < 0 || static_cast<size_t>(triangleIndex) >= mesh_->attributes.size()) return 0;
  return mesh_->attributes[triangleIndex];
}

std::unique_ptr<btCollisionShape> TreeCollision::MakeScaled(const btVector3& scale) const {
  if (mesh_->attributes.empty()) return std::make_unique<btEmptyShape>();
  return std::make_unique<btScaledBvhTriangleMeshShape>(static_cast<btBvhTriangleMeshShape*>(mesh_->shape.get()),
                                                        scale.absolute());
}

void TreeCollision::WritePayload(ByteWriter& out) const {
  out.U32(static_cast<uint32_t>(mesh_->vertices.size() / 3));
  out.U32(static_cast<uint32_t>(mesh_->attributes.size()));
  for (float f : mesh_->vertices) out.F32(f);
  for (size_t t = 0; t < mesh_->attributes.size(); ++t) {
    for (int k = 0; k < 3; ++k) out.U32(static_cast<uint32_t>(mesh_->indices[t * 3 + k]));
    out.I32(mesh_->attributes[t]);
  }
}

void TreeCollision::FillInfo(NewtonCollisionInfo& info) const {
  Collision::FillInfo(info);
  info.count[0] = VertexCount();
  info.count[1] = TriangleCount();
}

}  // namespace gh::phys
