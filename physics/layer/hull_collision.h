#pragma once
// A convex hull of a point cloud. Points on a plane, on a line or fewer than four make
// no hull: creation fails.
#include "physics/layer/collision.h"
#include "physics/layer/hull_shape.h"

namespace gh::phys {

class HullCollision : public Collision {
public:
  // Null when the points span no volume.
  static HullCollision* Create(const std::vector<btVector3>& points, float tolerance, int shapeId,
                               const float* offset);

  const ConvexPolyhedron& Polyhedron() const { return polyhedron_; }
  btCollisionShape* Shape() override { return shape_.get(); }
  bool IsConvex() const override { return true; }
  MassProperties LocalMass() const override { return mass_; }
  void ForEachPolygon(const btTransform& placement, PolygonVisitor& visitor) const override;
  std::unique_ptr<btCollisionShape> MakeScaled(const btVector3& scale) const override;
  void WritePayload(ByteWriter& out) const override;
  void FillInfo(NewtonCollisionInfo& info) const override;

private:
  HullCollision(ConvexPolyhedron polyhedron, float tolerance, int shapeId, const float* offset);
  std::unique_ptr<HullShape> Build() const;

  ConvexPolyhedron polyhedron_;
  float tolerance_;
  MassProperties mass_;
  std::unique_ptr<HullShape> shape_;
};

}  // namespace gh::phys
