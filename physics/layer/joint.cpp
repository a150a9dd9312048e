/*
 * Maps the engine's joints onto Bullet constraints. Every Joint registers itself in a process-wide
 * set, so a raw handle can be checked before it is cast back. A missing child or parent stands for
 * Bullet's fixed body, and Local expresses a world frame in a body's own frame. A user joint's
 * rows are gathered from its callback on each solver pass and turned into Jacobian rows. The
 * library joints build a Bullet constraint once, and those with limits wake both bodies whenever
 * their limits change.
 */
#include "physics/layer/joint.h"

#include <algorithm>
#include <cstddef>
#include <unordered_set>

#include "physics/layer/ball_constraint.h"
#include "physics/layer/body.h"
#include "physics/layer/hinge_constraint.h"
#include "physics/layer/world.h"

namespace gh::phys {
namespace {

// A function-local static, so the set exists before the first joint is made; the constructor adds
// each joint and the destructor removes it.
std::unordered_set<const TNewtonJoint*>& LiveJoints() {
  static std::unordered_set<const TNewtonJoint*> live;
  return live;
}

// A frame whose x axis is the pin (any unit pin for a zero one) at the pivot.
btTransform PinFrame(const btVector3& pivot, btVector3 pin) {
  // Written as a negated comparison so that a NaN length also falls back to the x axis.
  if (!(pin.length2() > SIMD_EPSILON)) pin = btVector3(1, 0, 0);
  pin.normalize();
  btVector3 j, k;
  btPlaneSpace1(pin, j, k);
  return btTransform(btMatrix3x3(pin.x(), j.x(), k.x(), pin.y(), j.y(), k.y(), pin.z(), j.z(), k.z()), pivot);
}

// Bullet's hinge turns about its frames' z axis; the engine's pin is the frame's x.
btTransform HingeFrame(const btTransform& frame) {
  const btMatrix3x3& b = frame.getBasis();
  const btVector3 i = b.getColumn(0), j = b.getColumn(1), k = b.getColumn(2);
  // The columns are reordered as (y, z, x), which moves the pin into the z column. For example, an
  // identity frame gives columns (0,1,0), (0,0,1) and (1,0,0). The cyclic order keeps the basis a
  // rotation.
  return btTransform(btMatrix3x3(j.x(), k.x(), i.x(), j.y(), k.y(), i.y(), j.z(), k.z(), i.z()), frame.getOrigin());
}

// The rows of a user joint, handed to Bullet's solver.
class UserConstraint : public btTypedConstraint {
public:
  UserConstraint(UserJoint& owner, btRigidBody& a, btRigidBody& b)
      : btTypedConstraint(D6_CONSTRAINT_TYPE, a, b), owner_(owner) {}

  // The rows are rebuilt from scratch each time the solver asks for their count. The count is
  // capped at maxRows, and nub (the freedoms left unconstrained) never drops below zero.
  void getInfo1(btConstraintInfo1* info) override {
    owner_.rows.clear();
    if (!owner_.dead && owner_.submit) owner_.submit(&owner_, owner_.GetWorld()->Timestep(), 0);
    rows_ = owner_.dead ? 0 : std::min(static_cast<int>(owner_.rows.size()), owner_.maxRows);
    info->m_numConstraintRows = rows_;
    info->nub = std::max(0, 6 - rows_);
  }

  void getInfo2(btConstraintInfo2* info) override {
    const btVector3 ca = m_rbA.getCenterOfMassPosition(), cb = m_rbB.getCenterOfMassPosition();
    const int skip = info->rowskip;
    // This is also bounded by the current row count, in case rows shrank after getInfo1.
    for (int r = 0; r < rows_ && r < static_cast<int>(owner_.rows.size()); ++r) {
      const UserJoint::Row& row = owner_.rows[r];
      // Each row pulls the two bodies' points along dir. The linear parts are +dir on A and -dir
      // on B, and the angular parts are the lever arms crossed with dir. The J2 arrays are filled
      // only when the solver provides them.
      const btVector3 angularA = (row.p0 - ca).cross(row.dir);
      const btVector3 angularB = (row.p1 - cb).cross(row.dir);
      for (int k = 0; k < 3; ++k) {
        info->m_J1linearAxis[r * skip + k] = row.dir[k];
        info->m_J1angularAxis[r * skip + k] = angularA[k];
        if (info->m_J2linearAxis) info->m_J2linearAxis[r * skip + k] = -row.dir[k];
        if (info->m_J2angularAxis) info->m_J2angularAxis[r * skip + k] = -angularB[k];
      }
      // Stiffness 1 is rigid; lower values let the row give and correct more slowly.
      const btScalar s = std::clamp(row.stiffness, btScalar(0), btScalar(1));
      // The error-reduction factor runs from 0.1 (s = 0) to 0.8 (s = 1), and the CFM from 0.5 down
      // to 0. For example, s = 0.5 gives erp 0.45 and cfm 0.25. The error is the gap from p0 to p1
      // along dir, scaled by the step rate.
      const btScalar erp = btScalar(0.1) + btScalar(0.7) * s;
      info->m_constraintError[std::ptrdiff_t(r) * skip] = info->fps * erp * (row.p1 - row.p0).dot(row.dir);
      info->cfm[std::ptrdiff_t(r) * skip] = (1 - s) * btScalar(0.5);
    }
  }

  // These joints take no Bullet parameters: settings are ignored and reads return 0.
  void setParam(int, btScalar, int) override {}
  btScalar getParam(int, int) const override { return 0; }

private:
  UserJoint& owner_;
  int rows_ = 0;
};

}  // namespace

// body0 is the child and body1 the parent, which makes the child Bullet's body A.
Joint::Joint(Kind kind, World* world, Body* child, Body* parent) : JointBase(kind), world_(world) {
  body0 = child;
  body1 = parent;
  LiveJoints().insert(this);
}

Joint::~Joint() { LiveJoints().erase(this); }

// A handle that is not in the live set, whether stale or foreign, gives null instead of a bad
// cast.
Joint* Joint::LiveFromHandle(const TNewtonJoint* handle) {
  if (!handle || !LiveJoints().count(handle)) return nullptr;
  return static_cast<Joint*>(JointBase::FromHandle(handle));
}

// A missing body is replaced by Bullet's shared fixed body.
btRigidBody& Joint::RigidA() const { return body0 ? body0->Rigid() : btTypedConstraint::getFixedBody(); }
btRigidBody& Joint::RigidB() const { return body1 ? body1->Rigid() : btTypedConstraint::getFixedBody(); }

btTransform Joint::Local(Body* body, const btTransform& world) {
  // With no body, the world frame is already the frame of the fixed body it stands for.
  return body ? body->Rigid().getWorldTransform().inverse() * world : world;
}

// ---- User joint --------------------------------------------------------------------

UserJoint::UserJoint(World* world, int maxRows, NewtonUserJointSubmitCallback submit, Body* child, Body* parent)
    : Joint(Kind::User, world, child, parent), maxRows(std::clamp(maxRows, 1, 6)), submit(submit) {
  constraint_ = std::make_unique<UserConstraint>(*this, RigidA(), RigidB());
}

void UserJoint::AddLinearRow(const btVector3& p0, const btVector3& p1, const btVector3& dir) {
  // A zero or NaN direction, or a row set that is already full, silently drops the row. A new row
  // starts rigid, with stiffness 1.
  if (!(dir.length2() > SIMD_EPSILON) || static_cast<int>(rows.size()) >= maxRows) return;
  rows.push_back(Row{p0, p1, dir.normalized(), 1});
}

void UserJoint::SetRowStiffness(btScalar stiffness) {
  // This applies to the most recent row only; non-finite values are ignored, and the range is
  // clamped later in getInfo2.
  if (!rows.empty() && std::isfinite(stiffness)) rows.back().stiffness = stiffness;
}

// ---- Joint library -----------------------------------------------------------------

BallJoint::BallJoint(World* world, const btTransform& frame, Body* child, Body* parent)
    : Joint(Kind::Ball, world, child, parent) {
  // The same world frame is expressed in both bodies' frames, so the joint starts with no error.
  frameA_ = Local(child, frame);
  frameB_ = Local(parent, frame);
  BallJoint::Rebuild();
}

void BallJoint::SetCone(btScalar angle) {
  // Only the cone's size matters: the angle is taken as its absolute value and kept within [0, π].
  cone_ = std::clamp(btFabs(angle), btScalar(0), SIMD_PI);
  limited_ = true;
}

void BallJoint::SetTwist(btScalar minAngle, btScalar maxAngle) {
  // Reversed bounds are swapped, and each bound is kept within [-π, π].
  if (minAngle > maxAngle) std::swap(minAngle, maxAngle);
  twistMin_ = std::max(minAngle, -SIMD_PI);
  twistMax_ = std::min(maxAngle, SIMD_PI);
  limited_ = true;
}

void BallJoint::Rebuild() {
  if (!limited_) {
    // Without limits, Bullet's cone and twist stay open.
    constraint_ = std::make_unique<BallConstraint>(RigidA(), RigidB(), frameA_, frameB_);
    return;
  }
  // Bullet's twist range is symmetric: turn the parent's frame to the middle of the range.
  const btScalar middle = (twistMin_ + twistMax_) / 2, span = (twistMax_ - twistMin_) / 2;
  // For example, a twist range of -0.2 to 0.6 gives middle 0.2 and span 0.4: the parent's frame is
  // turned 0.2 about x, and ±0.4 then covers the range.
  const btTransform turn(btQuaternion(btVector3(1, 0, 0), middle));
  auto cone = std::make_unique<BallConstraint>(RigidA(), RigidB(), frameA_, frameB_ * turn);
  cone->SetLimits(cone_, span, kLimitCorrection);
  // With the world's iterations a chain of limited links whipped hard gains energy.
  cone->setOverrideNumSolverIterations(kLimitIterations);
  constraint_ = std::move(cone);
}

void LimitedJoint::EnableLimits(bool on) {
  limited_ = on;
  Apply();
}

void LimitedJoint::SetLimits(btScalar low, btScalar high) {
  // Non-finite bounds are ignored; otherwise low and high are stored in order.
  if (!std::isfinite(low) || !std::isfinite(high)) return;
  low_ = std::min(low, high);
  high_ = std::max(low, high);
  Apply();
}

void LimitedJoint::Apply() {
  // Before a constraint exists, only the stored settings change.
  if (!constraint_) return;
  ApplyLimits(limited_, low_, high_);
  for (Body* body : {body0, body1}) {
    // Each body is woken so that a sleeping body responds to the new limits.
    if (body) body->Wake();
  }
}

HingeJoint::HingeJoint(World* world, const btTransform& frame, Body* child, Body* parent)
    : LimitedJoint(Kind::Hinge, world, child, parent) {
  const btTransform hinge = HingeFrame(frame);
  // Both local frames carry the pin in their z axis, as Bullet's hinge expects.
  constraint_ = std::make_unique<HingeConstraint>(RigidA(), RigidB(), Local(child, hinge), Local(parent, hinge));
  Apply();
}

void HingeJoint::ApplyLimits(bool limited, btScalar low, btScalar high) {
  // A lower limit above the upper one leaves the hinge free.
  static_cast<HingeConstraint*>(constraint_.get())
      ->SetLimits(limited ? low : 1, limited ? high : -1, kLimitCorrection);
}

SliderJoint::SliderJoint(World* world, const btTransform& frame, Body* child, Body* parent)
    : LimitedJoint(Kind::Slider, world, child, parent) {
  auto slider = std::make_unique<btSliderConstraint>(RigidA(), RigidB(), Local(child, frame), Local(parent, frame),
                                                     true);
  // Equal angular limits of 0 stop any turning about the pin.
  slider->setLowerAngLimit(0);
  slider->setUpperAngLimit(0);
  constraint_ = std::move(slider);
  Apply();
}

void SliderJoint::ApplyLimits(bool limited, btScalar low, btScalar high) {
  // Bullet measures the parent's frame from the child's (the child is its body A): the
  // child's travel along the pin is that distance negated.
  auto* slider = static_cast<btSliderConstraint*>(constraint_.get());
  // For example, limits low = -1 and high = 2 become Bullet limits -2 to 1. When unlimited, a
  // lower bound above the upper one leaves the slide free.
  slider->setLowerLinLimit(limited ? -high : 1);
  slider->setUpperLinLimit(limited ? -low : -1);
}

// ---- The library's own joints -----------------------------------------------------

namespace {

class FrameJoint : public Joint {
public:
  FrameJoint(Kind kind, World* world, Body* child, Body* parent, std::unique_ptr<btTypedConstraint> constraint)
      : Joint(kind, world, child, parent) {
    constraint_ = std::move(constraint);
  }
  using Joint::Local;
  static btRigidBody& Rigid(Body* body) { return body ? body->Rigid() : btTypedConstraint::getFixedBody(); }
};

}  // namespace

Joint* CreateCorkscrew(World* world, const btVector3& pivot, const btVector3& pin, Body* child, Body* parent) {
  const btTransform frame = PinFrame(pivot, pin);
  auto slider = std::make_unique<btSliderConstraint>(FrameJoint::Rigid(child), FrameJoint::Rigid(parent),
                                                     FrameJoint::Local(child, frame),
                                                     FrameJoint::Local(parent, frame), true);
  // Lower above upper: free along and about the pin.
  slider->setLowerLinLimit(1);
  slider->setUpperLinLimit(-1);
  slider->setLowerAngLimit(1);
  slider->setUpperAngLimit(-1);
  return new FrameJoint(JointBase::Kind::Corkscrew, world, child, parent, std::move(slider));
}

Joint* CreateUniversal(World* world, const btVector3& pivot, const btVector3& pin0, const btVector3& pin1,
                       Body* child, Body* parent) {
  const btTransform frame = PinFrame(pivot, pin0);
  const btVector3 axis0 = frame.getBasis().getColumn(0);
  // The part of pin1 that lies along axis0 is removed. For example, pin0 (1,0,0) and pin1 (1,1,0)
  // give axis1 (0,1,0); a parallel pin1 falls back to the frame's y axis.
  btVector3 axis1 = pin1 - axis0 * axis0.dot(pin1);
  if (!(axis1.length2() > SIMD_EPSILON)) axis1 = frame.getBasis().getColumn(1);
  axis1.normalize();
  // Bullet's universal constraint takes the world pivot and axes directly, not per-body frames.
  auto universal = std::make_unique<btUniversalConstraint>(FrameJoint::Rigid(child), FrameJoint::Rigid(parent), pivot,
                                                           axis0, axis1);
  return new FrameJoint(JointBase::Kind::Universal, world, child, parent, std::move(universal));
}

}  // namespace gh::phys
