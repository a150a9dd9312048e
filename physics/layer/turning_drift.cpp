#include "physics/layer/turning_drift.h"

#include <cstddef>

namespace gh::phys {
namespace {

// Where a step's turn at `spin` takes the point at `arm` from the centre, less where the
// point's velocity takes it: the bend of its arc.
btVector3 Bend(const btVector3& arm, const btVector3& spin, btScalar timestep) {
  const btScalar rate = spin.length();
  if (rate * timestep < SIMD_EPSILON) return btVector3(0, 0, 0);
  const btQuaternion turn(spin / rate, rate * timestep);
  return quatRotate(turn, arm) - arm - spin.cross(arm) * timestep;
}

}  // namespace

btVector3 TurningDrift::Steady(const btVector3& now, btVector3& before) const {
  const btScalar rate = now.length(), last = before.length();
  before = now;
  return known_ && rate > last ? now * (last / rate) : now;
}

void TurningDrift::AddToPivotRows(btTypedConstraint::btConstraintInfo2& info, const btRigidBody& a,
                                  const btRigidBody& b, const btVector3& armA, const btVector3& armB) {
  const btScalar timestep = 1 / info.fps;
  const btVector3 apart = Bend(armB, Steady(b.getAngularVelocity(), spinB_), timestep) -
                          Bend(armA, Steady(a.getAngularVelocity(), spinA_), timestep);
  known_ = true;
  for (int r = 0; r < 3; ++r) {
    const std::ptrdiff_t at = std::ptrdiff_t(r) * info.rowskip;
    const btVector3 axis(info.m_J1linearAxis[at], info.m_J1linearAxis[at + 1], info.m_J1linearAxis[at + 2]);
    info.m_constraintError[at] += info.fps * axis.dot(apart);
  }
}

}  // namespace gh::phys
