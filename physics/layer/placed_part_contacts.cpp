#include "physics/layer/placed_part_contacts.h"

#include <BulletCollision/BroadphaseCollision/btBroadphaseProxy.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btConvexConvexAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>
#include <LinearMath/btAabbUtil2.h>

#include <algorithm>

namespace gh::phys {
namespace {

// The one member of a compound, or null.
const btCollisionShape* OnlyMember(const btCollisionObjectWrapper& wrap) {
  const btCollisionShape* shape = wrap.getCollisionShape();
  if (!shape->isCompound()) return nullptr;
  const auto& compound = *static_cast<const btCompoundShape*>(shape);
  return compound.getNumChildShapes() == 1 ? compound.getChildShape(0) : nullptr;
}

// A wrapper that stands for its compound's one member where the compound places it, or
// the wrapper itself for any other shape.
class Member {
public:
  explicit Member(const btCollisionObjectWrapper& wrap)
      : member_(OnlyMember(wrap)),
        place_(member_ ? wrap.getWorldTransform() * ChildTransform(wrap) : wrap.getWorldTransform()),
        wrap_(&wrap, member_ ? member_ : wrap.getCollisionShape(), wrap.getCollisionObject(), place_, -1, 0),
        original_(&wrap) {}
  Member(const Member&) = delete;
  Member& operator=(const Member&) = delete;
  const btCollisionObjectWrapper* Get() const { return member_ ? &wrap_ : original_; }
  // The part's box where it stands, grown by reach on every side.
  void Box(btScalar reach, btVector3& low, btVector3& high) const {
    const btCollisionObjectWrapper* wrap = Get();
    wrap->getCollisionShape()->getAabb(wrap->getWorldTransform(), low, high);
    low -= btVector3(reach, reach, reach);
    high += btVector3(reach, reach, reach);
  }

private:
  static const btTransform& ChildTransform(const btCollisionObjectWrapper& wrap) {
    return static_cast<const btCompoundShape*>(wrap.getCollisionShape())->getChildTransform(0);
  }
  const btCollisionShape* member_;
  btTransform place_;
  btCollisionObjectWrapper wrap_;  // refers to place_
  const btCollisionObjectWrapper* original_;
};

class PlacedPartAlgorithm : public btCollisionAlgorithm {
public:
  explicit PlacedPartAlgorithm(const btCollisionAlgorithmConstructionInfo& info) : btCollisionAlgorithm(info) {}
  ~PlacedPartAlgorithm() override { Free(); }
  PlacedPartAlgorithm(const PlacedPartAlgorithm&) = delete;
  PlacedPartAlgorithm& operator=(const PlacedPartAlgorithm&) = delete;

  void processCollision(const btCollisionObjectWrapper* a, const btCollisionObjectWrapper* b,
                        const btDispatcherInfo& info, btManifoldResult* out) override;
  btScalar calculateTimeOfImpact(btCollisionObject* a, btCollisionObject* b, const btDispatcherInfo& info,
                                 btManifoldResult* out) override {
    return inner_ ? inner_->calculateTimeOfImpact(a, b, info, out) : 1;
  }
  void getAllContactManifolds(btManifoldArray& manifolds) override {
    if (inner_) inner_->getAllContactManifolds(manifolds);
  }

private:
  void Free() {
    if (!inner_) return;
    inner_->~btCollisionAlgorithm();
    m_dispatcher->freeCollisionAlgorithm(inner_);
    inner_ = nullptr;
  }
  btCollisionAlgorithm* inner_ = nullptr;
  // The shapes inner_ was made for: a compound's member may be replaced.
  const btCollisionShape* shape0_ = nullptr;
  const btCollisionShape* shape1_ = nullptr;
};

// The pool the dispatcher takes algorithms from holds the largest of Bullet's own.
static_assert(sizeof(PlacedPartAlgorithm) <= sizeof(btConvexConvexAlgorithm));

void PlacedPartAlgorithm::processCollision(const btCollisionObjectWrapper* a, const btCollisionObjectWrapper* b,
                                           const btDispatcherInfo& info, btManifoldResult* out) {
  const Member memberA(*a), memberB(*b);
  const btCollisionObjectWrapper* wrapA = memberA.Get();
  const btCollisionObjectWrapper* wrapB = memberB.Get();
  // Parts whose boxes lie apart by more than the pair's contact reach have no contacts:
  // their pair is dropped, as Bullet's compound pair drops a member's, and the closest
  // points of every pair the broadphase's grown boxes put together are not sought.
  const btScalar reach = std::min(wrapA->getCollisionShape()->getContactBreakingThreshold(gContactBreakingThreshold),
                                  wrapB->getCollisionShape()->getContactBreakingThreshold(gContactBreakingThreshold));
  btVector3 lowA, highA, lowB, highB;
  memberA.Box(reach, lowA, highA);
  memberB.Box(0, lowB, highB);
  if (!TestAabbAgainstAabb2(lowA, highA, lowB, highB)) {
    Free();
    return;
  }
  if (inner_ && (wrapA->getCollisionShape() != shape0_ || wrapB->getCollisionShape() != shape1_)) Free();
  if (!inner_) {
    inner_ = m_dispatcher->findAlgorithm(wrapA, wrapB, nullptr, BT_CONTACT_POINT_ALGORITHMS);
    shape0_ = wrapA->getCollisionShape();
    shape1_ = wrapB->getCollisionShape();
    if (!inner_) return;
  }
  // The member stands for its body, as Bullet's compound pair hands it over: the same
  // body, contacts placed on it, the member's index as the part.
  const btCollisionObjectWrapper* was0 = out->getBody0Wrap();
  const btCollisionObjectWrapper* was1 = out->getBody1Wrap();
  for (const btCollisionObjectWrapper* wrap : {wrapA, wrapB}) {
    if (wrap == a || wrap == b) continue;
    if (out->getBody0Internal() == wrap->getCollisionObject()) {
      out->setBody0Wrap(wrap);
      out->setShapeIdentifiersA(-1, 0);
    } else {
      out->setBody1Wrap(wrap);
      out->setShapeIdentifiersB(-1, 0);
    }
  }
  inner_->processCollision(wrapA, wrapB, info, out);
  out->setBody0Wrap(was0);
  out->setBody1Wrap(was1);
}

}  // namespace

btCollisionAlgorithm* PlacedPartContacts::CreateFunc::CreateCollisionAlgorithm(
    btCollisionAlgorithmConstructionInfo& info, const btCollisionObjectWrapper* a,
    const btCollisionObjectWrapper* b) {
  if (!OnlyMember(*a) && !OnlyMember(*b)) {
    return configuration
        ->getCollisionAlgorithmCreateFunc(a->getCollisionShape()->getShapeType(),
                                          b->getCollisionShape()->getShapeType())
        ->CreateCollisionAlgorithm(info, a, b);
  }
  void* memory = info.m_dispatcher1->allocateCollisionAlgorithm(sizeof(PlacedPartAlgorithm));
  return new (memory) PlacedPartAlgorithm(info);
}

void PlacedPartContacts::Register(btCollisionDispatcher& dispatcher, btCollisionConfiguration& configuration) {
  create_.configuration = &configuration;
  for (int kind = 0; kind < MAX_BROADPHASE_COLLISION_TYPES; ++kind) {
    dispatcher.registerCollisionCreateFunc(COMPOUND_SHAPE_PROXYTYPE, kind, &create_);
    dispatcher.registerCollisionCreateFunc(kind, COMPOUND_SHAPE_PROXYTYPE, &create_);
  }
}

}  // namespace gh::phys
