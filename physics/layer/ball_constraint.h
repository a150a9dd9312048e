#pragma once
// Bullet's cone-twist constraint made firm for a light body far from its pivot (a ball
// on a rope, a link of a chain).
// - The rows that hold the two pivots together go along the arm (between the centres of
//   mass, through the pivot) and across it. Bullet takes them along the world's axes:
//   those rows are then coupled through the body's turning by about m L^2 / I (1,000
//   for a 5 cm ball 1 m down), and the solver's iterations leave them soft: the pendulum
//   swings slowly and its rope stretches.
// - The cone and twist rows turn the body about the pivot, yet Bullet gives them the
//   body's own inertia about its centre, not its inertia about the pivot: pushing on a
//   ball's small inertia, they turn it in place and the pivot rows undo it, so the body
//   swings past the cone. Each limit row is taken out of the space the pivot rows hold
//   (made independent of them, in the bodies' inverse masses): it then meets the
//   body's inertia about the pivot, and changes nothing the pivot rows keep. Where the
//   pivots hold together, the row asks what Bullet's asks. Only for a joint to a static
//   body or the world (ball_constraint.cpp says why).
// - A limit row starts before the limit (half way to it) and lets the body come on at
//   most as fast as reaches the limit at the end of the step: a body kicked into the
//   cone stops at it rather than one step's swing past it. Past the limit it pushes
//   back with the given bias, as Bullet's does.
// - The pivot rows take the drift of the pivots apart as the bodies turn
//   (turning_drift.h).
#include "physics/layer/layer_common.h"
#include "physics/layer/turning_drift.h"

namespace gh::phys {

class BallConstraint : public btConeTwistConstraint {
public:
  using btConeTwistConstraint::btConeTwistConstraint;
  // The cone's half angle and half the twist range, in radians; bias is the share of an
  // overshoot taken back per step.
  void SetLimits(btScalar cone, btScalar twist, btScalar bias);
  void getInfo1(btConstraintInfo1* info) override;
  void getInfo2(btConstraintInfo2* info) override;

private:
  // A limit row's error as Bullet gave it, made to look ahead.
  void LookAhead(btConstraintInfo2& info, int row, btScalar span) const;

  int rows_ = 3;
  TurningDrift drift_;
};

}  // namespace gh::phys
