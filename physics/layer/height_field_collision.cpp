/*
 * Builds height-field grids, checks them and lets Bullet, rays and the engine use them.
 * HeightFieldCollision owns the HeightFieldData, and its HeightFieldShape holds a reference to
 * that data, so edits made through the pointers that FillInfo hands out are seen by the next
 * query. Each cell is cut into two triangles numbered cell * 2 + half. Half 0 is (x,z) (x+1,z+1)
 * (x+1,z) and half 1 is (x,z) (x,z+1) (x+1,z+1). processAllTriangles, Corners, Across and
 * ForEachPolygon all keep this numbering.
 */
#include "physics/layer/height_field_collision.h"

#include <algorithm>

#include "physics/layer/byte_stream.h"

namespace gh::phys {
namespace {

// Grids above this many samples are refused.
constexpr int64_t kMaxSamples = int64_t(1) << 26;

}  // namespace

// The Möller–Trumbore test. u and v are barycentric weights and t is measured in units of dir, so
// with dir = to - from a hit at t = 0.5 lies halfway along the segment. The sign of det is never
// tested, so hits count from both sides.
bool RayTriangle(const btVector3& from, const btVector3& dir, const btVector3& a, const btVector3& b,
                 const btVector3& c, btScalar limit, btScalar& t, btVector3& normal) {
  const btVector3 e1 = b - a, e2 = c - a;
  const btVector3 p = dir.cross(e2);
  const btScalar det = e1.dot(p);
  // A segment parallel to the triangle's plane, or a degenerate triangle, gives no hit.
  if (btFabs(det) < btScalar(1e-12)) return false;
  const btScalar inv = 1 / det;
  const btVector3 s = from - a;
  const btScalar u = s.dot(p) * inv;
  if (u < 0 || u > 1) return false;
  const btVector3 q = s.cross(e1);
  const btScalar v = dir.dot(q) * inv;
  if (v < 0 || u + v > 1) return false;
  t = e2.dot(q) * inv;
  if (t < 0 || t >= limit) return false;
  normal = e1.cross(e2);
  // A triangle of near-zero area has no usable normal.
  if (normal.length2() < btScalar(1e-20)) return false;
  normal.normalize();
  if (normal.dot(dir) > 0) normal = -normal;
  return true;
}

HeightFieldShape::HeightFieldShape(const HeightFieldData& data) : data_(data) {
  // A concave kind that Bullet treats only through processAllTriangles.
  m_shapeType = FAST_CONCAVE_MESH_PROXYTYPE;
}

void HeightFieldShape::getAabb(const btTransform& t, btVector3& aabbMin, btVector3& aabbMax) const {
  const btScalar hs = data_.horizontalScale;
  // The vertical bounds come from the samples at creation, so an edit beyond minSample..maxSample
  // lies outside this box.
  const btVector3 lo = btVector3(0, btScalar(data_.minSample) * data_.verticalScale, 0) * scaling_;
  const btVector3 hi = btVector3(btScalar(data_.width - 1) * hs, btScalar(data_.maxSample) * data_.verticalScale,
                                 btScalar(data_.height - 1) * hs) *
                       scaling_;
  btTransformAabb(lo, hi, getMargin(), t, aabbMin, aabbMax);
}

void HeightFieldShape::processAllTriangles(btTriangleCallback* callback, const btVector3& aabbMin,
                                           const btVector3& aabbMax) const {
  // Moves the query box back into the unscaled frame that the samples live in.
  const btVector3 lo = aabbMin / scaling_, hi = aabbMax / scaling_;
  const btScalar hs = data_.horizontalScale;
  // These are the last cell indices. With width 5 the columns run 0..3, so lastX is 3.
  const int lastX = data_.width - 2, lastZ = data_.height - 2;
  // A box wholly off the grid's rectangle yields no triangles.
  if (hi.x() < 0 || hi.z() < 0 || lo.x() > btScalar(lastX + 1) * hs || lo.z() > btScalar(lastZ + 1) * hs) return;
  const int x0 = ClampedIndex(lo.x() / hs, lastX), x1 = ClampedIndex(hi.x() / hs, lastX);
  const int z0 = ClampedIndex(lo.z() / hs, lastZ), z1 = ClampedIndex(hi.z() / hs, lastZ);
  btVector3 triangle[3];
  for (int z = z0; z <= z1; ++z) {
    for (int x = x0; x <= x1; ++x) {
      const btVector3 v00 = data_.Vertex(x, z), v10 = data_.Vertex(x + 1, z);
      const btVector3 v01 = data_.Vertex(x, z + 1), v11 = data_.Vertex(x + 1, z + 1);
      const btScalar top = std::max(std::max(v00.y(), v10.y()), std::max(v01.y(), v11.y()));
      const btScalar bottom = std::min(std::min(v00.y(), v10.y()), std::min(v01.y(), v11.y()));
      // Skips cells whose four heights all lie above or below the box.
      if (bottom > hi.y() || top < lo.y()) continue;
      // Example: with width 5 and cell (2,1), cell = 1*4 + 2 = 6, giving triangles 12 and 13.
      const int cell = z * (data_.width - 1) + x;
      triangle[0] = v00 * scaling_;
      triangle[1] = v11 * scaling_;
      triangle[2] = v10 * scaling_;
      callback->processTriangle(triangle, 0, cell * 2);
      triangle[1] = v01 * scaling_;
      triangle[2] = v11 * scaling_;
      callback->processTriangle(triangle, 0, cell * 2 + 1);
    }
  }
}

bool HeightFieldCollision::ValidScales(const HeightFieldData& data) {
  const float hs = data.horizontalScale, vs = data.verticalScale;
  return std::isnormal(hs) && hs >= kMinSize && hs <= kMaxExtent &&
         (vs == 0 || (std::isnormal(vs) && vs > 0 && vs <= kMaxExtent));
}

HeightFieldCollision* HeightFieldCollision::Create(int width, int height, int gridsDiagonals,
                                                   const uint16_t* elevation, const uint8_t* attributes,
                                                   float horizontalScale, float verticalScale, int shapeId) {
  // The product is taken in 64 bits so that a large width times height cannot overflow int.
  if (width < 2 || height < 2 || !elevation || int64_t(width) * height > kMaxSamples) return nullptr;
  HeightFieldData data;
  data.width = width;
  data.height = height;
  data.gridsDiagonals = gridsDiagonals;
  data.horizontalScale = SanitizeSize(horizontalScale);
  // Scales are normal floats: a denormal one would make cell arithmetic overflow.
  data.verticalScale = std::isnormal(verticalScale) ? std::min(std::fabs(verticalScale), kMaxExtent) : 0;
  const size_t n = size_t(width) * height;
  data.elevation.assign(elevation, elevation + n);
  if (attributes) {
    data.attributes.assign(attributes, attributes + n);
  } else {
    // Without attributes, every cell gets 255.
    data.attributes.assign(n, 255);
  }
  // The grid has at least four samples, so both iterators point at real elements.
  const auto [lo, hi] = std::minmax_element(data.elevation.begin(), data.elevation.end());
  data.minSample = *lo;
  data.maxSample = *hi;
  return new HeightFieldCollision(std::move(data), shapeId);
}

HeightFieldCollision* HeightFieldCollision::Create(HeightFieldData data, int shapeId) {
  const size_t n = size_t(data.width) * data.height;
  // The stored min and max samples are not recomputed from the elevation, only checked for order.
  if (data.width < 2 || data.height < 2 || int64_t(data.width) * data.height > kMaxSamples ||
      data.elevation.size() != n || data.attributes.size() != n || data.minSample > data.maxSample ||
      !ValidScales(data)) {
    return nullptr;
  }
  return new HeightFieldCollision(std::move(data), shapeId);
}

HeightFieldCollision::HeightFieldCollision(HeightFieldData data, int shapeId)
    : Collision(kNewtonHeightField, shapeId, nullptr), data_(std::move(data)), shape_(data_) {}

bool HeightFieldCollision::Corners(int index, btVector3 out[3]) const {
  if (index < 0 || HeightFieldShape::Cell(index) >= data_.Cells()) return false;
  const int cell = HeightFieldShape::Cell(index);
  // Example: with width 5, index 13 gives cell 6, so x = 6 % 4 = 2 and z = 6 / 4 = 1.
  const int x = cell % (data_.width - 1), z = cell / (data_.width - 1);
  // As processAllTriangles gives them.
  out[0] = data_.Vertex(x, z);
  out[1] = index & 1 ? data_.Vertex(x, z + 1) : data_.Vertex(x + 1, z + 1);
  out[2] = index & 1 ? data_.Vertex(x + 1, z + 1) : data_.Vertex(x + 1, z);
  return true;
}

// Edge k runs from corner k to corner k+1 of Corners' order. The result is -1 past the grid's
// border.
int HeightFieldCollision::Across(int index, int edge) const {
  const int cell = HeightFieldShape::Cell(index);
  const int columns = data_.width - 1, rows = data_.height - 1;
  const int x = cell % columns, z = cell / columns;
  auto half = [&](int cx, int cz, int h) {
    return cx < 0 || cz < 0 || cx >= columns || cz >= rows ? -1 : (cz * columns + cx) * 2 + h;
  };
  // Flipping the low bit gives the other half of the same cell. Example: index 13, edge 0 gives
  // half(1, 1, 0) = (1*4 + 1)*2 = 10.
  if (edge == (index & 1 ? 2 : 0)) return index ^ 1;                        // the cell's diagonal
  if (index & 1) return edge == 0 ? half(x - 1, z, 0) : half(x, z + 1, 0);  // corners (x, z) (x, z+1) (x+1, z+1)
  return edge == 1 ? half(x + 1, z, 1) : half(x, z - 1, 1);                 // corners (x, z) (x+1, z+1) (x+1, z)
}

int HeightFieldCollision::CellAttribute(int cell) const {
  if (cell < 0 || cell >= data_.Cells()) return 0;
  const int x = cell % (data_.width - 1), z = cell / (data_.width - 1);
  // The attribute is read at the cell's lower-corner sample index z * width + x, not at the cell
  // index.
  return data_.attributes[size_t(z) * data_.width + x];
}

int HeightFieldCollision::HitId(int, int triangleIndex) const {
  // partId is ignored, since the grid has a single part.
  return CellAttribute(HeightFieldShape::Cell(triangleIndex));
}

// Emits every cell, unscaled, with the same triangle halves and order as processAllTriangles.
void HeightFieldCollision::ForEachPolygon(const btTransform& placement, PolygonVisitor& visitor) const {
  btVector3 t[3];
  for (int z = 0; z + 1 < data_.height; ++z) {
    for (int x = 0; x + 1 < data_.width; ++x) {
      const int attribute = data_.attributes[size_t(z) * data_.width + x];
      t[0] = placement(data_.Vertex(x, z));
      t[1] = placement(data_.Vertex(x + 1, z + 1));
      t[2] = placement(data_.Vertex(x + 1, z));
      visitor.Polygon(3, t, attribute);
      t[1] = placement(data_.Vertex(x, z + 1));
      t[2] = placement(data_.Vertex(x + 1, z + 1));
      visitor.Polygon(3, t, attribute);
    }
  }
}

// The new shape refers to this collision's data, so it must not outlive the collision.
std::unique_ptr<btCollisionShape> HeightFieldCollision::MakeScaled(const btVector3& scale) const {
  auto shape = std::make_unique<HeightFieldShape>(data_);
  shape->setLocalScaling(scale);
  return shape;
}

// Create(HeightFieldData) checks what is read back, so the field order here is the one a reader
// must follow. The arrays are written as raw bytes.
void HeightFieldCollision::WritePayload(ByteWriter& out) const {
  out.I32(data_.width);
  out.I32(data_.height);
  out.I32(data_.gridsDiagonals);
  out.F32(data_.horizontalScale);
  out.F32(data_.verticalScale);
  out.U16(data_.minSample);
  out.U16(data_.maxSample);
  out.Raw(data_.elevation.data(), data_.elevation.size() * sizeof(uint16_t));
  out.Raw(data_.attributes.data(), data_.attributes.size());
}

void HeightFieldCollision::FillInfo(NewtonCollisionInfo& info) const {
  Collision::FillInfo(info);
  NewtonHeightFieldInfo& hf = info.heightField;
  hf.width = data_.width;
  hf.height = data_.height;
  hf.gridsDiagonals = data_.gridsDiagonals;
  hf.horizontalScale = data_.horizontalScale;
  hf.verticalScale = data_.verticalScale;
  // The engine edits the collision's own arrays through these.
  hf.elevation = const_cast<uint16_t*>(data_.elevation.data());
  hf.attributes = const_cast<uint8_t*>(data_.attributes.data());
}

}  // namespace gh::phys
