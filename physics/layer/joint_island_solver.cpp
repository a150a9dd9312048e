#include "physics/layer/joint_island_solver.h"

#include <LinearMath/btScalar.h>

// solveGroupCacheFriendlyIterations runs Bullet 3.24's iterations and then more of its
// single iterations over the group, between passes that change the velocities of the
// solver's bodies (m_tmpSolverBodyPool, each a rigid body's companion while the group is
// solved, its velocity m_linearVelocity + m_externalForceImpulse + m_deltaLinearVelocity
// until the finish writes it back). Another version may keep its bodies' velocities
// otherwise, and the passes would then read and change the wrong ones.
static_assert(BT_BULLET_VERSION == 324, "JointIslandSolver works on the solver bodies of Bullet 3.24");

namespace gh::phys {

btScalar JointIslandSolver::solveGroupCacheFriendlyIterations(btCollisionObject** bodies, int numBodies,
                                                              btPersistentManifold** manifolds, int numManifolds,
                                                              btTypedConstraint** constraints, int numConstraints,
                                                              const btContactSolverInfo& info,
                                                              btIDebugDraw* debugDrawer) {
  const btScalar residual = StackedContactSolver::solveGroupCacheFriendlyIterations(bodies, numBodies, manifolds,
                                                                                    numManifolds, constraints,
                                                                                    numConstraints, info,
                                                                                    debugDrawer);
  if (numConstraints == 0 || !joints_.FindIslands(constraints, numConstraints)) return residual;
  joints_.PrepareVelocities(m_tmpSolverBodyPool);
  for (int round = 0; round < kRounds; ++round) {
    joints_.CorrectVelocities(m_tmpSolverBodyPool);
    for (int i = 0; i < kIterationsBetween; ++i)
      solveSingleIteration(i, bodies, numBodies, manifolds, numManifolds, constraints, numConstraints, info,
                           debugDrawer);
  }
  joints_.CorrectVelocities(m_tmpSolverBodyPool);
  return residual;
}

}  // namespace gh::phys
