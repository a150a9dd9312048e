#include "physics/layer/continuous_dynamics_world.h"

#include <algorithm>

#include "physics/layer/body.h"
#include "physics/layer/convex_parts.h"

namespace gh::phys {
namespace {

// Bodies whose points all move less than this in a step need no contacts at the time of
// impact, whatever they meet; two such bodies cannot meet fast enough to bounce.
constexpr btScalar kLeastReach = btScalar(0.005);

// The radius a body's points turn about its centre of mass (see the header).
btScalar TurningRadius(const btCollisionObject& object) { return object.getCcdSweptSphereRadius(); }

// How far two bodies may close in on each other in the step: bodies falling side by
// side do not.
btScalar PairReach(const btCollisionObject& a, const StepMotion& ma, const btCollisionObject& b, const StepMotion& mb,
                   btScalar timestep) {
  return ((ma.linear - mb.linear).length() + ma.angular.length() * TurningRadius(a) +
          mb.angular.length() * TurningRadius(b)) *
         timestep;
}

// How deep two bodies may overlap: the thinner sets it; one without convex parts has no
// say. 0 for two such bodies.
btScalar PairOverlap(const btCollisionObject& a, const btCollisionObject& b) {
  const btScalar overlapA = a.getCcdMotionThreshold(), overlapB = b.getCcdMotionThreshold();
  return overlapA > 0 && overlapB > 0 ? std::min(overlapA, overlapB) : std::max(overlapA, overlapB);
}

// A body stopped at its impact is placed this deep in what it hits, so that the next
// step's regular contacts find it touching.
constexpr btScalar kTouch = btScalar(0.0005);

}  // namespace

ContinuousDynamicsWorld::ContinuousDynamicsWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase,
                                                 btConstraintSolver* solver, btCollisionConfiguration* configuration)
    : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, configuration) {
  // Bullet's own island manager gives way to the one joined by contacts.
  if (m_ownsIslandManager) {
    m_islandManager->~btSimulationIslandManager();
    btAlignedFree(m_islandManager);
  }
  m_islandManager = &islands_;
  m_ownsIslandManager = false;
  // The solver bounces nothing; restitution comes after the step.
  getSolverInfo().m_restitutionVelocityThreshold = BT_LARGE_FLOAT;
}

ContinuousDynamicsWorld::~ContinuousDynamicsWorld() { Release(); }

void ContinuousDynamicsWorld::SetMotionLimits(btRigidBody& rigid) {
  btScalar thinnest = 0;
  ForEachConvexPart(*rigid.getCollisionShape(), btTransform::getIdentity(),
                    [&](const btConvexShape& part, const btTransform&, int) {
                      const btScalar t = HalfThickness(part);
                      if (thinnest == 0 || t < thinnest) thinnest = t;
                    });
  // 0 (no convex part: a mesh or a height field) takes the other body's.
  rigid.setCcdMotionThreshold(thinnest > 0 ? AllowedOverlap(thinnest, thinnest) : 0);
  rigid.setCcdSweptSphereRadius(rigid.getCollisionShape()->getAngularMotionDisc());
}

void ContinuousDynamicsWorld::createPredictiveContacts(btScalar timeStep) {
  // Runs after the step's forces are in and before its collision detection.
  timestep_ = timeStep;
  const btScalar least2 = kLeastReach * kLeastReach;
  for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
    btRigidBody* body = m_nonStaticRigidBodies[i];
    if (!body->isActive() || body->isStaticOrKinematicObject()) continue;
    const btVector3 v = body->getLinearVelocity() + body->getTotalForce() * (body->getInvMass() * timeStep);
    const btScalar turn = body->getAngularVelocity().length() * TurningRadius(*body);
    // (a + b)^2 <= 2 (a^2 + b^2): most bodies are told slow without a root.
    if (2 * (v.length2() + turn * turn) * timeStep * timeStep <= least2) continue;
    const btScalar reach = (v.length() + turn) * timeStep;
    if (reach <= kLeastReach) continue;
    moving_.push_back({body, reach});
    Body::FromObject(body)->SetReach(reach);
  }
}

void ContinuousDynamicsWorld::updateAabbs() {
  btDiscreteDynamicsWorld::updateAabbs();
  // Bullet's box holds the body where it is and where it would go without turning: a
  // fast body's holds all that its points can reach on the way.
  for (const Moving& m : moving_) {
    btRigidBody& rigid = *m.rigid;
    btBroadphaseProxy* proxy = rigid.getBroadphaseHandle();
    if (!proxy || m.reach <= rigid.getCcdMotionThreshold()) continue;
    btVector3 lo, hi;
    rigid.getCollisionShape()->getAabb(rigid.getWorldTransform(), lo, hi);
    const btVector3 travel = (rigid.getLinearVelocity() + rigid.getTotalForce() * (rigid.getInvMass() * timestep_)) *
                             timestep_;
    const btVector3 toLo = lo + travel, toHi = hi + travel;
    lo.setMin(toLo);
    hi.setMax(toHi);
    const btScalar around =
        rigid.getAngularVelocity().length() * TurningRadius(rigid) * timestep_ + rigid.getCcdMotionThreshold();
    lo -= btVector3(around, around, around);
    hi += btVector3(around, around, around);
    lo.setMin(proxy->m_aabbMin);
    hi.setMax(proxy->m_aabbMax);
    getBroadphase()->setAabb(proxy, lo, hi, m_dispatcher1);
  }
}

btPersistentManifold* ContinuousDynamicsWorld::ContactsAtImpact(btCollisionObject& a, btCollisionObject& b) {
  const btScalar reachA = Body::FromObject(&a)->Reach(), reachB = Body::FromObject(&b)->Reach();
  if (reachA <= 0 && reachB <= 0) return nullptr;
  const btScalar overlap = PairOverlap(a, b);
  if (overlap <= 0) return nullptr;
  const btScalar reach = PairReach(a, StepMotion::Of(a, timestep_), b, StepMotion::Of(b, timestep_), timestep_);
  if (reach <= overlap) return nullptr;
  btCollisionObject& mover = reachA >= reachB ? a : b;
  btCollisionObject& other = reachA >= reachB ? b : a;
  btPersistentManifold* manifold = getDispatcher()->getNewManifold(&a, &b);
  finder_.Find(mover, other, Body::FromObject(&other)->Surface(), timestep_, reach, overlap, *manifold);
  if (manifold->getNumContacts() == 0) {
    getDispatcher()->releaseManifold(manifold);
    return nullptr;
  }
  manifolds_.push_back({manifold, {&mover, &other}});
  return manifold;
}

void ContinuousDynamicsWorld::Accepted(btPersistentManifold& manifold) {
  // A manifold of contacts at the time of impact was made last in this step's list.
  auto made = std::find_if(manifolds_.rbegin(), manifolds_.rend(),
                           [&](const Made& m) { return m.manifold == &manifold; });
  if (made != manifolds_.rend()) {
    // The engine kept some: the body stops there. The solver never sees them.
    if (manifold.getNumContacts() > 0) hits_.push_back(made->hit);
    manifold.clearManifold();
    return;
  }
  // Two bodies that move less than kLeastReach (a resting pile) cannot come in fast
  // enough to bounce: their contacts are not looked at.
  const btScalar reach0 = std::max(Body::FromObject(manifold.getBody0())->Reach(), kLeastReach);
  const btScalar reach1 = std::max(Body::FromObject(manifold.getBody1())->Reach(), kLeastReach);
  if (reach0 + reach1 > ContactRestitution::kThreshold * timestep_) restitution_.Add(manifold, timestep_);
}

void ContinuousDynamicsWorld::integrateTransforms(btScalar timeStep) {
  StopAtImpacts(timeStep);
  // Bullet's integration, without its clamping of fast bodies' motion.
  btTransform predicted;
  for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
    btRigidBody* body = m_nonStaticRigidBodies[i];
    if (!body->isActive() || body->isStaticOrKinematicObject()) continue;
    body->predictIntegratedTransform(timeStep * body->getHitFraction(), predicted);
    body->proceedToTransform(predicted);
  }
  restitution_.Settle();
  Release();
}

void ContinuousDynamicsWorld::StopAtImpacts(btScalar timeStep) {
  // Each body's step runs this share of the way; a body's hit fraction holds it.
  for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) m_nonStaticRigidBodies[i]->setHitFraction(1);
  for (const Hit& hit : hits_) {
    // Along the motion the solve gave the two.
    const StepMotion mm = StepMotion::Solved(*hit.mover), mo = StepMotion::Solved(*hit.other);
    const btScalar reach = PairReach(*hit.mover, mm, *hit.other, mo, timeStep);
    const btScalar overlap = PairOverlap(*hit.mover, *hit.other);
    if (reach <= overlap) continue;
    btScalar stop = hit.mover->getHitFraction() * timeStep;
    SweepImpacts(*hit.mover, mm, *hit.other, mo, timeStep, reach, overlap, [&](const LeafImpact& impact) {
      // Back to where the two first touch, unless they touch when the step begins.
      Impact touch;
      const bool touches =
          FindImpact(impact.swept, impact.other, impact.impact.time, -kTouch, touch) && touch.time > 0;
      stop = std::min(stop, touches ? touch.time : impact.impact.time);
    });
    hit.mover->setHitFraction(stop / timeStep);
  }
}

void ContinuousDynamicsWorld::Release() {
  for (const Made& made : manifolds_) getDispatcher()->releaseManifold(made.manifold);
  manifolds_.clear();
  hits_.clear();
  restitution_.Clear();
  // The bodies' reach holds for this step only; none may outlive it (a body may be
  // destroyed before the next).
  for (const Moving& m : moving_) Body::FromObject(m.rigid)->SetReach(0);
  moving_.clear();
}

}  // namespace gh::phys
