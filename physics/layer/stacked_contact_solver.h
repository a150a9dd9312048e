#pragma once
// Bullet's sequential impulse solver (with friction_rows_solver.h's friction rows), with
// a last pass that carries weight down piles.
//
// Gauss-Seidel iterations move weight down a pile one body a sweep, diluted at each
// contact: twenty iterations leave the top of a pile of ten coins in almost free fall
// on the first step, and a coin 2 mm thick then sinks into the one below by most of
// that step's 2.7 mm fall. After the iterations, in an island whose pile is four high
// or more, shock propagation: the resting bodies of the island are levelled by their
// contacts outward from the static ones, and each level's contacts with the level
// below are solved again with the lower body held still (normal, then friction within
// the normal impulse), from the ground up, so that each body ends at rest on the one
// under it. The impulses so found warm-start
// the next step. A body coming in at a speed that bounces (kRestitutionThreshold) is
// hitting something, not resting on it: it is left to the iterations, as the pass
// would stop it on what it hits without pushing that; and so is what it touches, which
// the pass would stop on what lies under it, the blow taken by the ground.
#include <vector>

#include "physics/layer/friction_rows_solver.h"
#include "physics/layer/layer_common.h"

namespace gh::phys {

class StackedContactSolver : public FrictionRowsSolver {
protected:
  btScalar solveGroupCacheFriendlyIterations(btCollisionObject** bodies, int numBodies,
                                             btPersistentManifold** manifolds, int numManifolds,
                                             btTypedConstraint** constraints, int numConstraints,
                                             const btContactSolverInfo& info, btIDebugDraw* debugDrawer) override;

private:
  // Each solver body's level: 0 static, n resting on level n - 1; kUnlevelled for a
  // body no resting path reaches, kMovingBody for one coming in fast, kHitBody for one
  // it touches.
  static constexpr int kUnlevelled = 1 << 30;
  static constexpr int kMovingBody = -1;
  static constexpr int kHitBody = -2;
  // The deepest level reached.
  int Level();
  // Solves row c again with its body on `level` held still, its accumulated impulse
  // kept within [lo, hi]. False where c does not join `level` to the level above.
  bool SolveOnLower(btSolverConstraint& c, int level, btScalar lo, btScalar hi);

  // The lower level of the two that row c joins; -1 where it joins no two next levels.
  int LowerLevel(const btSolverConstraint& c) const;

  std::vector<int> levels_;
  // Contact rows by the lower level they join: level l's from starts_[l] in order_.
  std::vector<int> order_, starts_, fill_;
};

}  // namespace gh::phys
