#include "physics/layer/swept_dynamics_world.h"

#include <algorithm>

#include "physics/layer/body.h"
#include "physics/layer/collision.h"
#include "physics/layer/world.h"

namespace gh::phys {
namespace {

// How much deeper than it was a part that a sweep stops goes into what it met (at most
// half its own half thickness): enough that the next step's contact is sure to find it
// and takes the speed away, too little to come out on the far side of a thin plate.
constexpr btScalar kStopDepth = btScalar(0.01);

// The nearest hit of a moving part that the engine lets stop the body.
class SweepResult : public btCollisionWorld::ClosestConvexResultCallback {
public:
  SweepResult(World& world, Body& body, const btVector3& from, const btVector3& to)
      : ClosestConvexResultCallback(from, to), world_(world), body_(body) {
    const btBroadphaseProxy* proxy = body.Rigid().getBroadphaseHandle();
    m_collisionFilterGroup = proxy->m_collisionFilterGroup;
    m_collisionFilterMask = proxy->m_collisionFilterMask;
  }

  bool needsCollision(btBroadphaseProxy* proxy) const override {
    if (!ClosestConvexResultCallback::needsCollision(proxy)) return false;
    const auto* other = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    if (other == &body_.Rigid()) return false;
    const Body* hit = Body::FromObject(other);
    if (!hit || hit->dead) return false;
    // Linked by a joint without collision, or both at rest.
    return world_.Dynamics().getDispatcher()->needsCollision(&body_.Rigid(), other);
  }

  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
    Body* hit = Body::FromObject(r.m_hitCollisionObject);
    if (world_.sweepFilter && !world_.sweepFilter(&body_, hit, hit->GetCollision()->HitId(r.m_localShapeInfo), 0))
      return m_closestHitFraction;
    return ClosestConvexResultCallback::addSingleResult(r, normalInWorldSpace);
  }

  btRigidBody& Self() const { return body_.Rigid(); }

private:
  World& world_;
  Body& body_;
};

// Hands every body whose box the part's sweep passes to the query, each with the depth
// the part may reach in it.
class PartSweep : public btBroadphaseRayCallback {
public:
  PartSweep(SweptDynamicsWorld& world, const btConvexShape& part, const btTransform& from, const btTransform& to,
            btScalar stopDepth, SweepResult& result)
      : world_(world), part_(part), from_(from), to_(to), stopDepth_(stopDepth), result_(result) {
    const btVector3 motion = to.getOrigin() - from.getOrigin();
    const btVector3 dir = motion.fuzzyZero() ? btVector3(0, 0, 0) : motion.normalized();
    for (int i = 0; i < 3; ++i) {
      m_rayDirectionInverse[i] = dir[i] == 0 ? BT_LARGE_FLOAT : 1 / dir[i];
      m_signs[i] = m_rayDirectionInverse[i] < 0;
    }
    m_lambda_max = dir.dot(motion);
  }

  bool process(const btBroadphaseProxy* proxy) override {
    if (result_.m_closestHitFraction <= 0) return false;
    auto* object = static_cast<btCollisionObject*>(proxy->m_clientObject);
    if (!result_.needsCollision(object->getBroadphaseHandle())) return true;
    const btScalar depth = world_.Penetration(result_.Self(), *object) + stopDepth_;
    btCollisionWorld::objectQuerySingle(&part_, from_, to_, object, object->getCollisionShape(),
                                        object->getWorldTransform(), result_, depth);
    return true;
  }

private:
  SweptDynamicsWorld& world_;
  const btConvexShape& part_;
  btTransform from_, to_;
  btScalar stopDepth_;
  SweepResult& result_;
};

}  // namespace

btScalar HalfThickness(const btConvexShape& part) {
  btVector3 lo, hi;
  part.getAabb(btTransform::getIdentity(), lo, hi);
  const btVector3 half = (hi - lo) * btScalar(0.5);
  return half[half.minAxis()];
}

void SweptDynamicsWorld::integrateTransforms(btScalar timeStep) {
  // Bullet's integration, with the sweep in place of its own clamping.
  btTransform predicted;
  for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
    btRigidBody* body = m_nonStaticRigidBodies[i];
    body->setHitFraction(1);
    if (!body->isActive() || body->isStaticOrKinematicObject()) continue;
    body->predictIntegratedTransform(timeStep, predicted);
    const btScalar threshold = body->getCcdSquareMotionThreshold();
    if (threshold > 0 && (predicted.getOrigin() - body->getWorldTransform().getOrigin()).length2() > threshold) {
      const btScalar fraction = SweepFraction(*body, predicted);
      if (fraction < 1) {
        body->setHitFraction(fraction);
        body->predictIntegratedTransform(timeStep * fraction, predicted);
        body->setHitFraction(0);
      }
    }
    body->proceedToTransform(predicted);
  }
}

btScalar SweptDynamicsWorld::SweepFraction(btRigidBody& rigid, const btTransform& to) {
  Body* body = Body::FromObject(&rigid);
  if (!body || !rigid.getBroadphaseHandle()) return 1;
  btScalar fraction = 1;
  const btTransform& from = rigid.getWorldTransform();
  ForEachConvexPart(*rigid.getCollisionShape(), btTransform::getIdentity(),
                    [&](const btConvexShape& part, const btTransform& place) {
                      const btTransform a = from * place, b = to * place;
                      SweepResult result(owner_, *body, a.getOrigin(), b.getOrigin());
                      // A part that meets something later than another did cannot stop the body sooner.
                      result.m_closestHitFraction = fraction;
                      PartSweep sweep(*this, part, a, b, std::min(kStopDepth, btScalar(0.5) * HalfThickness(part)),
                                      result);
                      // The part's box as it turns on the way, as Bullet's own sweeps take it.
                      btVector3 linear, angular, lo, hi;
                      btTransformUtil::calculateVelocity(a, b, 1, linear, angular);
                      btTransform turn(a.getRotation());
                      part.calculateTemporalAabb(turn, btVector3(0, 0, 0), angular, 1, lo, hi);
                      getBroadphase()->rayTest(a.getOrigin(), b.getOrigin(), sweep, lo, hi);
                      fraction = result.m_closestHitFraction;
                    });
  return fraction;
}

btScalar SweptDynamicsWorld::Penetration(btCollisionObject& a, btCollisionObject& b) {
  btBroadphasePair* pair =
      getBroadphase()->getOverlappingPairCache()->findPair(a.getBroadphaseHandle(), b.getBroadphaseHandle());
  if (!pair || !pair->m_algorithm) return 0;
  manifolds_.resize(0);
  pair->m_algorithm->getAllContactManifolds(manifolds_);
  btScalar deepest = 0;
  for (int i = 0; i < manifolds_.size(); ++i) {
    for (int k = 0; k < manifolds_[i]->getNumContacts(); ++k)
      deepest = std::max(deepest, -manifolds_[i]->getContactPoint(k).getDistance());
  }
  return deepest;
}

}  // namespace gh::phys
