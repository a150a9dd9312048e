/*
 * Builds a compound collision from shared member collisions: it holds a reference on each for its
 * whole life and mirrors them as the children of one Bullet compound shape, each placed at the
 * member's offset. Mass, polygons, scaled copies and the written form are all built member by
 * member, in the members' order.
 */
#include "physics/layer/compound_collision.h"

#include "physics/layer/byte_stream.h"
#include "physics/layer/serialization.h"

namespace gh::phys {

CompoundCollision::CompoundCollision(const std::vector<Collision*>& members, int shapeId)
    : Collision(kNewtonCompound, shapeId, nullptr), members_(members) {
  shape_ = std::make_unique<btCompoundShape>(true, static_cast<int>(members.size()));
  for (Collision* member : members_) {
    member->Retain();
    shape_->addChildShape(member->Offset(), member->Shape());
  }
}

CompoundCollision::~CompoundCollision() {
  // The Bullet shape goes first, while the members whose shapes it points at still hold this
  // compound's references.
  shape_.reset();
  for (Collision* member : members_) member->Release();
}

bool CompoundCollision::IsStaticOnly() const {
  for (Collision* member : members_) {
    // A single static-only member makes the whole compound static-only.
    if (member->IsStaticOnly()) return true;
  }
  return false;
}

MassProperties CompoundCollision::LocalMass() const {
  std::vector<MassProperties> parts;
  parts.reserve(members_.size());
  for (Collision* member : members_) parts.push_back(member->Mass());
  return Combine(parts);
}

void CompoundCollision::ForEachPolygon(const btTransform& placement, PolygonVisitor& visitor) const {
  for (Collision* member : members_) member->ForEachPolygon(placement * member->Offset(), visitor);
}

std::unique_ptr<btCollisionShape> CompoundCollision::MakeScaled(const btVector3& scale) const {
  auto compound = std::make_unique<OwningCompoundShape>(true, static_cast<int>(members_.size()));
  for (Collision* member : members_) {
    // Member offsets are scaled with the whole; member rotations keep their axes.
    const btMatrix3x3& basis = member->Offset().getBasis();
    // Maps the world-axis scale onto the member's own axes: a member turned 90 degrees about z
    // under scale (2,1,1) gets (1,2,1).
    const btVector3 memberScale = basis.transpose().absolute() * scale.absolute();
    const btTransform placement(basis, member->Offset().getOrigin() * scale);
    compound->AddOwnedChild(placement, member->MakeScaled(memberScale));
  }
  return compound;
}

Collision* CompoundCollision::SingleConvexMember() const {
  if (members_.size() == 1 && members_[0]->IsConvex()) return members_[0];
  return nullptr;
}

void CompoundCollision::WritePayload(ByteWriter& out) const {
  // The member count comes first, so a reader knows how many nodes follow.
  out.U32(static_cast<uint32_t>(members_.size()));
  for (Collision* member : members_) WriteNode(out, *member);
}

void CompoundCollision::FillInfo(NewtonCollisionInfo& info) const {
  Collision::FillInfo(info);
  info.count[0] = static_cast<int>(members_.size());
}

}  // namespace gh::phys
