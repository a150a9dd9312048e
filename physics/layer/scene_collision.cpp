/*
 * Keeps a compound shape whose children match proxies_ one for one, in the same index order. Each
 * SceneProxy retains its member collision for its whole life, stores its matrix as given, and owns
 * a scaled copy of the member while that matrix carries scale. Creating, destroying and moving
 * proxies keep the child and proxy indices in step. Bounds only widen until Optimize recomputes
 * them. A set of live proxies lets outside handles be checked before they are cast.
 */
#include "physics/layer/scene_collision.h"

#include <unordered_set>

#include "physics/layer/byte_stream.h"
#include "physics/layer/serialization.h"

namespace gh::phys {
namespace {

// Filled by each SceneProxy constructor and emptied by its destructor.
std::unordered_set<const TNewtonSceneProxy*>& LiveProxies() {
  static std::unordered_set<const TNewtonSceneProxy*> live;
  return live;
}

// Each axis must lie within 1e-5 of one: (1.000004, 1, 1) counts as unscaled, so the member's own
// shape is used.
bool NearlyOne(const btVector3& scale) {
  const btScalar e = btScalar(1e-5);
  return btFabs(scale.x() - 1) < e && btFabs(scale.y() - 1) < e && btFabs(scale.z() - 1) < e;
}

}  // namespace

SceneProxy::SceneProxy(SceneCollision* scene, Collision* member, int index)
    : scene_(scene), member_(member), index_(index) {
  member_->Retain();
  matrix_.setIdentity();
  LiveProxies().insert(this);
}

SceneProxy::~SceneProxy() {
  LiveProxies().erase(this);
  member_->Release();
}

SceneProxy* SceneProxy::FromHandle(const TNewtonSceneProxy* handle) {
  // A null, destroyed or foreign handle gives null instead of a bad cast.
  if (!handle || !LiveProxies().count(handle)) return nullptr;
  return static_cast<SceneProxy*>(const_cast<TNewtonSceneProxy*>(handle));
}

void SceneProxy::Place(const btTransform& matrix, btTransform& childTransform, btCollisionShape*& childShape) {
  matrix_ = matrix;
  btVector3 scale;
  // Splits the placed matrix, with the member's offset applied, into a rigid child transform and a
  // per-axis scale.
  Decompose(matrix * member_->Offset(), childTransform, scale);
  if (NearlyOne(scale)) {
    scaled_.reset();
    childShape = member_->Shape();
  } else {
    scaled_ = member_->MakeScaled(scale);
    childShape = scaled_.get();
  }
}

void SceneCollision::Shape_::Grow(const btTransform& t, const btCollisionShape* shape) {
  btVector3 lo, hi;
  shape->getAabb(t, lo, hi);
  m_localAabbMin.setMin(lo);
  m_localAabbMax.setMax(hi);
}

SceneCollision::SceneCollision(int shapeId)
    : Collision(kNewtonScene, shapeId, nullptr), shape_(std::make_unique<Shape_>()) {}

SceneCollision::~SceneCollision() {
  proxies_.clear();
  shape_.reset();
}

SceneProxy* SceneCollision::CreateProxy(Collision* member) {
  // The index is the slot the child is about to take, because addChildShape appends.
  auto proxy = std::make_unique<SceneProxy>(this, member, static_cast<int>(proxies_.size()));
  btTransform t;
  btCollisionShape* child = nullptr;
  proxy->Place(btTransform::getIdentity(), t, child);
  shape_->addChildShape(t, child);
  proxies_.push_back(std::move(proxy));
  BoundsChanged();
  return proxies_.back().get();
}

void SceneCollision::DestroyProxy(SceneProxy* proxy) {
  if (!proxy || proxy->Scene() != this) return;
  const int index = proxy->Index();
  // Bullet moves the last child into the freed slot; the proxies follow it.
  shape_->removeChildShapeByIndex(index);
  proxies_[index] = std::move(proxies_.back());
  proxies_.pop_back();
  // When the removed proxy was the last one, nothing moved and no index needs resetting.
  if (index < static_cast<int>(proxies_.size())) proxies_[index]->SetIndex(index);
  BoundsChanged();
}

void SceneCollision::SetProxyMatrix(SceneProxy* proxy, const float* matrix) {
  if (!proxy || proxy->Scene() != this || !FiniteArray(matrix, 16)) return;
  const int index = proxy->Index();
  btCollisionShape* before = shape_->getChildShape(index);
  btTransform t;
  btCollisionShape* child = nullptr;
  proxy->Place(ToAffine(matrix), t, child);
  // With the same shape pointer only the transform changes; passing false skips the compound's
  // bounds recomputation, and Grow widens them below instead.
  if (child == before) {
    shape_->updateChildTransform(index, t, false);
  } else {
    // A new child shape needs new collision algorithms: take the child out and put the
    // new one in as the last child.
    shape_->removeChildShapeByIndex(index);
    // The old last proxy takes the freed slot, as its child did, and the moved proxy goes to the
    // end, where its new child is appended.
    proxies_[index].swap(proxies_.back());
    if (index < static_cast<int>(proxies_.size()) - 1) proxies_[index]->SetIndex(index);
    proxy->SetIndex(static_cast<int>(proxies_.size()) - 1);
    shape_->addChildShape(t, child);
  }
  // The old place stays inside the bounds until Optimize.
  shape_->Grow(t, child);
  BoundsChanged();
}

void SceneCollision::Optimize() {
  shape_->recalculateLocalAabb();
  BoundsChanged();
}

void SceneCollision::ForEachPolygon(const btTransform& placement, PolygonVisitor& visitor) const {
  for (const auto& proxy : proxies_) {
    // Scale in the proxy matrix is included here.
    proxy->Member()->ForEachPolygon(placement * proxy->Matrix() * proxy->Member()->Offset(), visitor);
  }
}

std::unique_ptr<btCollisionShape> SceneCollision::MakeScaled(const btVector3& scale) const {
  auto compound = std::make_unique<OwningCompoundShape>(true);
  // Every proxy matrix is multiplied by this diagonal scale and split again, so each member is
  // scaled along its own axes.
  const btTransform scaling(btMatrix3x3(scale.x(), 0, 0, 0, scale.y(), 0, 0, 0, scale.z()));
  for (const auto& proxy : proxies_) {
    btTransform rigid;
    btVector3 memberScale;
    Decompose(scaling * proxy->Matrix() * proxy->Member()->Offset(), rigid, memberScale);
    compound->AddOwnedChild(rigid, proxy->Member()->MakeScaled(memberScale));
  }
  return compound;
}

void SceneCollision::WritePayload(ByteWriter& out) const {
  // Proxies are written in child order, each as its matrix followed by its member node.
  out.U32(static_cast<uint32_t>(proxies_.size()));
  for (const auto& proxy : proxies_) {
    out.Matrix(proxy->Matrix());
    WriteNode(out, *proxy->Member());
  }
}

void SceneCollision::FillInfo(NewtonCollisionInfo& info) const {
  Collision::FillInfo(info);
  info.count[0] = static_cast<int>(proxies_.size());
}

}  // namespace gh::phys
