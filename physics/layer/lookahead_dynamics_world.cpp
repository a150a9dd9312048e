#include "physics/layer/lookahead_dynamics_world.h"

#include <LinearMath/btScalar.h>

#include <algorithm>

#include "physics/layer/body.h"
#include "physics/layer/convex_parts.h"

// integrateTransforms replaces Bullet 3.24's (the same integration without its clamping
// and its own continuous collision), and the constructor swaps the island manager
// Bullet made for its own through the protected members. Another version may do more in
// that step or make and free its island manager otherwise, and would then skip it or
// free the wrong object.
static_assert(BT_BULLET_VERSION == 324, "LookaheadDynamicsWorld overrides steps of Bullet 3.24's world");

namespace gh::phys {
namespace {

// A pair needs contacts ahead of time when a step may bring its bodies closer than this
// share of the half thickness of the thinner one's thinnest part: slower ones sink at
// most that deep and their regular contacts push them back out on the side they came
// from.
constexpr btScalar kMotionShare = btScalar(0.5);
// Bodies whose points all move less than this in a step need none, whatever they meet.
constexpr btScalar kLeastReach = btScalar(0.005);
// After the step, a point this close to its surface has arrived on it, and one deeper
// than this in it is put back to half as deep.
constexpr btScalar kArrived = btScalar(0.01);
constexpr btScalar kSlop = btScalar(0.005);
constexpr int kSettleIterations = 16;

btScalar InverseMass(const btCollisionObject* object) {
  const btRigidBody* rigid = btRigidBody::upcast(object);
  return rigid && rigid->isActive() ? rigid->getInvMass() : 0;
}

// Whether the convex part of a body a contact reports (by its index in the body's
// compound, or -1) is round: a sphere or one stretched, or a capsule.
bool RoundAt(const btCollisionObject& body, int index) {
  const btCollisionShape* shape = body.getCollisionShape();
  if (shape->isCompound()) {
    const auto* compound = static_cast<const btCompoundShape*>(shape);
    if (index < 0 || index >= compound->getNumChildShapes()) return false;
    shape = compound->getChildShape(index);
  }
  const int kind = shape->getShapeType();
  return kind == SPHERE_SHAPE_PROXYTYPE || kind == MULTI_SPHERE_SHAPE_PROXYTYPE || kind == CAPSULE_SHAPE_PROXYTYPE;
}

// The radius a body's points turn about its centre of mass (see the header).
btScalar TurningRadius(const btCollisionObject& object) { return object.getCcdSweptSphereRadius(); }

}  // namespace

LookaheadDynamicsWorld::LookaheadDynamicsWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase,
                                               btConstraintSolver* solver, btCollisionConfiguration* configuration)
    : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, configuration) {
  // Bullet's own island manager gives way to the one joined by contacts.
  if (m_ownsIslandManager) {
    m_islandManager->~btSimulationIslandManager();
    btAlignedFree(m_islandManager);
  }
  m_islandManager = &islands_;
  m_ownsIslandManager = false;
}

LookaheadDynamicsWorld::~LookaheadDynamicsWorld() { Release(); }

void LookaheadDynamicsWorld::SetMotionLimits(btRigidBody& rigid) {
  btScalar thinnest = 0;
  ForEachConvexPart(*rigid.getCollisionShape(), btTransform::getIdentity(),
                    [&](const btConvexShape& part, const btTransform&, int) {
                      const btScalar t = HalfThickness(part);
                      if (thinnest == 0 || t < thinnest) thinnest = t;
                    });
  // 0 (no convex part: a mesh or a height field) takes the other body's.
  rigid.setCcdMotionThreshold(kMotionShare * thinnest);
  rigid.setCcdSweptSphereRadius(rigid.getCollisionShape()->getAngularMotionDisc());
}

void LookaheadDynamicsWorld::createPredictiveContacts(btScalar timeStep) {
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

void LookaheadDynamicsWorld::updateAabbs() {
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
    const btScalar around = rigid.getAngularVelocity().length() * TurningRadius(rigid) * timestep_ + kArrived;
    lo -= btVector3(around, around, around);
    hi += btVector3(around, around, around);
    lo.setMin(proxy->m_aabbMin);
    hi.setMax(proxy->m_aabbMax);
    getBroadphase()->setAabb(proxy, lo, hi, m_dispatcher1);
  }
}

btPersistentManifold* LookaheadDynamicsWorld::ContactsAhead(btCollisionObject& a, btCollisionObject& b) {
  const btScalar reachA = Body::FromObject(&a)->Reach(), reachB = Body::FromObject(&b)->Reach();
  if (reachA <= 0 && reachB <= 0) return nullptr;
  // The thinner body sets the pair's threshold; one without convex parts has none.
  const btScalar thresholdA = a.getCcdMotionThreshold(), thresholdB = b.getCcdMotionThreshold();
  const btScalar threshold = thresholdA > 0 && thresholdB > 0 ? std::min(thresholdA, thresholdB)
                                                              : std::max(thresholdA, thresholdB);
  if (threshold <= 0) return nullptr;
  // How far the two may close in the step: bodies falling side by side do not.
  const StepMotion ma = StepMotion::Of(a, timestep_), mb = StepMotion::Of(b, timestep_);
  const btScalar reach = ((ma.linear - mb.linear).length() + ma.angular.length() * TurningRadius(a) +
                          mb.angular.length() * TurningRadius(b)) *
                         timestep_;
  if (reach <= threshold) return nullptr;
  btCollisionObject& mover = reachA >= reachB ? a : b;
  btCollisionObject& other = reachA >= reachB ? b : a;
  btPersistentManifold* manifold = getDispatcher()->getNewManifold(&a, &b);
  finder_.Find(mover, other, Body::FromObject(&other)->Surface(), timestep_, reach, threshold, *manifold);
  if (manifold->getNumContacts() == 0) {
    getDispatcher()->releaseManifold(manifold);
    return nullptr;
  }
  manifolds_.push_back({manifold, &mover});
  return manifold;
}

void LookaheadDynamicsWorld::Accepted(btPersistentManifold& manifold) {
  // The manifold was made last in this step's list.
  auto made = std::find_if(manifolds_.rbegin(), manifolds_.rend(),
                           [&](const Made& m) { return m.manifold == &manifold; });
  if (made == manifolds_.rend()) return;
  const bool moverFirst = manifold.getBody0() == made->mover;
  const btCollisionObject& mover = *made->mover;
  const btCollisionObject& other = moverFirst ? *manifold.getBody1() : *manifold.getBody0();
  const StepMotion mm = StepMotion::Of(mover, timestep_), mo = StepMotion::Of(other, timestep_);
  for (int i = 0; i < manifold.getNumContacts(); ++i) {
    btManifoldPoint& p = manifold.getContactPoint(i);
    Point point;
    point.manifold = &manifold;
    point.index = i;
    point.moverFirst = moverFirst;
    // From the other body toward the mover.
    const btVector3 n = moverFirst ? p.m_normalWorldOnB : -p.m_normalWorldOnB;
    const btVector3& onMover = moverFirst ? p.m_positionWorldOnA : p.m_positionWorldOnB;
    const btVector3& onOther = moverFirst ? p.m_positionWorldOnB : p.m_positionWorldOnA;
    point.normal = other.getWorldTransform().getBasis().transpose() * n;
    point.onOther = other.getWorldTransform().invXform(onOther);
    point.onMover = mover.getWorldTransform().invXform(onMover);
    point.offset = onMover - mover.getWorldTransform().getOrigin();
    point.round = RoundAt(mover, moverFirst ? p.m_index0 : p.m_index1);
    point.elasticity = p.m_combinedRestitution;
    point.approach = n.dot(mm.VelocityAt(onMover) - mo.VelocityAt(onOther));
    points_.push_back(point);
    p.m_combinedRestitution = 0;
  }
}

void LookaheadDynamicsWorld::integrateTransforms(btScalar timeStep) {
  // Bullet's integration, without its clamping.
  btTransform predicted;
  for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
    btRigidBody* body = m_nonStaticRigidBodies[i];
    body->setHitFraction(1);
    if (!body->isActive() || body->isStaticOrKinematicObject()) continue;
    body->predictIntegratedTransform(timeStep, predicted);
    body->proceedToTransform(predicted);
  }
  if (!points_.empty()) {
    PutBack();
    Settle();
  }
  Release();
}

btScalar LookaheadDynamicsWorld::Gap(const Point& point, Ends& ends) const {
  const btCollisionObject* body0 = point.manifold->getBody0();
  const btCollisionObject* body1 = point.manifold->getBody1();
  ends.mover = btRigidBody::upcast(const_cast<btCollisionObject*>(point.moverFirst ? body0 : body1));
  ends.other = btRigidBody::upcast(const_cast<btCollisionObject*>(point.moverFirst ? body1 : body0));
  const btTransform& o = ends.other->getWorldTransform();
  const btTransform& m = ends.mover->getWorldTransform();
  ends.normal = o.getBasis() * point.normal;
  ends.onOther = o(point.onOther);
  // A round part's surface facing the other body stays where it was as the part turns;
  // a corner turns with it.
  ends.onMover = point.round ? m.getOrigin() + point.offset : m(point.onMover);
  return (ends.onMover - ends.onOther).dot(ends.normal);
}

void LookaheadDynamicsWorld::PutBack() {
  // The solver keeps each point out at the speed it has when the step begins; a body
  // that turns fast may still carry a point past its surface. It is moved back out.
  Ends ends;
  for (int pass = 0; pass < 3; ++pass) {
    bool moved = false;
    for (const Point& point : points_) {
      const btScalar gap = Gap(point, ends);
      if (gap >= -kSlop) continue;
      const btScalar wm = InverseMass(ends.mover), wo = InverseMass(ends.other);
      if (wm + wo <= 0) continue;
      const btVector3 shift = ends.normal * ((-gap - kSlop / 2) / (wm + wo));
      for (auto [rigid, share] : {std::pair{ends.mover, wm}, std::pair{ends.other, -wo}}) {
        if (share == 0) continue;
        btTransform t = rigid->getWorldTransform();
        t.setOrigin(t.getOrigin() + shift * share);
        rigid->setCenterOfMassTransform(t);
      }
      moved = true;
    }
    if (!moved) break;
  }
}

void LookaheadDynamicsWorld::Settle() {
  // A point that arrived keeps none of its approach; one that came in faster than the
  // restitution threshold leaves at its elasticity times that speed.
  const btScalar threshold = getSolverInfo().m_restitutionVelocityThreshold;
  Ends ends;
  for (Point& point : points_) point.arrived = Gap(point, ends) <= kArrived;
  for (int iteration = 0; iteration < kSettleIterations; ++iteration) {
    for (Point& point : points_) {
      if (!point.arrived) continue;
      Gap(point, ends);
      const btScalar wm = InverseMass(ends.mover), wo = InverseMass(ends.other);
      if (wm + wo <= 0) continue;
      const btVector3& n = ends.normal;
      const btVector3 rm = ends.onMover - ends.mover->getCenterOfMassPosition();
      const btVector3 ro = ends.onOther - ends.other->getCenterOfMassPosition();
      btScalar k = wm + wo, vn = 0;
      if (wm > 0) {
        k += n.dot((ends.mover->getInvInertiaTensorWorld() * rm.cross(n)).cross(rm));
        vn += n.dot(ends.mover->getVelocityInLocalPoint(rm));
      }
      if (wo > 0) {
        k += n.dot((ends.other->getInvInertiaTensorWorld() * ro.cross(n)).cross(ro));
        vn -= n.dot(ends.other->getVelocityInLocalPoint(ro));
      }
      const btScalar target = -point.approach > threshold ? -point.approach * point.elasticity : 0;
      const btScalar total = std::max(point.impulse + (target - vn) / k, btScalar(0));
      const btScalar j = total - point.impulse;
      point.impulse = total;
      if (wm > 0) ends.mover->applyImpulse(n * j, rm);
      if (wo > 0) ends.other->applyImpulse(-n * j, ro);
    }
  }
}

void LookaheadDynamicsWorld::Release() {
  for (const Made& made : manifolds_) getDispatcher()->releaseManifold(made.manifold);
  manifolds_.clear();
  points_.clear();
  // The bodies' reach holds for this step only; none may outlive it (a body may be
  // destroyed before the next).
  for (const Moving& m : moving_) Body::FromObject(m.rigid)->SetReach(0);
  moving_.clear();
}

}  // namespace gh::phys
