#pragma once
// The drift of a joint's two pivots apart as its bodies turn. The solver makes the
// pivots' velocities meet, but a turning body carries its pivot along an arc, not along
// the pivot's velocity: in a step the pivot strays from the line by the arc's bend, about
// w^2 r dt^2 / 2, and the joint's correction takes back a fifth of a gap a step. Two bars
// spinning at 30 rad/s about the ball joint between them stood 12 cm apart; a ragdoll's
// arms whipped round as it landed opened its elbows by 9. The pivot rows are asked to
// close in the step the gap the turning would open, so the pivots end the step together.
//
// The drift is foretold from the spins the bodies have as the step begins. A spin that
// rose since the last step is taken only at the last step's size: what spun the body up
// (a heavy body landing on a plank) may stop it again within the step, and the pivots
// would be pulled together against a drift that never comes (a plank bridge under a
// dropped crate shook apart).
#include "physics/layer/layer_common.h"

namespace gh::phys {

class TurningDrift {
public:
  // Adds the drift to the first three rows of a constraint's rows, its pivot rows (each
  // along the axis of its linear part, body A's pivot following body B's); armA and armB
  // are the pivots from their bodies' centres of mass, in the world.
  void AddToPivotRows(btTypedConstraint::btConstraintInfo2& info, const btRigidBody& a, const btRigidBody& b,
                      const btVector3& armA, const btVector3& armB);

private:
  // The spin the drift is foretold with; `before` becomes the spin now.
  btVector3 Steady(const btVector3& now, btVector3& before) const;

  btVector3 spinA_{0, 0, 0}, spinB_{0, 0, 0};  // as the last step began
  bool known_ = false;                         // a step has been seen
};

}  // namespace gh::phys
