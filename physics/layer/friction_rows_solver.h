#pragma once
// Bullet's sequential impulse solver, with friction held along two directions where a
// contact rests on a slope.
//
// Bullet gives each contact one friction row: along the way it slides as the solve
// begins, or, where it does not slide yet, along any direction across the normal, and
// nothing holds it across that row. Where the other contacts turn a contact's slip in
// the solve, that row lies the wrong way: of three crates stacked on a slope, the slope
// stops the bottom one, the row between it and the middle one lay along the slip found
// before, and the middle one slid on across it; the slip swung from side to side step
// after step, and the stack crept, overhung and toppled. A contact on a slope (the pull
// of gravity and forces on its bodies lying across its normal) gets a second row square
// to the first, as static friction holds every way, where both its bodies move, or where
// one lies on a body that does not move without sliding on it. A body sliding on one
// that does not move keeps the one row along its slide, as kinetic friction acts (with
// two, a crate sliding down a slope slowed); and so does a contact whose pull lies along
// its normal (a level pile: ten light coins stacked flat, with two, rocked and sank into
// one another; a wheel spun up in place hopped as it slipped).
#include "physics/layer/layer_common.h"

namespace gh::phys {

class FrictionRowsSolver : public btSequentialImpulseConstraintSolver {
protected:
  void convertContacts(btPersistentManifold** manifolds, int count, const btContactSolverInfo& info) override;
  // Keeps the second rows' impulses on their points (Bullet keeps them only where every
  // contact has two), for the next step's warm start and the contacts' forces.
  btScalar solveGroupCacheFriendlyFinish(btCollisionObject** bodies, int count,
                                         const btContactSolverInfo& info) override;

private:
  // Whether the manifold's contacts get two rows.
  bool HeldBothWays(btPersistentManifold& manifold, btScalar timeStep);
};

}  // namespace gh::phys
