#pragma once
// The world's solver: Bullet's sequential impulse solver with the pile pass
// (stacked_contact_solver.h), and the equality rows of ball and hinge joints solved
// exactly (joint_projection.h) inside the solve: after those, the joints' islands are
// made to hold, a few more iterations let the contacts and limits answer
// (a heavy body resting on light planks pushes them down through the contacts), and
// the islands are made to hold again. A group without such islands has the pile pass
// alone.
#include "physics/layer/joint_projection.h"
#include "physics/layer/layer_common.h"
#include "physics/layer/stacked_contact_solver.h"

namespace gh::phys {

class JointIslandSolver : public StackedContactSolver {
protected:
  btScalar solveGroupCacheFriendlyIterations(btCollisionObject** bodies, int numBodies,
                                             btPersistentManifold** manifolds, int numManifolds,
                                             btTypedConstraint** constraints, int numConstraints,
                                             const btContactSolverInfo& info, btIDebugDraw* debugDrawer) override;

private:
  // Rounds of an exact pass and then kIterationsBetween iterations, before the last pass.
  static constexpr int kRounds = 2;
  static constexpr int kIterationsBetween = 4;
  JointProjection joints_;
};

}  // namespace gh::phys
