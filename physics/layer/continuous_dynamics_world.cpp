#include "physics/layer/continuous_dynamics_world.h"

#include <LinearMath/btScalar.h>

#include <algorithm>

#include "physics/layer/body.h"
#include "physics/layer/convex_parts.h"

// integrateTransforms replaces Bullet 3.24's (the same integration without its clamping
// and its own continuous collision), createPredictiveContacts and updateAabbs run where
// 3.24 runs them in a step, and the constructor swaps the island manager Bullet made for
// its own through the protected members. Another version may do more in those steps or
// make and free its island manager otherwise, and would then skip it or free the wrong
// object.
static_assert(BT_BULLET_VERSION == 324, "ContinuousDynamicsWorld overrides steps of Bullet 3.24's world");

namespace gh::phys {
namespace {

// Bodies whose points all move less than this in a step need no contacts at the time of
// impact, whatever they meet; two such bodies cannot meet fast enough to bounce.
constexpr btScalar kLeastReach = btScalar(0.005);
// A pair whose bodies close in on each other by less than this share of the thinner
// one's thinnest half thickness in a step is held by its regular contacts, as Bullet
// holds it; only deeper steps are swept for the time of impact. Lower, a pile's bodies
// pressing into each other are swept every step, to find nothing.
constexpr btScalar kRegularShare = btScalar(0.5);

// The radius a body's points turn about its centre of mass (see the header).
btScalar TurningRadius(const btCollisionObject& object) { return object.getCcdSweptSphereRadius(); }

// Where a step takes a body, however fast it turns: Bullet's integration, without its
// hold on the turn (the caller holds what needs holding).
void Integrate(const btTransform& from, const btVector3& linear, const btVector3& angular, btScalar timestep,
               btTransform& to) {
  to.setOrigin(from.getOrigin() + linear * timestep);
  const btScalar spin = angular.length();
  // Small turns by the series that does not divide by the spin, as Bullet's.
  const btVector3 axis = spin * timestep < btScalar(0.001)
                             ? angular * (btScalar(0.5) * timestep -
                                          timestep * timestep * timestep * btScalar(0.020833333333) * spin * spin)
                             : angular * (btSin(btScalar(0.5) * spin * timestep) / spin);
  btQuaternion turned = btQuaternion(axis.x(), axis.y(), axis.z(), btCos(btScalar(0.5) * spin * timestep)) *
                        from.getRotation();
  turned.safeNormalize();
  to.setRotation(turned);
}

// How fast a body's farthest point turns in the step: the part of its spin that moves
// its surface, as far as the step turns it.
btScalar TurningSpeed(const btRigidBody& rigid, btScalar timestep) {
  return StepSpin(SurfaceSpin(rigid, rigid.getAngularVelocity()), timestep).length() * TurningRadius(rigid);
}

// How far a body may go in the step, its turning included.
btScalar Reach(const StepMotion& motion, const btCollisionObject& object, btScalar timestep) {
  return (motion.linear.length() + motion.angular.length() * TurningRadius(object)) * timestep;
}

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
  rigid.setCcdMotionThreshold(kRegularShare * thinnest);
  // A ball turning about its centre moves no point of its surface closer to anything.
  const btCollisionShape& shape = *rigid.getCollisionShape();
  rigid.setCcdSweptSphereRadius(shape.getShapeType() == SPHERE_SHAPE_PROXYTYPE ? 0 : shape.getAngularMotionDisc());
}

void ContinuousDynamicsWorld::createPredictiveContacts(btScalar timeStep) {
  // Runs after the step's forces are in and before its collision detection.
  timestep_ = timeStep;
  const btScalar least2 = kLeastReach * kLeastReach;
  for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
    btRigidBody* body = m_nonStaticRigidBodies[i];
    if (!body->isActive() || body->isStaticOrKinematicObject()) continue;
    const btVector3 v = body->getLinearVelocity() + body->getTotalForce() * (body->getInvMass() * timeStep);
    const btScalar turn = TurningSpeed(*body, timeStep);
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
    const btScalar around = TurningSpeed(rigid, timestep_) * timestep_ + rigid.getCcdMotionThreshold();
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
  // The thinner body sets how far the pair may close in on regular contacts alone; one
  // without convex parts has no say.
  const btScalar gateA = a.getCcdMotionThreshold(), gateB = b.getCcdMotionThreshold();
  const btScalar gate = gateA > 0 && gateB > 0 ? std::min(gateA, gateB) : std::max(gateA, gateB);
  // Bodies that together go less far than that cannot close in deeper (a body's reach
  // is 0 below kLeastReach).
  if (gate <= 0 || reachA + reachB + 2 * kLeastReach <= gate) return nullptr;
  // How far the two may close in the step: bodies falling side by side do not.
  const StepMotion ma = StepMotion::Of(a, timestep_), mb = StepMotion::Of(b, timestep_);
  const btScalar reach = ((ma.linear - mb.linear).length() + ma.angular.length() * TurningRadius(a) +
                          mb.angular.length() * TurningRadius(b)) *
                         timestep_;
  if (reach <= gate) return nullptr;
  const btScalar thinnest = gate / kRegularShare;
  const btScalar overlap = AllowedOverlap(thinnest, thinnest);
  btCollisionObject& mover = reachA >= reachB ? a : b;
  btCollisionObject& other = reachA >= reachB ? b : a;
  btPersistentManifold* manifold = getDispatcher()->getNewManifold(&a, &b);
  const btScalar first = finder_.Find(mover, other, Body::FromObject(&other)->Surface(), timestep_, reach, overlap,
                                      *manifold);
  if (manifold->getNumContacts() == 0) {
    getDispatcher()->releaseManifold(manifold);
    return nullptr;
  }
  manifolds_.push_back({manifold, &mover, first * Reach(&mover == &a ? ma : mb, mover, timestep_)});
  return manifold;
}

void ContinuousDynamicsWorld::Accepted(btPersistentManifold& manifold) {
  // A manifold of contacts at the time of impact was made last in this step's list.
  auto made = std::find_if(manifolds_.rbegin(), manifolds_.rend(),
                           [&](const Made& m) { return m.manifold == &manifold; });
  if (made != manifolds_.rend()) {
    restitution_.Add(manifold, made->mover, made->first);
    return;
  }
  // Two bodies that move less than kLeastReach (a resting pile) cannot come in fast
  // enough to bounce: their contacts are not looked at.
  const btScalar reach0 = std::max(Body::FromObject(manifold.getBody0())->Reach(), kLeastReach);
  const btScalar reach1 = std::max(Body::FromObject(manifold.getBody1())->Reach(), kLeastReach);
  if (reach0 + reach1 > ContactRestitution::kThreshold * timestep_) restitution_.Add(manifold, nullptr, -1);
}

void ContinuousDynamicsWorld::integrateTransforms(btScalar timeStep) {
  // Bullet's integration, without its clamping of fast bodies' motion. The part of a
  // body's spin that moves its surface is held to 45 degrees a step, as Bullet turns a
  // body, its speed with it, so that what the solver and the sweeps take for its points'
  // speed is how fast they move. The rest (a ball's spin, a wheel's about its axle) moves
  // no point of its surface: it keeps its speed and turns the body as far as it goes.
  btTransform predicted;
  for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
    btRigidBody* body = m_nonStaticRigidBodies[i];
    body->setHitFraction(1);
    if (!body->isActive() || body->isStaticOrKinematicObject()) continue;
    const btVector3 spin = body->getAngularVelocity();
    const btVector3 surface = SurfaceSpin(*body, spin);
    const btVector3 held = StepSpin(surface, timeStep);
    if (held != surface) body->setAngularVelocity(spin - surface + held);
    Integrate(body->getWorldTransform(), body->getLinearVelocity(), body->getAngularVelocity(), timeStep, predicted);
    body->proceedToTransform(predicted);
  }
  restitution_.PutBack();
  restitution_.Settle();
  Release();
}

void ContinuousDynamicsWorld::Release() {
  for (const Made& made : manifolds_) getDispatcher()->releaseManifold(made.manifold);
  manifolds_.clear();
  restitution_.Clear();
  // The bodies' reach holds for this step only; none may outlive it (a body may be
  // destroyed before the next).
  for (const Moving& m : moving_) Body::FromObject(m.rigid)->SetReach(0);
  moving_.clear();
}

}  // namespace gh::phys
