#pragma once
// Bullet's hinge with a limit that holds like a contact. Bullet's limit row appears only
// once the hinge is past its limit, and then pushes back with a few per cent of the error
// a step: a knee swung hard goes a whole step's turn past its stop (tens of degrees when
// a ragdoll lands) and creeps back over a quarter of a second. Here a limited hinge always
// has a limit row, for the limit it is headed to, as a speculative contact would: the
// hinge may turn toward that limit at most as fast as reaches it by the end of the step,
// so it stops there however fast it comes. Past the limit the row pushes back with the
// given bias. Its pivot rows take the drift of the pivots apart as the bodies turn
// (turning_drift.h).
#include "physics/layer/layer_common.h"
#include "physics/layer/turning_drift.h"

namespace gh::phys {

class HingeConstraint : public btHingeConstraint {
public:
  using btHingeConstraint::btHingeConstraint;
  // The range in radians; low above high leaves the hinge free. bias is the share of an
  // overshoot taken back per step.
  void SetLimits(btScalar low, btScalar high, btScalar bias);
  void getInfo1(btConstraintInfo1* info) override;
  void getInfo2(btConstraintInfo2* info) override;

private:
  bool limited_ = false;
  btScalar middle_ = 0, half_ = 0, bias_ = 0;
  bool solveLimit_ = false;  // this step has the limit row
  TurningDrift drift_;
};

}  // namespace gh::phys
