#include "physics/layer/collision.h"

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <unordered_set>

#include "physics/layer/body.h"

namespace gh::phys {
namespace {

// Live collisions, so that a stale or doubly released handle is ignored instead of
// freeing memory twice. Trees may be built on other threads (physics_api.h), whose calls
// look their handle up while the caller's thread makes and releases collisions.
struct LiveSet {
  std::shared_mutex mutex;
  std::unordered_set<const TNewtonCollision*> handles;
};
LiveSet& LiveCollisions() {
  static LiveSet live;
  return live;
}

}  // namespace

Collision::Collision(NewtonCollisionKind kind, int shapeId, const float* offset) : kind_(kind), shapeId_(shapeId) {
  offset_.setIdentity();
  if (offset && FiniteArray(offset, 16)) {
    offset_ = ToTransform(offset);
    hasOffset_ = !(offset_.getBasis() == btMatrix3x3::getIdentity() && offset_.getOrigin().isZero());
  }
  LiveSet& live = LiveCollisions();
  std::unique_lock<std::shared_mutex> lock(live.mutex);
  live.handles.insert(this);
}

Collision::~Collision() {
  LiveSet& live = LiveCollisions();
  std::unique_lock<std::shared_mutex> lock(live.mutex);
  live.handles.erase(this);
}

Collision* Collision::FromHandle(const TNewtonCollision* handle) {
  if (!handle) return nullptr;
  LiveSet& live = LiveCollisions();
  std::shared_lock<std::shared_mutex> lock(live.mutex);
  if (!live.handles.count(handle)) return nullptr;
  return static_cast<Collision*>(const_cast<TNewtonCollision*>(handle));
}

void Collision::Release() {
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

void Collision::AddUser(Body* body) { users_.push_back(body); }

void Collision::RemoveUser(Body* body) {
  auto it = std::find(users_.begin(), users_.end(), body);
  if (it != users_.end()) {
    *it = users_.back();
    users_.pop_back();
  }
}

void Collision::ShapeChanged() {
  for (Body* body : users_) body->CollisionShapeChanged();
}

void EmitPolyhedron(const ConvexPolyhedron& poly, const btTransform& placement, int faceId, PolygonVisitor& visitor) {
  btVector3 points[64];
  std::vector<btVector3> many;
  for (const std::vector<int>& face : poly.faces) {
    btVector3* out = points;
    if (face.size() > 64) {
      many.resize(face.size());
      out = many.data();
    }
    for (size_t i = 0; i < face.size(); ++i) out[i] = placement(poly.vertices[face[i]]);
    visitor.Polygon(static_cast<int>(face.size()), out, faceId);
  }
}

void Collision::BoundsChanged() {
  for (Body* body : users_) body->CollisionBoundsChanged();
}

void Collision::Retire(std::unique_ptr<btCollisionShape> shape) {
  if (shape) retired_.push_back(std::move(shape));
}

}  // namespace gh::phys
