#include "physics/layer/tree_collision.h"

#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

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
  // Every vertex is a corner of a triangle: the vertices' box is the triangles'.
  if (quantized && QuantizedBvh::MeshBox(vertices.data(), int(vertices.size() / 3), lo, hi)) {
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

TreeCollision::TreeCollision(int shapeId)
    : Collision(kNewtonTree, shapeId, nullptr), mesh_(std::make_unique<Mesh>()) {
  mesh_->BuildShape();
}

TreeCollision::~TreeCollision() = default;

void TreeCollision::BeginBuild() {
  building_ = std::make_unique<Mesh>();
  vertexLookup_.Clear();
}

int TreeCollision::VertexIndex(const btVector3& v) {
  const float p[3] = {v.x(), v.y(), v.z()};
  return vertexLookup_.Number(p, building_->vertices);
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
  if (!vertices || !indices || vertexCount <= 0 || triangleCount <= 0 || strideInBytes < int(3 * sizeof(float)))
    return;
  const auto* base = reinterpret_cast<const unsigned char*>(vertices);
  const auto* bytes = static_cast<const unsigned char*>(indices);
  if (indexBytes == 1)
    AddIndexed<uint8_t>(base, vertexCount, size_t(strideInBytes), bytes, triangleCount, firstAttribute);
  if (indexBytes == 2)
    AddIndexed<uint16_t>(base, vertexCount, size_t(strideInBytes), bytes, triangleCount, firstAttribute);
  if (indexBytes == 4)
    AddIndexed<uint32_t>(base, vertexCount, size_t(strideInBytes), bytes, triangleCount, firstAttribute);
}

template <class Index>
void TreeCollision::AddIndexed(const unsigned char* vertices, int vertexCount, size_t stride,
                               const unsigned char* indices, int triangleCount, int firstAttribute) {
  if (!building_) BeginBuild();
  Mesh& mesh = *building_;
  // Each mesh vertex is numbered at its first corner in a triangle that is kept, as
  // AddFace numbers corners one by one (welding by exact value). First each vertex of a
  // kept triangle is ranked by its first corner, then the ranked vertices are welded in
  // that order: while none is welded to an earlier one, a vertex's number is the mesh's
  // count before it plus its rank. The working arrays are kept between calls, not to
  // fault in fresh pages for every surface.
  constexpr int kNotFinite = -1, kFinite = -2;
  thread_local std::vector<int> working[2];
  working[0].resize(size_t(vertexCount));
  working[1].resize(size_t(vertexCount));
  int* const state = working[0].data();   // kNotFinite, kFinite or the rank
  int* const ranked = working[1].data();  // the vertices by rank, then their numbers
  auto corner = [&](uint32_t v) { return reinterpret_cast<const float*>(vertices + v * stride); };
  for (int v = 0; v < vertexCount; ++v) {
    uint32_t bits[3];
    std::memcpy(bits, corner(uint32_t(v)), sizeof bits);
    // Finite: an exponent that is not all ones.
    const bool finite = ((bits[0] & 0x7f800000u) != 0x7f800000u) & ((bits[1] & 0x7f800000u) != 0x7f800000u) &
                        ((bits[2] & 0x7f800000u) != 0x7f800000u);
    state[v] = finite ? kFinite : kNotFinite;
  }
  const int base = int(mesh.vertices.size() / 3);
  const size_t firstCorner = mesh.indices.size(), firstTriangle = mesh.attributes.size();
  mesh.indices.resize(firstCorner + size_t(triangleCount) * 3);
  mesh.attributes.resize(firstTriangle + size_t(triangleCount));
  int* const cornersOut = mesh.indices.data() + firstCorner;
  int* const attributesOut = mesh.attributes.data() + firstTriangle;
  int ranks = 0, kept = 0;
  for (int t = 0; t < triangleCount; ++t) {
    Index v[3];
    std::memcpy(v, indices + size_t(t) * sizeof v, sizeof v);
    if ((uint32_t(v[0]) >= uint32_t(vertexCount)) | (uint32_t(v[1]) >= uint32_t(vertexCount)) |
        (uint32_t(v[2]) >= uint32_t(vertexCount)))
      continue;
    if ((state[v[0]] == kNotFinite) | (state[v[1]] == kNotFinite) | (state[v[2]] == kNotFinite)) continue;
    for (int k = 0; k < 3; ++k) {
      int& s = state[v[k]];
      if (s == kFinite) {
        ranked[ranks] = v[k];
        s = ranks++;
      }
      cornersOut[kept * 3 + k] = base + s;
    }
    // (Numbers past the largest int wrap, as a face's attribute is only an id.)
    attributesOut[kept++] = int(uint32_t(firstAttribute) + uint32_t(t));
  }
  mesh.indices.resize(firstCorner + size_t(kept) * 3);
  mesh.attributes.resize(firstTriangle + size_t(kept));
  // The welded numbers. The table's slots lie far apart in memory: each is asked for a
  // few vertices ahead, so that the lookups overlap.
  vertexLookup_.Reserve(size_t(base) + size_t(ranks), mesh.vertices);
  mesh.vertices.reserve((size_t(base) + size_t(ranks)) * 3);
  constexpr int kAhead = 16;
  uint64_t hashes[kAhead];
  bool welded = false;
  for (int r = 0; r < ranks + kAhead; ++r) {
    if (r >= kAhead) {
      const int earlier = r - kAhead;
      const int number = vertexLookup_.Number(corner(uint32_t(ranked[earlier])), hashes[r % kAhead], mesh.vertices);
      welded |= number != base + earlier;
      ranked[earlier] = number;
    }
    if (r < ranks) {
      hashes[r % kAhead] = VertexWelder::Hash(corner(uint32_t(ranked[r])));
      vertexLookup_.Prefetch(hashes[r % kAhead]);
    }
  }
  if (welded)
    for (int k = 0; k < kept * 3; ++k) cornersOut[k] = ranked[cornersOut[k] - base];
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
  const UnfilledVector<float>& v = mesh_->vertices;
  btVector3 corners[3];
  for (size_t t = 0; t < mesh_->attributes.size(); ++t) {
    for (int k = 0; k < 3; ++k) {
      const size_t i = size_t(mesh_->indices[t * 3 + k]) * 3;
      corners[k] = placement(btVector3(v[i], v[i + 1], v[i + 2]));
    }
    visitor.Polygon(3, corners, mesh_->attributes[t]);
  }
}

bool TreeCollision::Corners(int index, btVector3 out[3]) const {
  if (index < 0 || size_t(index) >= mesh_->attributes.size()) return false;
  const float* v = mesh_->vertices.data();
  for (int k = 0; k < 3; ++k) {
    const float* c = v + size_t(mesh_->indices[size_t(index) * 3 + k]) * 3;
    out[k] = btVector3(c[0], c[1], c[2]);
  }
  return true;
}

int TreeCollision::Across(int index, int edge) const {
  Mesh& mesh = *mesh_;
  const size_t triangles = mesh.attributes.size();
  if (index < 0 || size_t(index) >= triangles) return -1;
  if (mesh.across.empty()) {
    // Welded corners make a shared edge one pair of vertex numbers; an edge of more
    // than two triangles has no one neighbour.
    mesh.across.assign(triangles * 3, -1);
    struct Seam {
      int count = 0, slots[2] = {-1, -1};
    };
    std::unordered_map<uint64_t, Seam> seams;
    seams.reserve(triangles * 3);
    for (size_t t = 0; t < triangles; ++t) {
      for (int e = 0; e < 3; ++e) {
        const uint32_t a = uint32_t(mesh.indices[t * 3 + size_t(e)]);
        const uint32_t b = uint32_t(mesh.indices[t * 3 + size_t(e + 1) % 3]);
        Seam& seam = seams[uint64_t(std::min(a, b)) << 32 | std::max(a, b)];
        if (seam.count < 2) seam.slots[seam.count] = int(t * 3) + e;
        ++seam.count;
      }
    }
    for (const auto& [key, seam] : seams) {
      if (seam.count != 2) continue;
      mesh.across[size_t(seam.slots[0])] = seam.slots[1] / 3;
      mesh.across[size_t(seam.slots[1])] = seam.slots[0] / 3;
    }
  }
  return mesh.across[size_t(index) * 3 + size_t(edge)];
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
