#include "physics/layer/friction_rows_solver.h"

#include "physics/layer/contact_joint.h"

// A pair's friction rows are made by Bullet 3.24's own conversion of its contacts, one
// or two a contact as the solver's mode says, each contact's rows one after the other;
// another version may lay out its rows otherwise.
static_assert(BT_BULLET_VERSION == 324, "FrictionRowsSolver relies on how Bullet 3.24 lays out friction rows");

namespace gh::phys {
namespace {

// The least slope, as the sine of the angle between a contact's normal and the pull on
// its bodies, that takes a second row.
constexpr btScalar kLeastSlope = btScalar(0.02);

bool Moves(const btCollisionObject* object) {
  const btRigidBody* rigid = btRigidBody::upcast(object);
  return rigid && rigid->getInvMass() > 0;
}

btVector3 VelocityAt(const btCollisionObject* object, const btVector3& point) {
  const btRigidBody* rigid = btRigidBody::upcast(object);
  return rigid ? rigid->getVelocityInLocalPoint(point - rigid->getCenterOfMassPosition()) : btVector3(0, 0, 0);
}

// Whether one of the manifold's points slides as the step begins.
bool Slides(const btPersistentManifold& manifold) {
  for (int i = 0; i < manifold.getNumContacts(); ++i) {
    const btManifoldPoint& point = manifold.getContactPoint(i);
    const btVector3 relative = VelocityAt(manifold.getBody0(), point.m_positionWorldOnA) -
                               VelocityAt(manifold.getBody1(), point.m_positionWorldOnB);
    const btVector3 slip = relative - point.m_normalWorldOnB * point.m_normalWorldOnB.dot(relative);
    if (slip.length2() > ContactEntry::kSlidingSpeed * ContactEntry::kSlidingSpeed) return true;
  }
  return false;
}

}  // namespace

bool FrictionRowsSolver::HeldBothWays(btPersistentManifold& manifold, btScalar timeStep) {
  const bool moves0 = Moves(manifold.getBody0()), moves1 = Moves(manifold.getBody1());
  if (manifold.getNumContacts() == 0 || !(moves0 || moves1)) return false;
  const int id0 = getOrInitSolverBody(const_cast<btCollisionObject&>(*manifold.getBody0()), timeStep);
  const int id1 = getOrInitSolverBody(const_cast<btCollisionObject&>(*manifold.getBody1()), timeStep);
  // What the step's gravity and forces add to the two bodies' speeds, together.
  const btVector3 pull = m_tmpSolverBodyPool[id0].m_externalForceImpulse +
                         m_tmpSolverBodyPool[id1].m_externalForceImpulse;
  const btVector3& normal = manifold.getContactPoint(0).m_normalWorldOnB;
  const btVector3 across = pull - normal * normal.dot(pull);
  if (!(across.length2() > kLeastSlope * kLeastSlope * pull.length2())) return false;
  return (moves0 && moves1) || !Slides(manifold);
}

void FrictionRowsSolver::convertContacts(btPersistentManifold** manifolds, int count,
                                         const btContactSolverInfo& info) {
  // Two rows lie along fixed directions across the normal, the same step after step
  // while the normal stays, so that each warm-starts from last step's impulse along its
  // own way (turned with the slip, each began from an impulse found along another).
  btContactSolverInfo held = info;
  held.m_solverMode |= SOLVER_USE_2_FRICTION_DIRECTIONS | SOLVER_DISABLE_VELOCITY_DEPENDENT_FRICTION_DIRECTION;
  for (int i = 0; i < count; ++i) {
    btPersistentManifold& manifold = *manifolds[i];
    convertContact(&manifold, HeldBothWays(manifold, info.m_timeStep) ? held : info);
  }
}

btScalar FrictionRowsSolver::solveGroupCacheFriendlyFinish(btCollisionObject** bodies, int count,
                                                           const btContactSolverInfo& info) {
  // A row after a contact's first that names the same contact is its second.
  const int contacts = m_tmpSolverContactConstraintPool.size();
  const int rows = m_tmpSolverContactFrictionConstraintPool.size();
  for (int c = 0; c < contacts; ++c) {
    const btSolverConstraint& contact = m_tmpSolverContactConstraintPool[c];
    auto* point = static_cast<btManifoldPoint*>(contact.m_originalContactPoint);
    if (!point) continue;
    const int second = contact.m_frictionIndex + 1;
    const bool two = second < rows && m_tmpSolverContactFrictionConstraintPool[second].m_frictionIndex == c;
    point->m_appliedImpulseLateral2 = two ? m_tmpSolverContactFrictionConstraintPool[second].m_appliedImpulse : 0;
  }
  return btSequentialImpulseConstraintSolver::solveGroupCacheFriendlyFinish(bodies, count, info);
}

}  // namespace gh::phys
