#pragma once
// Constraints between two bodies (the parent may be absent: a joint to the world).
// The library's own: the user joint (rows submitted anew on every step), corkscrew and
// universal; the joint library's: ball and socket, hinge and slider.
//
// A joint outlives neither its world nor its bodies' constraint: when a body is
// destroyed, its joints become inert and stay valid handles until destroyed.
// Linked bodies do not collide with each other unless the collision state says so.
#include <memory>
#include <vector>

#include "physics/layer/contact_joint.h"

namespace gh::phys {

class Joint : public JointBase {
public:
  Joint(Kind kind, World* world, Body* child, Body* parent);
  ~Joint() override;

  static Joint* LiveFromHandle(const TNewtonJoint* handle);

  World* GetWorld() const { return world_; }
  btTypedConstraint* Constraint() const { return constraint_.get(); }
  std::unique_ptr<btTypedConstraint> TakeConstraint() {
    inBullet = false;
    return std::move(constraint_);
  }
  // Makes the constraint anew when its settings need another one; called while the
  // constraint is out of the Bullet world.
  virtual void Rebuild() {}

  void* userData = nullptr;
  bool collide = false;
  bool inBullet = false;
  bool dead = false;    // a body went: no constraint any more
  bool queued = false;  // waits for the world to be idle

protected:
  // The share of a limit's overshoot that a ball's or a hinge's limit takes back per step.
  static constexpr btScalar kLimitCorrection = btScalar(0.9);

  btRigidBody& RigidA() const;
  btRigidBody& RigidB() const;
  // A world frame in a body's Bullet frame (centre of mass); the world for no body.
  static btTransform Local(Body* body, const btTransform& world);

  std::unique_ptr<btTypedConstraint> constraint_;

private:
  World* world_;
};

// The engine's own constraint: rows "p0 on the child follows p1 on the parent along a
// direction", submitted by a callback on every step.
class UserJoint : public Joint {
public:
  UserJoint(World* world, int maxRows, NewtonUserJointSubmitCallback submit, Body* child, Body* parent);
  void AddLinearRow(const btVector3& p0, const btVector3& p1, const btVector3& dir);
  void SetRowStiffness(btScalar stiffness);

  struct Row {
    btVector3 p0, p1, dir;
    btScalar stiffness;
  };
  std::vector<Row> rows;
  int maxRows;
  NewtonUserJointSubmitCallback submit;
};

// Limits that the joint library sets after creation.
class BallJoint : public Joint {
public:
  BallJoint(World* world, const btTransform& frame, Body* child, Body* parent);
  void SetCone(btScalar angle);
  void SetTwist(btScalar minAngle, btScalar maxAngle);
  void Rebuild() override;

private:
  static constexpr int kLimitIterations = 80;  // solver iterations of a limited ball
  btTransform frameA_, frameB_;
  bool limited_ = false;
  btScalar cone_ = SIMD_PI, twistMin_ = -SIMD_PI, twistMax_ = SIMD_PI;
};

// A joint with one range of limits that can be switched on and off.
class LimitedJoint : public Joint {
public:
  using Joint::Joint;
  void EnableLimits(bool on);
  void SetLimits(btScalar low, btScalar high);

protected:
  // Applies the range to the constraint; a disabled range leaves it free.
  virtual void ApplyLimits(bool limited, btScalar low, btScalar high) = 0;
  void Apply();

private:
  bool limited_ = false;
  btScalar low_ = 0, high_ = 0;
};

// Limits in radians.
class HingeJoint : public LimitedJoint {
public:
  HingeJoint(World* world, const btTransform& frame, Body* child, Body* parent);

protected:
  void ApplyLimits(bool limited, btScalar low, btScalar high) override;
};

// Limits are distances along the pin.
class SliderJoint : public LimitedJoint {
public:
  SliderJoint(World* world, const btTransform& frame, Body* child, Body* parent);

protected:
  void ApplyLimits(bool limited, btScalar low, btScalar high) override;
};

// Slides along the pin and turns about it.
Joint* CreateCorkscrew(World* world, const btVector3& pivot, const btVector3& pin, Body* child, Body* parent);
// Turns about two perpendicular pins.
Joint* CreateUniversal(World* world, const btVector3& pivot, const btVector3& pin0, const btVector3& pin1,
                       Body* child, Body* parent);

}  // namespace gh::phys
