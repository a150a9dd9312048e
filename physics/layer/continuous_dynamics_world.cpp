#include "physics/layer/continuous_dynamics_world.h"

#include <LinearMath/btScalar.h>

#include <algorithm>

#include "physics/layer/body.h"
#include "physics/layer/box_box_contacts.h"
#include "physics/layer/convex_parts.h"
#include "physics/layer/step_tolerances.h"

// integrateTransforms replaces Bullet 3.24's (the same integration without its clamping
// and its own continuous collision), predictUnconstraintMotion repeats 3.24's (damping,
// then the unhindered pose, for each body neither static nor kinematic) with more in the
// same walk, createPredictiveContacts and updateAabbs run where 3.24 runs them in a
// step, and the constructor swaps the island manager Bullet made for
// its own through the protected members. Another version may do more in those steps or
// make and free its island manager otherwise, and would then skip it or free the wrong
// object.
static_assert(BT_BULLET_VERSION == 324, "ContinuousDynamicsWorld overrides steps of Bullet 3.24's world");

namespace gh::phys {
namespace {

// How many places ahead predictUnconstraintMotion asks for a body's motion limits.
constexpr int kLimitsAhead = 4;

// The radius a body's points turn about its centre of mass (see the header).
btScalar TurningRadius(const btCollisionObject& object) { return Body::FromObject(&object)->TurningRadius(); }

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

// The motion bound: how far a body's points may go in the step, its turning included (m).
btScalar MotionBound(const StepMotion& motion, const btCollisionObject& object, btScalar timestep) {
  return (motion.linear.length() + motion.angular.length() * TurningRadius(object)) * timestep;
}

// Bullet's damping (3.24's btRigidBody::applyDamping; the layer never asks for its
// additional damping): each velocity scaled by (1 - damping)^timestep. Bodies mostly
// share their damping values, so each power is found once per value and step rather
// than twice per body.
class StepDamping {
public:
  explicit StepDamping(btScalar timestep) : timestep_(timestep) {}

  void Apply(btRigidBody& body) {
    const btScalar linear = Factor(linear_, body.getLinearDamping());
    if (linear != 1) body.setLinearVelocity(body.getLinearVelocity() * linear);
    const btScalar angular = Factor(angular_, body.getAngularDamping());
    if (angular != 1) body.setAngularVelocity(body.getAngularVelocity() * angular);
  }

private:
  struct Power {
    btScalar damping = -1;  // no damping is negative: the first body finds its power
    btScalar factor = 1;
  };
  btScalar Factor(Power& power, btScalar damping) {
    if (damping != power.damping) power = {damping, btPow(btScalar(1) - damping, timestep_)};
    return power.factor;
  }

  btScalar timestep_;
  Power linear_, angular_;
};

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

void ContinuousDynamicsWorld::SetMotionLimits(Body& body) {
  const btCollisionShape& shape = *body.Rigid().getCollisionShape();
  btScalar thinnest = 0;
  ForEachConvexPart(shape, btTransform::getIdentity(), [&](const btConvexShape& part, const btTransform&, int) {
    const btScalar t = HalfThickness(part);
    if (thinnest == 0 || t < thinnest) thinnest = t;
  });
  // A threshold of 0 (no convex part: a mesh or a height field) takes the other body's.
  // A ball turning about its centre moves no point of its surface closer to anything.
  body.SetMotionLimits(SweepThreshold(thinnest),
                       shape.getShapeType() == SPHERE_SHAPE_PROXYTYPE ? 0 : shape.getAngularMotionDisc());
}

void ContinuousDynamicsWorld::predictUnconstraintMotion(btScalar timeStep) {
  BT_PROFILE("predictUnconstraintMotion");
  // Bullet's pass (each body damped, and where it would go unhindered), and the motion
  // bounds in the same walk over the bodies: a body's bound reads only its own damped
  // velocities and this step's forces, and nothing runs between Bullet's two passes.
  timestep_ = timeStep;
  const btScalar least2 = kLeastMotion * kLeastMotion;
  const int count = m_nonStaticRigidBodies.size();
  StepDamping damping(timeStep);
  for (int i = 0; i < count; ++i) {
    // Each body's turning radius lies apart from its Bullet body, in the layer's: that of
    // a body a few places ahead comes while this one is worked on.
    if (i + kLimitsAhead < count) {
      if (const Body* ahead = Body::FromObject(m_nonStaticRigidBodies[i + kLimitsAhead]))
        ahead->PrefetchMotionLimits();
    }
    btRigidBody* body = m_nonStaticRigidBodies[i];
    if (body->isStaticOrKinematicObject()) continue;
    damping.Apply(*body);
    body->predictIntegratedTransform(timeStep, body->getInterpolationWorldTransform());
    if (!body->isActive()) continue;
    // Its velocities once this step's forces and torques act.
    const StepMotion motion = StepMotion::Of(*body, timeStep);
    const btVector3& v = motion.linear;
    // How fast its farthest point turns.
    const btScalar turn = motion.angular.length() * TurningRadius(*body);
    // (a + b)^2 <= 2 (a^2 + b^2): most bodies are told slow without a root.
    if (2 * (v.length2() + turn * turn) * timeStep * timeStep <= least2) continue;
    const btScalar bound = (v.length() + turn) * timeStep;
    if (bound <= kLeastMotion) continue;
    moving_.push_back({body, motion.linear, motion.angular, bound});
    Body::FromObject(body)->SetMotionBound(bound);
  }
}

void ContinuousDynamicsWorld::createPredictiveContacts(btScalar) {
  // Bullet's speculative contacts for its own continuous collision are not made; the
  // motion bounds were found with the damping (predictUnconstraintMotion).
}

void ContinuousDynamicsWorld::updateAabbs() {
  btDiscreteDynamicsWorld::updateAabbs();
  // Bullet's box holds the body where it is and where it would go without turning: a
  // fast body's holds all that its points can reach on the way.
  for (const Moving& m : moving_) {
    btRigidBody& rigid = *m.rigid;
    btBroadphaseProxy* proxy = rigid.getBroadphaseHandle();
    const btScalar threshold = Body::FromObject(&rigid)->SweepThreshold();
    if (!proxy || m.motionBound <= threshold) continue;
    const btScalar around = m.angular.length() * TurningRadius(rigid) * timestep_ + threshold;
    btVector3 lo, hi;
    SweptBox(*rigid.getCollisionShape(), rigid.getWorldTransform(), m.linear * timestep_, around, lo, hi);
    lo.setMin(proxy->m_aabbMin);
    hi.setMax(proxy->m_aabbMax);
    getBroadphase()->setAabb(proxy, lo, hi, m_dispatcher1);
  }
}

btScalar ContinuousDynamicsWorld::PairSweepThreshold(const btCollisionObject& a, const btCollisionObject& b) {
  const Body& bodyA = *Body::FromObject(&a);
  const Body& bodyB = *Body::FromObject(&b);
  const btScalar boundA = bodyA.MotionBound(), boundB = bodyB.MotionBound();
  if (boundA <= 0 && boundB <= 0) return 0;
  // The thinner body sets how far the pair may close in on regular contacts alone; one
  // without convex parts has no say.
  const btScalar thresholdA = bodyA.SweepThreshold(), thresholdB = bodyB.SweepThreshold();
  const btScalar threshold = thresholdA > 0 && thresholdB > 0 ? std::min(thresholdA, thresholdB)
                                                              : std::max(thresholdA, thresholdB);
  // Bodies that together go less far than that cannot close in deeper (a body's motion
  // bound is 0 below kLeastMotion).
  if (threshold <= 0 || boundA + boundB + 2 * kLeastMotion <= threshold) return 0;
  return threshold;
}

btScalar ContinuousDynamicsWorld::Closing(const btCollisionObject& a, const StepMotion& ma,
                                          const btCollisionObject& b, const StepMotion& mb, btScalar timestep) {
  return ((ma.linear - mb.linear).length() + ma.angular.length() * TurningRadius(a) +
          mb.angular.length() * TurningRadius(b)) *
         timestep;
}

bool ContinuousDynamicsWorld::Swept(const btCollisionObject& a, const btCollisionObject& b, btScalar timestep) {
  const btScalar threshold = PairSweepThreshold(a, b);
  return threshold > 0 &&
         Closing(a, StepMotion::Of(a, timestep), b, StepMotion::Of(b, timestep), timestep) > threshold;
}

btPersistentManifold* ContinuousDynamicsWorld::ContactsAtImpact(btCollisionObject& a, btCollisionObject& b) {
  const btScalar threshold = PairSweepThreshold(a, b);
  if (threshold <= 0) return nullptr;
  const StepMotion ma = StepMotion::Of(a, timestep_), mb = StepMotion::Of(b, timestep_);
  const btScalar closing = Closing(a, ma, b, mb, timestep_);
  if (closing <= threshold) return nullptr;
  const btScalar boundA = Body::FromObject(&a)->MotionBound(), boundB = Body::FromObject(&b)->MotionBound();
  const btScalar thinnest = ThinnestOfThreshold(threshold);
  const btScalar overlap = AllowedOverlap(thinnest, thinnest);
  btCollisionObject& mover = boundA >= boundB ? a : b;
  btCollisionObject& other = boundA >= boundB ? b : a;
  btPersistentManifold* manifold = getDispatcher()->getNewManifold(&a, &b);
  const btScalar impactShare = finder_.Find(mover, other, Body::FromObject(&other)->Surface(), timestep_, closing,
                                            overlap, *manifold);
  if (manifold->getNumContacts() == 0) {
    // Nothing hit on the paths the bodies have before the solve, which may still turn
    // one of them down onto the other: two boxes get speculative contacts at their
    // corners over the other's faces as far out as the pair may close in
    // (box_box_contacts.h).
    if (!AddCornersOverFaces(a, ma, b, mb, timestep_, -kCornerRounding, closing, *manifold)) {
      getDispatcher()->releaseManifold(manifold);
      return nullptr;
    }
    manifolds_.push_back({manifold, &mover, 0, false});
    return manifold;
  }
  const btScalar travelToImpact = impactShare * MotionBound(&mover == &a ? ma : mb, mover, timestep_);
  manifolds_.push_back({manifold, &mover, travelToImpact, true});
  return manifold;
}

void ContinuousDynamicsWorld::AcceptedAtImpact(btPersistentManifold& manifold) {
  // The pair's contacts at the time of impact were made last, by ContactsAtImpact.
  if (manifolds_.empty() || manifolds_.back().manifold != &manifold) return;
  const Made& made = manifolds_.back();
  if (made.atImpact) {
    restitution_.AddAtImpact(manifold, *made.mover, made.travelToImpact);
  } else {
    Accepted(manifold);
  }
}

void ContinuousDynamicsWorld::Accepted(btPersistentManifold& manifold) {
  // A pair whose impact stopped a body dead in the last step was left kImpactSink into
  // each other: pushed out of that overlap at a speed it keeps, the body would drift off.
  if (!stopped_.empty() &&
      std::binary_search(stopped_.begin(), stopped_.end(), PairOf(manifold.getBody0(), manifold.getBody1()))) {
    restitution_.AddSettling(manifold);
    return;
  }
  // Touching, they may pass on a bounce that reaches one of them.
  restitution_.AddTouching(manifold);
  // Two bodies that move less than kLeastMotion (a resting pile) cannot come in fast
  // enough to bounce: their contacts are not looked at.
  const btScalar bound0 = std::max(Body::FromObject(manifold.getBody0())->MotionBound(), kLeastMotion);
  const btScalar bound1 = std::max(Body::FromObject(manifold.getBody1())->MotionBound(), kLeastMotion);
  if (bound0 + bound1 > kRestitutionThreshold * timestep_) restitution_.AddRegular(manifold);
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
  // The stages that follow the integration in the step (see the header).
  restitution_.CorrectPositions(*getDispatcher());
  if (m_constraints.size() > 0 && joints_.FindIslands(&m_constraints[0], m_constraints.size()))
    joints_.CorrectPositions();
  restitution_.ApplyRestitution();
  Release();
}

void ContinuousDynamicsWorld::removeRigidBody(btRigidBody* body) {
  stopped_.erase(std::remove_if(stopped_.begin(), stopped_.end(),
                                [body](const Pair& p) { return p.first == body || p.second == body; }),
                 stopped_.end());
  btDiscreteDynamicsWorld::removeRigidBody(body);
}

void ContinuousDynamicsWorld::Release() {
  // The pairs whose contacts at the time of impact stopped a body dead settle in the next
  // step. (One that bounced leaves the overlap behind at its own speed.)
  stopping_.clear();
  restitution_.ForEachStoppedDead([&](const btPersistentManifold& m) {
    stopping_.push_back(PairOf(m.getBody0(), m.getBody1()));
  });
  std::sort(stopping_.begin(), stopping_.end());
  stopped_.swap(stopping_);
  for (const Made& made : manifolds_) getDispatcher()->releaseManifold(made.manifold);
  manifolds_.clear();
  restitution_.Clear();
  // The bodies' motion bounds hold for this step only; none may outlive it (a body may
  // be destroyed before the next).
  for (const Moving& m : moving_) Body::FromObject(m.rigid)->SetMotionBound(0);
  moving_.clear();
}

}  // namespace gh::phys
