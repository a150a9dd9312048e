#include "physics/layer/ball_constraint.h"

#include <LinearMath/btScalar.h>

#include <cstddef>

// getInfo2 rewrites the rows of Bullet 3.24's cone-twist constraint: the pivot in the
// first three, then the swing limit in one row (two for a cone narrower than half its fix
// threshold) and the twist limit after it, each with the error 3.24 gives it
// (fps * bias * (angle - start)). Another version may lay out or scale its rows
// otherwise, and the rows written here would then hold the wrong thing.
static_assert(BT_BULLET_VERSION == 324, "BallConstraint rewrites the cone-twist rows of Bullet 3.24");

namespace gh::phys {
namespace {

// One row of the constraint's Jacobian, and the bodies' inverse masses.
struct Row {
  btVector3 linearA, angularA, linearB, angularB;
};

struct InverseMass {
  btScalar a, b;
  const btMatrix3x3& inertiaA;
  const btMatrix3x3& inertiaB;
  // J_i M^-1 J_j^T.
  btScalar Product(const Row& i, const Row& j) const {
    return a * i.linearA.dot(j.linearA) + i.angularA.dot(inertiaA * j.angularA) + b * i.linearB.dot(j.linearB) +
           i.angularB.dot(inertiaB * j.angularB);
  }
};

Row Read(const btTypedConstraint::btConstraintInfo2& info, int r) {
  const int at = r * info.rowskip;
  auto v = [&](const btScalar* p) { return btVector3(p[at], p[at + 1], p[at + 2]); };
  return Row{v(info.m_J1linearAxis), v(info.m_J1angularAxis), v(info.m_J2linearAxis), v(info.m_J2angularAxis)};
}

void Write(btTypedConstraint::btConstraintInfo2& info, int r, const Row& row) {
  const int at = r * info.rowskip;
  for (int c = 0; c < 3; ++c) {
    info.m_J1linearAxis[at + c] = row.linearA[c];
    info.m_J1angularAxis[at + c] = row.angularA[c];
    info.m_J2linearAxis[at + c] = row.linearB[c];
    info.m_J2angularAxis[at + c] = row.angularB[c];
  }
}

// Where a limit row starts, as a share of the limit.
constexpr btScalar kLimitStart = btScalar(0.5);

}  // namespace

void BallConstraint::SetLimits(btScalar cone, btScalar twist, btScalar bias) {
  setLimit(cone, cone, twist, kLimitStart, bias, 1);
}

void BallConstraint::LookAhead(btConstraintInfo2& info, int row, btScalar span) const {
  // Bullet asks for fps * bias * (angle - start), start = kLimitStart * span.
  btScalar& error = info.m_constraintError[std::ptrdiff_t(row) * info.rowskip];
  const btScalar beyond = error / (info.fps * getBiasFactor()) - (1 - kLimitStart) * span;
  error = beyond < 0 ? info.fps * beyond : info.fps * getBiasFactor() * beyond;
}

void BallConstraint::getInfo1(btConstraintInfo1* info) {
  btConeTwistConstraint::getInfo1(info);
  rows_ = info->m_numConstraintRows;
}

void BallConstraint::getInfo2(btConstraintInfo2* info) {
  btConeTwistConstraint::getInfo2(info);
  const btTransform& ta = m_rbA.getCenterOfMassTransform();
  const btTransform& tb = m_rbB.getCenterOfMassTransform();
  const btVector3 armA = ta.getBasis() * getAFrame().getOrigin();
  const btVector3 armB = tb.getBasis() * getBFrame().getOrigin();
  const InverseMass inverse{m_rbA.getInvMass(), m_rbB.getInvMass(), m_rbA.getInvInertiaTensorWorld(),
                            m_rbB.getInvInertiaTensorWorld()};

  // The pivot rows: along the line through both centres of mass, each side weighted by
  // how much the other moves (a static parent: the child's arm alone), and across it.
  const btScalar shareA = inverse.a + inverse.b > 0 ? inverse.b / (inverse.a + inverse.b) : btScalar(0.5);
  btVector3 along = armA * (1 - shareA) - armB * shareA;
  if (along.length2() < SIMD_EPSILON) along = armA.length2() >= armB.length2() ? armA : armB;
  if (along.length2() < SIMD_EPSILON) along = btVector3(1, 0, 0);
  along.normalize();
  btVector3 axes[3] = {along, btVector3(0, 0, 0), btVector3(0, 0, 0)};  // all four floats set
  btPlaneSpace1(along, axes[1], axes[2]);
  const btVector3 gap = (tb.getOrigin() + armB) - (ta.getOrigin() + armA);
  const btScalar k = info->fps * info->erp;
  Row pivot[3];
  for (int r = 0; r < 3; ++r) {
    const btVector3& e = axes[r];
    pivot[r] = Row{e, armA.cross(e), -e, -armB.cross(e)};
    Write(*info, r, pivot[r]);
    info->m_constraintError[std::ptrdiff_t(r) * info->rowskip] = k * e.dot(gap);
  }
  drift_.AddToPivotRows(*info, m_rbA, m_rbB, armA, armB);

  if (rows_ <= 3) return;
  int row = 3;
  if (getSolveSwingLimit()) {
    // A cone narrower than Bullet's threshold holds the pin with two rows as it is.
    if (getSwingSpan1() >= getFixThresh()) LookAhead(*info, row, getSwingSpan1());
    row += getSwingSpan1() < getFixThresh() * btScalar(0.5) ? 2 : 1;
  }
  if (getSolveTwistLimit() && row < rows_) LookAhead(*info, row, getTwistSpan());

  // Between two moving bodies (a link of a chain) the limit rows stay as Bullet makes
  // them: taken out of one joint's pivot rows while the next joint pulls on the same
  // body, a chain released from level gained energy.
  if (inverse.a > 0 && inverse.b > 0) return;

  // The limit rows, independent of the pivot rows: J - (J M^-1 P^T)(P M^-1 P^T)^-1 P.
  btMatrix3x3 pp;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) pp[i][j] = inverse.Product(pivot[i], pivot[j]);
  if (btFabs(pp.determinant()) < SIMD_EPSILON) return;
  const btMatrix3x3 ppInverse = pp.inverse();
  for (int r = 3; r < rows_; ++r) {
    Row limit = Read(*info, r);
    const btVector3 jp(inverse.Product(limit, pivot[0]), inverse.Product(limit, pivot[1]),
                       inverse.Product(limit, pivot[2]));
    const btVector3 weight = ppInverse * jp;
    for (int i = 0; i < 3; ++i) {
      limit.linearA -= pivot[i].linearA * weight[i];
      limit.angularA -= pivot[i].angularA * weight[i];
      limit.linearB -= pivot[i].linearB * weight[i];
      limit.angularB -= pivot[i].angularB * weight[i];
    }
    Write(*info, r, limit);
  }
}

}  // namespace gh::phys
