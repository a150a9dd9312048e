/*
 * Builds a static triangle mesh for collision and answers queries on it. BeginBuild, then
 * AddTriangle, AddFace or AddTriangles, then EndBuild fill a Mesh in building_. Equal vertices are
 * welded into one numbered list, and corner numbers are kept as uint16_t until one exceeds 0xFFFF
 * and as int after that. Attributes stay implicit while each triangle's attribute is the first one
 * plus its index. EndBuild swaps the finished mesh into mesh_, and every query (FacesInBox,
 * ForEachPolygon, Corners, Across, HitId, MakeScaled, WritePayload) reads mesh_ only.
 */
#include "physics/layer/tree_collision.h"

#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "physics/layer/byte_stream.h"
#include "physics/layer/kept_scratch.h"

namespace gh::phys {
namespace {

// The working arrays of AddIndexed, kept between builds.
struct WeldingArrays {
  // state holds each batch vertex's finiteness or rank; ranked holds the vertices in rank order,
  // later replaced by their welded numbers. Neither can need more than one entry per batch vertex.
  ScratchVector<int> state, ranked;
  size_t Bytes() const { return (state.capacity() + ranked.capacity()) * sizeof(int); }
  // Clearing before resizing resets the arrays to the batch's size without freeing capacity left
  // from earlier builds.
  void Reset(size_t vertices) {
    state.clear();
    ranked.clear();
    state.resize(vertices);
    ranked.resize(vertices);
  }
};

// Quantized BVH nodes hold 21 bits of triangle index.
constexpr size_t kMaxQuantizedTriangles = size_t(1) << 21;

// Narrows the tree's candidates to triangles whose own bounding box overlaps the query box,
// recording their indices.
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

// Keeps attributes empty while the triangle at `before` would get firstAttribute + before;
// otherwise writes out the implied values of the `before` earlier triangles and returns false so
// the caller appends explicitly. Example: attributes 5, 6, 9 added one by one: 5 sets
// firstAttribute, 6 = 5+1 counts on, and 9 != 5+2 fills [5,6], then the caller pushes 9. The
// uint32_t sums wrap instead of overflowing int.
bool TreeCollision::Mesh::AttributesCountOn(size_t before, int first, bool counting) {
  if (attributes.empty()) {
    if (before == 0) firstAttribute = first;
    if (counting && uint32_t(firstAttribute) + uint32_t(before) == uint32_t(first)) return true;
    attributes.resize(before);
    for (size_t t = 0; t < before; ++t) attributes[t] = int(uint32_t(firstAttribute) + uint32_t(t));
  }
  return false;
}

// `largest` is the highest corner number about to be stored. Above 0xFFFF it no longer fits
// uint16_t, so every corner moves to wideIndices and the narrow vector's memory is released by the
// swap. A mesh never goes back to narrow.
void TreeCollision::Mesh::FitCorners(size_t largest) {
  if (wide || largest <= 0xFFFF) return;
  wideIndices.assign(indices.begin(), indices.end());
  UnfilledVector<uint16_t>().swap(indices);
  wide = true;
}

// The indexed mesh points into this Mesh's own vertex and index vectors, so these must not change
// once the shape is built.
void TreeCollision::Mesh::BuildShape() {
  const int triangles = static_cast<int>(Triangles());
  if (triangles == 0) {
    shape = std::make_unique<btEmptyShape>();
    return;
  }
  btIndexedMesh part;
  part.m_numTriangles = triangles;
  part.m_triangleIndexBase = wide ? reinterpret_cast<const unsigned char*>(wideIndices.data())
                                  : reinterpret_cast<const unsigned char*>(indices.data());
  part.m_triangleIndexStride = wide ? 3 * sizeof(int) : 3 * sizeof(uint16_t);
  part.m_numVertices = static_cast<int>(vertices.size() / 3);
  part.m_vertexBase = reinterpret_cast<const unsigned char*>(vertices.data());
  part.m_vertexStride = 3 * sizeof(float);
  part.m_indexType = wide ? PHY_INTEGER : PHY_SHORT;
  part.m_vertexType = PHY_FLOAT;
  array = std::make_unique<btTriangleIndexVertexArray>();
  array->addIndexedMesh(part, part.m_indexType);
  // Quantized nodes hold 21 bits of triangle index, so larger meshes use Bullet's unquantized
  // tree.
  const bool quantized = Triangles() < kMaxQuantizedTriangles;
  btVector3 lo, hi;
  // Every vertex is a corner of a triangle: the vertices' box is the triangles'.
  if (quantized && QuantizedBvh::MeshBox(vertices.data(), int(vertices.size() / 3), lo, hi)) {
    array->setPremadeAabb(lo, hi);
    // With buildBvh false Bullet builds no tree itself; the QuantizedBvh built below over the same
    // box is handed to the shape. When MeshBox fails, the fallback at the end lets Bullet build
    // its own.
    auto mesh = std::make_unique<btBvhTriangleMeshShape>(array.get(), true, false);
    bvh = std::make_unique<QuantizedBvh>();
    if (wide) {
      bvh->Build(vertices.data(), wideIndices.data(), triangles, lo, hi);
    } else {
      bvh->Build(vertices.data(), indices.data(), triangles, lo, hi);
    }
    mesh->setOptimizedBvh(bvh.get());
    shape = std::move(mesh);
    return;
  }
  shape = std::make_unique<btBvhTriangleMeshShape>(array.get(), quantized, true);
}

// The mesh starts empty, so BuildShape gives a btEmptyShape and queries work before any build.
TreeCollision::TreeCollision(int shapeId)
    : Collision(kNewtonTree, shapeId, nullptr), mesh_(std::make_unique<Mesh>()) {
  mesh_->BuildShape();
}

TreeCollision::~TreeCollision() = default;

// Any unfinished build is dropped, and welding restarts so that vertices match only within this
// build.
void TreeCollision::BeginBuild() {
  building_ = std::make_unique<Mesh>();
  vertexLookup_.Clear();
}

// Gives the number of an exactly equal vertex already in the build, or appends the vertex and
// gives the new number.
int TreeCollision::VertexIndex(const btVector3& v) {
  const float p[3] = {v.x(), v.y(), v.z()};
  return vertexLookup_.Number(p, building_->vertices);
}

void TreeCollision::AddTriangle(const btVector3& a, const btVector3& b, const btVector3& c, int attribute) {
  if (!building_) BeginBuild();
  Mesh& mesh = *building_;
  // Triangles() still counts without this triangle, so `before` is this triangle's index.
  if (!mesh.AttributesCountOn(mesh.Triangles(), attribute, true)) mesh.attributes.push_back(attribute);
  const int corners[3] = {VertexIndex(a), VertexIndex(b), VertexIndex(c)};  // numbered in this order
  // Widening comes before the push so that the largest new number fits.
  mesh.FitCorners(size_t(std::max({corners[0], corners[1], corners[2]})));
  for (const int corner : corners) {
    if (mesh.wide) {
      mesh.wideIndices.push_back(corner);
    } else {
      mesh.indices.push_back(uint16_t(corner));
    }
  }
}

// The whole face is dropped if any coordinate is infinite or NaN. memcpy reads vertices at any
// stride without alignment. The fan from vertex 0 turns a pentagon into (0,1,2), (0,2,3), (0,3,4).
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

// Index widths other than 1, 2 and 4 bytes add nothing.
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
  // The welded numbers are below the mesh's vertices and these together.
  mesh.FitCorners(mesh.vertices.size() / 3 + size_t(vertexCount) - 1);
  if (mesh.wide) {
    AddIndexedInto<Index>(mesh.wideIndices, vertices, vertexCount, stride, indices, triangleCount, firstAttribute);
  } else {
    AddIndexedInto<Index>(mesh.indices, vertices, vertexCount, stride, indices, triangleCount, firstAttribute);
  }
}

template <class Index, class CornerVector>
void TreeCollision::AddIndexedInto(CornerVector& corners, const unsigned char* vertices, int vertexCount,
                                   size_t stride, const unsigned char* indices, int triangleCount,
                                   int firstAttribute) {
  using Corner = typename CornerVector::value_type;
  Mesh& mesh = *building_;
  // Each mesh vertex is numbered at its first corner in a triangle that is kept, as
  // AddFace numbers corners one by one (welding by exact value). First each vertex of a
  // kept triangle is ranked by its first corner, then the ranked vertices are welded in
  // that order: while none is welded to an earlier one, a vertex's number is the mesh's
  // count before it plus its rank.
  constexpr int kNotFinite = -1, kFinite = -2;
  // The leased arrays keep their capacity between batches, so repeated builds need not reallocate.
  KeptScratch<WeldingArrays>::Lease working;
  working->Reset(size_t(vertexCount));
  int* const state = working->state.data();    // kNotFinite, kFinite or the rank
  int* const ranked = working->ranked.data();  // the vertices by rank, then their numbers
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
  const size_t firstCorner = corners.size(), firstTriangle = mesh.Triangles();
  // Room for every triangle; the size is cut back to the kept triangles below.
  corners.resize(firstCorner + size_t(triangleCount) * 3);
  Corner* const cornersOut = corners.data() + firstCorner;
  // Whether triangle t is kept, its corners in v: each names a vertex, a finite one.
  auto usable = [&](int t, Index v[3]) {
    std::memcpy(v, indices + size_t(t) * 3 * sizeof(Index), 3 * sizeof(Index));
    if ((uint32_t(v[0]) >= uint32_t(vertexCount)) | (uint32_t(v[1]) >= uint32_t(vertexCount)) |
        (uint32_t(v[2]) >= uint32_t(vertexCount)))
      return false;
    return !((state[v[0]] == kNotFinite) | (state[v[1]] == kNotFinite) | (state[v[2]] == kNotFinite));
  };
  int ranks = 0, kept = 0;
  // Example: the first kept triangle uses vertices 7, 3, 9, which get ranks 0, 1, 2 and tentative
  // numbers base, base+1, base+2. A next triangle 3, 9, 5 reuses ranks 1 and 2 and gives 5 rank 3.
  for (int t = 0; t < triangleCount; ++t) {
    Index v[3];
    if (!usable(t, v)) continue;
    for (int k = 0; k < 3; ++k) {
      int& s = state[v[k]];
      if (s == kFinite) {
        ranked[ranks] = v[k];
        s = ranks++;
      }
      cornersOut[kept * 3 + k] = Corner(base + s);
    }
    ++kept;
  }
  corners.resize(firstCorner + size_t(kept) * 3);
  // Triangle t's attribute is firstAttribute + t: with none left out they count on.
  if (kept > 0 && !mesh.AttributesCountOn(firstTriangle, firstAttribute, kept == triangleCount)) {
    // Attributes follow each kept triangle's original index t, so a skipped triangle leaves a gap
    // in the numbers rather than shifting later ones.
    mesh.attributes.reserve(firstTriangle + size_t(kept));
    for (int t = 0; t < triangleCount; ++t) {
      Index v[3];
      if (usable(t, v)) mesh.attributes.push_back(int(uint32_t(firstAttribute) + uint32_t(t)));
    }
  }
  // The welded numbers. The table's slots lie far apart in memory: each is asked for a
  // few vertices ahead, so that the lookups overlap.
  vertexLookup_.Reserve(size_t(base) + size_t(ranks), mesh.vertices);
  mesh.vertices.reserve((size_t(base) + size_t(ranks)) * 3);
  constexpr int kAhead = 16;
  uint64_t hashes[kAhead];
  bool welded = false;
  // Iteration r hashes and prefetches rank r, and resolves rank r-16 with the hash saved for it.
  // The loop runs 16 times past the last rank to resolve the final 16. The lookup reads hashes[r %
  // kAhead] before that slot is overwritten with rank r's hash.
  for (int r = 0; r < ranks + kAhead; ++r) {
    if (r >= kAhead) {
      const int earlier = r - kAhead;
      const int number = vertexLookup_.Number(corner(uint32_t(ranked[earlier])), hashes[r % kAhead], mesh.vertices);
      welded |= number != base + earlier;
      // From here ranked[rank] is that vertex's final number.
      ranked[earlier] = number;
    }
    if (r < ranks) {
      hashes[r % kAhead] = VertexWelder::Hash(corner(uint32_t(ranked[r])));
      vertexLookup_.Prefetch(hashes[r % kAhead]);
    }
  }
  // Only needed when some vertex merged with an earlier one; otherwise every tentative number base
  // + rank is already the final one.
  if (welded)
    for (int k = 0; k < kept * 3; ++k) cornersOut[k] = Corner(ranked[cornersOut[k] - base]);
}

// Does nothing without a build. The old mesh is kept in retired_ rather than destroyed, since
// shapes from MakeScaled point at a mesh's shape.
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
  if (mesh_->Triangles() == 0 || maxFaces <= 0) return 0;
  std::vector<int> found;
  TriangleCollector collector(lo, hi, found);
  // A mesh with triangles always holds the btBvhTriangleMeshShape from BuildShape, so the cast
  // holds here.
  static_cast<btConcaveShape*>(mesh_->shape.get())->processAllTriangles(&collector, lo, hi);
  // Sorting keeps the lowest triangle indices when more than maxFaces are found; indexList takes
  // three corners per face.
  std::sort(found.begin(), found.end());
  const int count = std::min(static_cast<int>(found.size()), maxFaces);
  for (int i = 0; i < count; ++i) {
    const int t = found[i];
    if (indexList) {
      for (int k = 0; k < 3; ++k) indexList[i * 3 + k] = int(mesh_->Corner(size_t(t) * 3 + k));
    }
    if (attributes) attributes[i] = mesh_->Attribute(size_t(t));
  }
  return count;
}

void TreeCollision::ForEachPolygon(const btTransform& placement, PolygonVisitor& visitor) const {
  const UnfilledVector<float>& v = mesh_->vertices;
  btVector3 corners[3];
  for (size_t t = 0; t < mesh_->Triangles(); ++t) {
    for (int k = 0; k < 3; ++k) {
      const size_t i = size_t(mesh_->Corner(t * 3 + k)) * 3;
      corners[k] = placement(btVector3(v[i], v[i + 1], v[i + 2]));
    }
    visitor.Polygon(3, corners, mesh_->Attribute(t));
  }
}

bool TreeCollision::Corners(int index, btVector3 out[3]) const {
  if (index < 0 || size_t(index) >= mesh_->Triangles()) return false;
  const float* v = mesh_->vertices.data();
  for (int k = 0; k < 3; ++k) {
    const float* c = v + size_t(mesh_->Corner(size_t(index) * 3 + k)) * 3;
    out[k] = btVector3(c[0], c[1], c[2]);
  }
  return true;
}

int TreeCollision::Across(int index, int edge) const {
  Mesh& mesh = *mesh_;
  const size_t triangles = mesh.Triangles();
  if (index < 0 || size_t(index) >= triangles) return -1;
  // Built on the first call and cached in the mesh. Edge e runs from corner e to corner (e+1) % 3.
  // Example: triangle 0 with corners (1,2,3) and triangle 4 with corners (3,2,8) share the key of
  // (2,3), so across[1] = 4 and across[12] = 0.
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
        const uint32_t a = mesh.Corner(t * 3 + size_t(e));
        const uint32_t b = mesh.Corner(t * 3 + size_t(e + 1) % 3);
        // The smaller vertex number goes in the high 32 bits, so both directions of an edge share
        // a key.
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
  // A triangle index out of range gives attribute 0.
  if (triangleIndex < 0 || static_cast<size_t>(triangleIndex) >= mesh_->Triangles()) return 0;
  return mesh_->Attribute(size_t(triangleIndex));
}

std::unique_ptr<btCollisionShape> TreeCollision::MakeScaled(const btVector3& scale) const {
  if (mesh_->Triangles() == 0) return std::make_unique<btEmptyShape>();
  // Negative scale components are taken as positive.
  return std::make_unique<btScaledBvhTriangleMeshShape>(static_cast<btBvhTriangleMeshShape*>(mesh_->shape.get()),
                                                        scale.absolute());
}

// Layout: vertex count, triangle count, all vertex floats, then each triangle's three corner
// numbers followed by its attribute.
void TreeCollision::WritePayload(ByteWriter& out) const {
  out.U32(static_cast<uint32_t>(mesh_->vertices.size() / 3));
  out.U32(static_cast<uint32_t>(mesh_->Triangles()));
  for (float f : mesh_->vertices) out.F32(f);
  for (size_t t = 0; t < mesh_->Triangles(); ++t) {
    for (int k = 0; k < 3; ++k) out.U32(mesh_->Corner(t * 3 + k));
    out.I32(mesh_->Attribute(t));
  }
}

void TreeCollision::FillInfo(NewtonCollisionInfo& info) const {
  Collision::FillInfo(info);
  info.count[0] = VertexCount();
  info.count[1] = TriangleCount();
}

}  // namespace gh::phys
