#pragma once
// The primitive collisions: box, sphere, cone, capsule, cylinder, chamfer cylinder and
// the null collision. The axial kinds have their axis along their own x.
// - Box: full side lengths. Sphere: three radii (unequal radii make an ellipsoid).
// - Cone: base radius and height, centred on half its height, apex toward +x.
// - Capsule: radius and total length (a length below the diameter gives a sphere).
// - Cylinder: radius and height. Chamfer cylinder: a disc of that radius and thickness
//   whose rim is rounded with half the thickness.
#include "physics/layer/collision.h"

namespace gh::phys {

class PrimitiveCollision : public Collision {
public:
  // Sizes are sanitised (magnitude, at least 1 mm).
  PrimitiveCollision(NewtonCollisionKind kind, const btVector3& size, int shapeId, const float* offset);

  const btVector3& Size() const { return size_; }
  btCollisionShape* Shape() override { return shape_.get(); }
  bool IsConvex() const override { return true; }
  MassProperties LocalMass() const override;
  void ForEachPolygon(const btTransform& placement, PolygonVisitor& visitor) const override;
  std::unique_ptr<btCollisionShape> MakeScaled(const btVector3& scale) const override;
  void WritePayload(ByteWriter& out) const override;
  void FillInfo(NewtonCollisionInfo& info) const override;

private:
  std::unique_ptr<btConvexShape> Build() const;
  const ConvexPolyhedron& Polyhedron() const;

  btVector3 size_;
  std::shared_ptr<btConvexShape> shape_;  // shared with the collisions of the same kind and size
  mutable ConvexPolyhedron polyhedron_;   // made on first use
};

class NullCollision : public Collision {
public:
  NullCollision(int shapeId) : Collision(kNewtonNull, shapeId, nullptr) {}
  btCollisionShape* Shape() override { return &shape_; }
  void ForEachPolygon(const btTransform&, PolygonVisitor&) const override {}
  std::unique_ptr<btCollisionShape> MakeScaled(const btVector3&) const override;
  void WritePayload(ByteWriter&) const override {}

private:
  btEmptyShape shape_;
};

}  // namespace gh::phys
