#pragma once
// The union of member collisions, each placed by its own offset. Members are shared:
// the compound holds a reference on each.
#include "physics/layer/collision.h"

namespace gh::phys {

class CompoundCollision : public Collision {
public:
  CompoundCollision(const std::vector<Collision*>& members, int shapeId);
  ~CompoundCollision() override;

  const std::vector<Collision*>& Members() const { return members_; }
  btCollisionShape* Shape() override { return shape_.get(); }
  bool IsStaticOnly() const override;
  MassProperties LocalMass() const override;
  void ForEachPolygon(const btTransform& placement, PolygonVisitor& visitor) const override;
  std::unique_ptr<btCollisionShape> MakeScaled(const btVector3& scale) const override;
  void WritePayload(ByteWriter& out) const override;
  void FillInfo(NewtonCollisionInfo& info) const override;
  // A compound of one convex member stands for that member (casts, buoyancy).
  Collision* SingleConvexMember() const;

private:
  std::vector<Collision*> members_;
  std::unique_ptr<btCompoundShape> shape_;
};

}  // namespace gh::phys
