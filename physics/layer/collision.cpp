/*
 * Implements the base shared by every collision kind. The constructor stores the offset and marks
 * the object live in its slot, and operator new and delete route memory through collision_slots,
 * so FromHandle can turn away handles to freed objects. Release frees the object once its count
 * drops to zero. Users are kept as one first body plus a vector, and ShapeChanged and
 * BoundsChanged notify each of them in turn.
 */
#include "physics/layer/collision.h"

#include <algorithm>

#include "physics/layer/body.h"
#include "physics/layer/collision_slots.h"

namespace gh::phys {

Collision::Collision(NewtonCollisionKind kind, int shapeId, const float* offset) : kind_(kind), shapeId_(shapeId) {
  offset_.setIdentity();
  if (offset && FiniteArray(offset, 16)) {
    offset_ = ToTransform(offset);
    // A non-finite matrix is ignored and the identity kept; an identity offset leaves hasOffset_
    // false so callers can skip composing it.
    hasOffset_ = !(offset_.getBasis() == btMatrix3x3::getIdentity() && offset_.getOrigin().isZero());
  }
  collision_slots::MarkLive(this);
}

Collision::~Collision() { collision_slots::MarkDead(this); }

void* Collision::operator new(std::size_t bytes) { return collision_slots::Allocate(bytes); }

void Collision::operator delete(void* object) noexcept { collision_slots::Free(object); }

Collision* Collision::FromHandle(const TNewtonCollision* handle) {
  if (!collision_slots::IsLive(handle)) return nullptr;
  return static_cast<Collision*>(const_cast<TNewtonCollision*>(handle));
}

void Collision::Release() {
  // The count starts at 1 for the creator, so the creator's single release of an unshared
  // collision deletes it.
  if (--refs_ <= 0) delete this;
}

MassProperties Collision::Mass() const { return LocalMass().Transformed(offset_); }

int Collision::HitId(int, int) const { return shapeId_; }

void Collision::FillInfo(NewtonCollisionInfo& info) const {
  info = NewtonCollisionInfo();
  info.kind = kind_;
  info.shapeId = shapeId_;
  info.referenceCount = refs_;
  FromTransform(offset_, info.offset);
}

void Collision::AddUser(Body* body) {
  if (!firstUser_) {
    firstUser_ = body;
  } else {
    moreUsers_.push_back(body);
  }
}

void Collision::RemoveUser(Body* body) {
  if (body == firstUser_) {
    firstUser_ = nullptr;
    if (!moreUsers_.empty()) {
      // The last extra user is promoted so firstUser_ stays set whenever any user remains.
      firstUser_ = moreUsers_.back();
      moreUsers_.pop_back();
    }
    return;
  }
  auto it = std::find(moreUsers_.begin(), moreUsers_.end(), body);
  if (it != moreUsers_.end()) {
    *it = moreUsers_.back();
    moreUsers_.pop_back();
  }
}

void Collision::ShapeChanged() {
  if (firstUser_) firstUser_->CollisionShapeChanged();
  for (Body* body : moreUsers_) body->CollisionShapeChanged();
}

void EmitPolyhedron(const ConvexPolyhedron& poly, const btTransform& placement, int faceId, PolygonVisitor& visitor) {
  btVector3 points[64];
  std::vector<btVector3> many;
  for (const std::vector<int>& face : poly.faces) {
    btVector3* out = points;
    // Faces of up to 64 vertices use the stack array; larger ones share one vector that grows
    // across faces.
    if (face.size() > 64) {
      many.resize(face.size());
      out = many.data();
    }
    for (size_t i = 0; i < face.size(); ++i) out[i] = placement(poly.vertices[face[i]]);
    visitor.Polygon(static_cast<int>(face.size()), out, faceId);
  }
}

void Collision::BoundsChanged() {
  if (firstUser_) firstUser_->CollisionBoundsChanged();
  for (Body* body : moreUsers_) body->CollisionBoundsChanged();
}

void Collision::Retire(std::unique_ptr<btCollisionShape> shape) {
  if (shape) retired_.push_back(std::move(shape));
}

}  // namespace gh::phys
