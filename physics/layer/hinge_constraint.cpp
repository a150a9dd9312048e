#include "physics/layer/hinge_constraint.h"

#include <LinearMath/btScalar.h>

#include <cstddef>

// getInfo2 rewrites the limit row of Bullet 3.24's hinge: its sixth row, after the pivot
// rows (its first three, each along the axis of its linear part, where the turning drift
// goes) and the two rows that hold the axis, turning about the hinge axis, the angle's rate
// (wA - wB) . axis with the sign of the reference frame. Another version may lay out its
// rows or measure its angle otherwise, and the row written here would then hold the
// wrong thing.
static_assert(BT_BULLET_VERSION == 324, "HingeConstraint rewrites the limit row of Bullet 3.24's hinge");

namespace gh::phys {
namespace {

constexpr int kLimitRow = 5;

}  // namespace

void HingeConstraint::SetLimits(btScalar low, btScalar high, btScalar bias) {
  limited_ = low <= high;
  middle_ = (low + high) / 2;
  half_ = (high - low) / 2;
  bias_ = bias;
  // Bullet's own limit stays set (a lower limit above the upper one leaves it free): it
  // is what Bullet reports and what it solves where this row does not.
  setLimit(low, high);
}

void HingeConstraint::getInfo1(btConstraintInfo1* info) {
  btHingeConstraint::getInfo1(info);
  // A motor shares the row with Bullet's limit; a range of no width is Bullet's to hold,
  // and one of a whole turn or more, which Bullet never meets, stays free.
  solveLimit_ = limited_ && half_ > SIMD_EPSILON && half_ < SIMD_PI && !getEnableAngularMotor() &&
                info->m_numConstraintRows >= kLimitRow;
  if (!solveLimit_) return;
  info->m_numConstraintRows = kLimitRow + 1;
  info->nub = 0;
}

void HingeConstraint::getInfo2(btConstraintInfo2* info) {
  btHingeConstraint::getInfo2(info);
  const btTransform& ta = m_rbA.getCenterOfMassTransform();
  const btTransform& tb = m_rbB.getCenterOfMassTransform();
  drift_.AddToPivotRows(*info, m_rbA, m_rbB, ta.getBasis() * getAFrame().getOrigin(),
                        tb.getBasis() * getBFrame().getOrigin());
  if (!solveLimit_) return;
  btVector3 axis = ta.getBasis() * getAFrame().getBasis().getColumn(2) +
                   tb.getBasis() * getBFrame().getBasis().getColumn(2);
  if (axis.length2() < SIMD_EPSILON) axis = ta.getBasis() * getAFrame().getBasis().getColumn(2);
  axis.normalize();
  // The angle rises as body A turns about the axis against body B (with B's frame as the
  // reference).
  const btVector3 rising = getUseReferenceFrameA() ? -axis : axis;
  const btScalar off = btNormalizeAngle(getHingeAngle(ta, tb) - middle_);
  const btScalar rate = rising.dot(m_rbA.getAngularVelocity() - m_rbB.getAngularVelocity());
  // The row guards the limit the hinge is headed for: the nearer one to where this step
  // would take it unhindered.
  const btScalar toward = off + rate / info->fps >= 0 ? 1 : -1;
  const btScalar room = half_ - toward * off;
  // The row's speed is how fast the hinge turns away from that limit.
  const btVector3 away = rising * -toward;
  const std::ptrdiff_t at = std::ptrdiff_t(kLimitRow) * info->rowskip;
  for (int c = 0; c < 3; ++c) {
    info->m_J1linearAxis[at + c] = 0;
    info->m_J1angularAxis[at + c] = away[c];
    info->m_J2linearAxis[at + c] = 0;
    info->m_J2angularAxis[at + c] = -away[c];
  }
  // Toward the limit at most as fast as reaches it by the step's end; past it, back.
  info->m_constraintError[at] = room >= 0 ? -info->fps * room : -info->fps * bias_ * room;
  info->cfm[at] = 0;
  info->m_lowerLimit[at] = 0;
  info->m_upperLimit[at] = SIMD_INFINITY;
}

}  // namespace gh::phys
