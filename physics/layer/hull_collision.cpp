#include "physics/layer/hull_collision.h"

#include <LinearMath/btConvexHullComputer.h>

#include <algorithm>

#include "physics/layer/byte_stream.h"

namespace gh::phys {

HullCollision* HullCollision::Create(const std::vector<btVector3>& points, float tolerance, int shapeId,
                                     const float* offset) {
  std::vector<btVector3> finite;
  finite.reserve(points.size());
  for (const btVector3& p : points) {
    if (std::isfinite(p.x()) && std::isfinite(p.y()) && std::isfinite(p.z())) finite.push_back(p);
  }
  ConvexPolyhedron hull = ConvexPolyhedron::Hull(finite.data(), static_cast<int>(finite.size()));
  // A hull is saved as its vertices and made again from them when it is loaded. A hull
  // that does not come back from its own vertices (a nearly flat one, thinner than the
  // hull computer resolves) is no hull: it could be used but never loaded.
  for (int pass = 0; !hull.Empty(); ++pass) {
    ConvexPolyhedron again = ConvexPolyhedron::Hull(hull.vertices.data(), static_cast<int>(hull.vertices.size()));
    if (again.vertices == hull.vertices) break;
    if (pass == 3) return nullptr;
    hull = std::move(again);
  }
  if (hull.Empty()) return nullptr;
  return new HullCollision(std::move(hull), std::isfinite(tolerance) ? tolerance : 0, shapeId, offset);
}

HullCollision::HullCollision(ConvexPolyhedron polyhedron, float tolerance, int shapeId, const float* offset)
    : Collision(kNewtonConvexHull, shapeId, offset), polyhedron_(std::move(polyhedron)), tolerance_(tolerance) {
  mass_ = polyhedron_.Mass();
  shape_ = Build();
}

std::unique_ptr<HullShape> HullCollision::Build() const {
  // Bullet inflates a hull by its margin: shrink the points by as much first, so that
  // the solid keeps the size of the given points.
  btConvexHullComputer shrunk;
  const btScalar shrink = shrunk.compute(&polyhedron_.vertices[0].x(), sizeof(btVector3),
                                         static_cast<int>(polyhedron_.vertices.size()), kDefaultMargin,
                                         btScalar(0.25));
  auto shape = std::make_unique<HullShape>(polyhedron_.FaceNormals());
  if (shrink > 0 && shrunk.vertices.size() >= 4) {
    for (int i = 0; i < shrunk.vertices.size(); ++i) shape->addPoint(shrunk.vertices[i], false);
    shape->setMargin(shrink);
  } else {
    for (const btVector3& v : polyhedron_.vertices) shape->addPoint(v, false);
    shape->setMargin(btScalar(0.001));
  }
  shape->recalcLocalAabb();
  shape->Measure();
  return shape;
}

void HullCollision::ForEachPolygon(const btTransform& placement, PolygonVisitor& visitor) const {
  EmitPolyhedron(polyhedron_, placement, ShapeId(), visitor);
}

std::unique_ptr<btCollisionShape> HullCollision::MakeScaled(const btVector3& scale) const {
  std::unique_ptr<HullShape> shape = Build();
  shape->setLocalScaling(scale.absolute());
  return shape;
}

void HullCollision::WritePayload(ByteWriter& out) const {
  out.U32(static_cast<uint32_t>(polyhedron_.vertices.size()));
  out.F32(tolerance_);
  for (const btVector3& v : polyhedron_.vertices) out.Vector(v);
}

void HullCollision::FillInfo(NewtonCollisionInfo& info) const {
  Collision::FillInfo(info);
  info.count[0] = static_cast<int>(polyhedron_.vertices.size());
  info.count[1] = static_cast<int>(polyhedron_.faces.size());
}

}  // namespace gh::phys
