#pragma once
// A grid of 16-bit height samples with one attribute byte per cell. The collision owns
// copies of both arrays; the engine edits them in place (NewtonCollisionGetInfo gives
// their addresses) and the next query or step sees the edits.
//
// Local frame: sample (x, z) lies at (x * horizontalScale, e * verticalScale,
// z * horizontalScale), sample index z * width + x. Cell (x, z) spans samples x..x+1,
// z..z+1 and carries attributes[z * width + x]. Each cell is split along the diagonal
// from sample (x, z) to sample (x + 1, z + 1). The vertical bounds are those of the
// samples at creation; edits are expected to stay inside them.
#include <algorithm>
#include <cmath>

#include "physics/layer/collision.h"

namespace gh::phys {

struct HeightFieldData {
  int width = 0, height = 0, gridsDiagonals = 0;
  float horizontalScale = 1, verticalScale = 1;
  uint16_t minSample = 0, maxSample = 0;
  std::vector<uint16_t> elevation;
  std::vector<uint8_t> attributes;

  btScalar Height(int x, int z) const { return btScalar(elevation[size_t(z) * width + x]) * verticalScale; }
  btVector3 Vertex(int x, int z) const {
    return btVector3(btScalar(x) * horizontalScale, Height(x, z), btScalar(z) * horizontalScale);
  }
  int Cells() const { return (width - 1) * (height - 1); }
};

// Bullet's view of the grid: a concave shape that produces the triangles near a box.
class HeightFieldShape : public btConcaveShape {
public:
  explicit HeightFieldShape(const HeightFieldData& data);
  void getAabb(const btTransform& t, btVector3& aabbMin, btVector3& aabbMax) const override;
  void processAllTriangles(btTriangleCallback* callback, const btVector3& aabbMin,
                           const btVector3& aabbMax) const override;
  void calculateLocalInertia(btScalar, btVector3& inertia) const override { inertia.setZero(); }
  void setLocalScaling(const btVector3& scaling) override { scaling_ = scaling.absolute(); }
  const btVector3& getLocalScaling() const override { return scaling_; }
  const char* getName() const override { return "HeightField"; }

  // Triangle indices: (cell z * (width - 1) + cell x) * 2 + half.
  static int Cell(int triangleIndex) { return triangleIndex / 2; }

private:
  const HeightFieldData& data_;
  btVector3 scaling_ = btVector3(1, 1, 1);
};

class HeightFieldCollision : public Collision, public TriangleSurface {
public:
  // Null for fewer than 2 x 2 samples or missing arrays.
  static HeightFieldCollision* Create(int width, int height, int gridsDiagonals, const uint16_t* elevation,
                                      const uint8_t* attributes, float horizontalScale, float verticalScale,
                                      int shapeId);
  // Restores a serialized grid with its creation bounds; null when its sizes or scales
  // are out of range.
  static HeightFieldCollision* Create(HeightFieldData data, int shapeId);
  // Horizontal scale a normal float in kMinSize..kMaxExtent, vertical 0 or a normal
  // float up to kMaxExtent.
  static bool ValidScales(const HeightFieldData& data);

  HeightFieldData& Data() { return data_; }
  const HeightFieldData& Data() const { return data_; }

  btCollisionShape* Shape() override { return &shape_; }
  bool IsStaticOnly() const override { return true; }
  void ForEachPolygon(const btTransform& placement, PolygonVisitor& visitor) const override;
  int HitId(int partId, int triangleIndex) const override;
  int CellAttribute(int cell) const;
  const TriangleSurface* Triangles() const override { return this; }
  bool Corners(int index, btVector3 out[3]) const override;
  int Across(int index, int edge) const override;
  bool OneSided() const override { return true; }
  std::unique_ptr<btCollisionShape> MakeScaled(const btVector3& scale) const override;
  void WritePayload(ByteWriter& out) const override;
  void FillInfo(NewtonCollisionInfo& info) const override;

  // Walks the cells along the segment from -> to (collision's own frame) and reports each
  // triangle hit with parameter t < limit, nearest cell first. `hit(t, normal, cell)`
  // returns the new limit. The normal faces the segment's start.
  template <class Hit>
  void RayWalk(const btVector3& from, const btVector3& to, btScalar limit, Hit&& hit) const;

private:
  HeightFieldCollision(HeightFieldData data, int shapeId);
  // Tests the two triangles of a cell; reports hits below `limit` in order.
  template <class Hit>
  btScalar RayCell(int x, int z, const btVector3& from, const btVector3& dir, btScalar limit, Hit& hit) const;

  HeightFieldData data_;
  HeightFieldShape shape_;
};

// Segment against a triangle, both sides; t in [0, limit).
bool RayTriangle(const btVector3& from, const btVector3& dir, const btVector3& a, const btVector3& b,
                 const btVector3& c, btScalar limit, btScalar& t, btVector3& normal);

template <class Hit>
btScalar HeightFieldCollision::RayCell(int x, int z, const btVector3& from, const btVector3& dir, btScalar limit,
                                       Hit& hit) const {
  const btVector3 v00 = data_.Vertex(x, z), v10 = data_.Vertex(x + 1, z);
  const btVector3 v01 = data_.Vertex(x, z + 1), v11 = data_.Vertex(x + 1, z + 1);
  btScalar t[2];
  btVector3 n[2];
  bool found[2];
  found[0] = RayTriangle(from, dir, v00, v11, v10, limit, t[0], n[0]);
  found[1] = RayTriangle(from, dir, v00, v01, v11, limit, t[1], n[1]);
  const int cell = z * (data_.width - 1) + x;
  int order[2] = {0, 1};
  if (found[0] && found[1] && t[1] < t[0]) std::swap(order[0], order[1]);
  for (int k : order) {
    if (found[k] && t[k] < limit) limit = hit(t[k], n[k], cell);
  }
  return limit;
}

template <class Hit>
void HeightFieldCollision::RayWalk(const btVector3& from, const btVector3& to, btScalar limit, Hit&& hit) const {
  const btVector3 dir = to - from;
  const btScalar hs = data_.horizontalScale;
  const btScalar maxX = btScalar(data_.width - 1) * hs, maxZ = btScalar(data_.height - 1) * hs;
  // Clip the segment to the grid's rectangle.
  btScalar t0 = 0, t1 = std::min(limit, btScalar(1));
  for (int axis : {0, 2}) {
    const btScalar lo = 0, hi = axis == 0 ? maxX : maxZ;
    if (btFabs(dir[axis]) < SIMD_EPSILON) {
      if (from[axis] < lo || from[axis] > hi) return;
    } else {
      btScalar a = (lo - from[axis]) / dir[axis], b = (hi - from[axis]) / dir[axis];
      if (a > b) std::swap(a, b);
      t0 = std::max(t0, a);
      t1 = std::min(t1, b);
    }
  }
  if (t0 > t1) return;
  // Cell walk (grid traversal) from the clipped start.
  const btVector3 start = from + dir * t0;
  int cx = ClampedIndex(start.x() / hs, data_.width - 2);
  int cz = ClampedIndex(start.z() / hs, data_.height - 2);
  const int stepX = dir.x() > 0 ? 1 : -1, stepZ = dir.z() > 0 ? 1 : -1;
  const btScalar inf = BT_LARGE_FLOAT;
  auto boundaryT = [&](int cell, int step, int axis) {
    if (btFabs(dir[axis]) < SIMD_EPSILON) return inf;
    const btScalar edge = btScalar(step > 0 ? cell + 1 : cell) * hs;
    return (edge - from[axis]) / dir[axis];
  };
  btScalar nextX = boundaryT(cx, stepX, 0), nextZ = boundaryT(cz, stepZ, 2);
  const btScalar deltaX = btFabs(dir.x()) < SIMD_EPSILON ? inf : hs / btFabs(dir.x());
  const btScalar deltaZ = btFabs(dir.z()) < SIMD_EPSILON ? inf : hs / btFabs(dir.z());
  btScalar cellEntry = t0;
  const int maxSteps = data_.width + data_.height + 2;
  for (int step = 0; step < maxSteps && cellEntry <= std::min(limit, t1); ++step) {
    limit = RayCell(cx, cz, from, dir, limit, hit);
    if (nextX < nextZ) {
      cellEntry = nextX;
      nextX += deltaX;
      cx += stepX;
    } else {
      cellEntry = nextZ;
      nextZ += deltaZ;
      cz += stepZ;
    }
    if (cx < 0 || cz < 0 || cx > data_.width - 2 || cz > data_.height - 2) break;
  }
}

}  // namespace gh::phys
