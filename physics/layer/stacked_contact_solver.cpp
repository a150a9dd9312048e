#include "physics/layer/stacked_contact_solver.h"

#include <algorithm>
#include <cstdlib>

#include "physics/layer/step_tolerances.h"

namespace gh::phys {
namespace {

// Sweeps over one level's contacts: its four points on a flat end share the load only
// once solved a few times over.
constexpr int kLevelSweeps = 4;
// The fewest levels an island's pile has for the pass: the iterations alone carry the
// weight of two or three bodies down (three coins stay where they lie) at less cost.
constexpr int kLeastPile = 4;

}  // namespace

btScalar StackedContactSolver::solveGroupCacheFriendlyIterations(btCollisionObject** bodies, int numBodies,
                                                                 btPersistentManifold** manifolds, int numManifolds,
                                                                 btTypedConstraint** constraints, int numConstraints,
                                                                 const btContactSolverInfo& info,
                                                                 btIDebugDraw* debugDrawer) {
  const btScalar residual = FrictionRowsSolver::solveGroupCacheFriendlyIterations(bodies, numBodies, manifolds,
                                                                                  numManifolds, constraints,
                                                                                  numConstraints, info, debugDrawer);
  const int rows = m_tmpSolverContactConstraintPool.size();
  if (rows == 0) return residual;
  // A level above the first stands on a contact between two bodies that move: where no
  // contact joins two (boxes lying apart on the floor), there is no pile to level.
  bool stacked = false;
  for (int r = 0; r < rows && !stacked; ++r) {
    const btSolverConstraint& c = m_tmpSolverContactConstraintPool[r];
    stacked = !m_tmpSolverBodyPool[c.m_solverBodyIdA].internalGetInvMass().isZero() &&
              !m_tmpSolverBodyPool[c.m_solverBodyIdB].internalGetInvMass().isZero();
  }
  if (!stacked) return residual;
  const int deepest = Level();
  if (deepest < kLeastPile) return residual;
  // The rows joining a level to the one above, grouped by the lower level.
  starts_.assign(size_t(deepest) + 1, 0);
  for (int r = 0; r < rows; ++r) {
    const int lower = LowerLevel(m_tmpSolverContactConstraintPool[r]);
    if (lower >= 0) ++starts_[size_t(lower) + 1];
  }
  for (int level = 0; level < deepest; ++level) starts_[size_t(level) + 1] += starts_[size_t(level)];
  order_.resize(size_t(starts_[size_t(deepest)]));
  fill_.assign(starts_.begin(), starts_.end() - 1);
  for (int r = 0; r < rows; ++r) {
    const int lower = LowerLevel(m_tmpSolverContactConstraintPool[r]);
    if (lower >= 0) order_[size_t(fill_[size_t(lower)]++)] = r;
  }
  const int frictionRows = m_tmpSolverContactFrictionConstraintPool.size();
  for (int level = 0; level < deepest; ++level) {
    for (int sweep = 0; sweep < kLevelSweeps; ++sweep) {
      for (int k = starts_[size_t(level)]; k < starts_[size_t(level) + 1]; ++k) {
        const int r = order_[size_t(k)];
        btSolverConstraint& c = m_tmpSolverContactConstraintPool[r];
        SolveOnLower(c, level, c.m_lowerLimit, c.m_upperLimit);
        const btScalar limit = c.m_friction * c.m_appliedImpulse;
        // The point's friction rows follow one another, each naming its contact row.
        for (int f = c.m_frictionIndex; f < frictionRows; ++f) {
          btSolverConstraint& friction = m_tmpSolverContactFrictionConstraintPool[f];
          if (friction.m_frictionIndex != r) break;
          SolveOnLower(friction, level, -limit, limit);
        }
      }
    }
  }
  return residual;
}

int StackedContactSolver::Level() {
  const int n = m_tmpSolverBodyPool.size();
  levels_.assign(size_t(n), kUnlevelled);
  for (int i = 0; i < n; ++i) {
    const btSolverBody& body = m_tmpSolverBodyPool[i];
    if (body.internalGetInvMass().isZero()) {
      levels_[size_t(i)] = 0;
    } else if (body.m_linearVelocity.length2() > kRestitutionThreshold * kRestitutionThreshold) {
      levels_[size_t(i)] = kMovingBody;
    }
  }
  // A body a fast one comes into this step takes the blow in the iterations: held on
  // the one under it, it would stop the blow there as if the pile were bolted to the
  // ground. Only the bodies touched are left out; those under them still rest.
  const int rows = m_tmpSolverContactConstraintPool.size();
  for (int r = 0; r < rows; ++r) {
    const btSolverConstraint& c = m_tmpSolverContactConstraintPool[r];
    int& a = levels_[size_t(c.m_solverBodyIdA)];
    int& b = levels_[size_t(c.m_solverBodyIdB)];
    if (a == kMovingBody && b == kUnlevelled) b = kHitBody;
    if (b == kMovingBody && a == kUnlevelled) a = kHitBody;
  }
  // Relaxed over the contacts until settled: a pile's rows in any order take as many
  // walks as it is high.
  int deepest = 0;
  for (bool changed = true; changed;) {
    changed = false;
    for (int r = 0; r < rows; ++r) {
      const btSolverConstraint& c = m_tmpSolverContactConstraintPool[r];
      int& a = levels_[size_t(c.m_solverBodyIdA)];
      int& b = levels_[size_t(c.m_solverBodyIdB)];
      if (a < 0 || b < 0) continue;
      int& higher = a > b ? a : b;
      const int lower = std::min(a, b);
      if (lower != kUnlevelled && higher > lower + 1) {
        higher = lower + 1;
        deepest = std::max(deepest, higher);
        changed = true;
      }
    }
  }
  return deepest;
}

int StackedContactSolver::LowerLevel(const btSolverConstraint& c) const {
  const int a = levels_[size_t(c.m_solverBodyIdA)], b = levels_[size_t(c.m_solverBodyIdB)];
  if (a < 0 || b < 0 || a == kUnlevelled || b == kUnlevelled || std::abs(a - b) != 1) return -1;
  return std::min(a, b);
}

bool StackedContactSolver::SolveOnLower(btSolverConstraint& c, int level, btScalar lo, btScalar hi) {
  const int la = levels_[size_t(c.m_solverBodyIdA)], lb = levels_[size_t(c.m_solverBodyIdB)];
  const bool upperB = la == level && lb == level + 1;
  if (!upperB && !(lb == level && la == level + 1)) return false;
  if (!(c.m_jacDiagABInv > 0)) return true;
  btSolverBody& bodyA = m_tmpSolverBodyPool[c.m_solverBodyIdA];
  btSolverBody& bodyB = m_tmpSolverBodyPool[c.m_solverBodyIdB];
  // How far the row's relative speed falls short of its target, as the row's own
  // Gauss-Seidel update reads it.
  const btScalar speed = c.m_contactNormal1.dot(bodyA.internalGetDeltaLinearVelocity()) +
                         c.m_relpos1CrossNormal.dot(bodyA.internalGetDeltaAngularVelocity()) +
                         c.m_contactNormal2.dot(bodyB.internalGetDeltaLinearVelocity()) +
                         c.m_relpos2CrossNormal.dot(bodyB.internalGetDeltaAngularVelocity());
  const btScalar shortfall = (c.m_rhs - c.m_appliedImpulse * c.m_cfm) / c.m_jacDiagABInv - speed;
  btSolverBody& upper = m_tmpSolverBodyPool[upperB ? c.m_solverBodyIdB : c.m_solverBodyIdA];
  const btVector3& normal = upperB ? c.m_contactNormal2 : c.m_contactNormal1;
  const btVector3& arm = upperB ? c.m_relpos2CrossNormal : c.m_relpos1CrossNormal;
  const btVector3& angular = upperB ? c.m_angularComponentB : c.m_angularComponentA;
  // The upper body's inverse mass along the row alone.
  const btScalar inverse = normal.dot(normal * upper.internalGetInvMass()) + arm.dot(angular);
  if (!(inverse > SIMD_EPSILON)) return true;
  const btScalar sum = std::clamp(btScalar(c.m_appliedImpulse) + shortfall / inverse, lo, hi);
  const btScalar delta = sum - c.m_appliedImpulse;
  c.m_appliedImpulse = sum;
  upper.internalApplyImpulse(normal * upper.internalGetInvMass(), angular, delta);
  return true;
}

}  // namespace gh::phys
