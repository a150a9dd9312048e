/*
 * Script-facing joint commands. Each one checks its joint argument through Required, which raises
 * a bad-argument error for a missing joint, then hands on to the joint's own method or to a
 * creator. The limit commands DownCast the joint and do nothing for a joint of another kind.
 */
#include "physics/joint_commands.h"

#include "math/tvec.h"
#include "physics/joint.h"
#include "platform/engine_error.h"

namespace gh {

namespace {

// The error names argument 1, the joint, and is raised before anything is dereferenced.
TJoint& Required(TJoint* joint, const char* command) {
  if (!joint) ThrowBadArgument(command, 1, "TJoint");
  return *joint;
}

}  // namespace

int FreeJoint(TJoint* joint) { return Required(joint, "FreeJoint").Free(); }

// The third argument is dropped because TJointFixed::Create takes only the two bodies.
Ref<TJointFixed> CreateJointFixed(TBody* parent, TBody* child, TVec3*) { return TJointFixed::Create(parent, child); }

Ref<TJoint> CreateJointBall(TBody* parent, TBody* child, TVec3* pivot, TVec3* pin) {
  return TJointCustomBall::Create(parent, child, pivot, pin);
}

Ref<TJoint> CreateJointHinge(TBody* parent, TBody* child, TVec3* pivot, TVec3* pin) {
  Vec3f at, along;
  JointFrameVectors(parent, child, pivot, pin, at, along);
  // The hinge creator takes raw floats, so the omitted vectors are filled in here, as the ball and
  // slider creators do for themselves.
  return TJointCustom6DOFHinge::Create(parent, child, &at.x, &along.x);
}

Ref<TJoint> CreateJointSlider(TBody* parent, TBody* child, TVec3* pivot, TVec3* pin) {
  return TJointCustomSlider::Create(parent, child, pivot, pin);
}

int SetHingeJointLimits(TJoint* joint, float min, float max) {
  // SetLimits' result is not passed on; each limit command returns 0.
  if (auto* hinge = DownCast<TJointCustom6DOFHinge>(&Required(joint, "SetHingeJointLimits")))
    hinge->SetLimits(min, max);
  return 0;
}

int SetBallJointLimits(TJoint* joint, float cone, float twistmin, float twistmax) {
  if (auto* ball = DownCast<TJointCustomBall>(&Required(joint, "SetBallJointLimits")))
    ball->SetLimits(cone, twistmin, twistmax);
  return 0;
}

int SetSliderJointLimits(TJoint* joint, float min, float max) {
  if (auto* slider = DownCast<TJointCustomSlider>(&Required(joint, "SetSliderJointLimits")))
    slider->SetLimits(min, max);
  return 0;
}

int SetJointStiffness(TJoint* joint, float stiffness) {
  return Required(joint, "SetJointStiffness").SetStiffness(stiffness);
}

int SetJointCollisionMode(TJoint* joint, int mode) {
  return Required(joint, "SetJointCollisionMode").SetCollisionMode(mode);
}

Ref<TJoint> CreateJointCorkscrew(TBody* parent, TBody* child, const float* pivot, const float* pin) {
  return TJointCorkscrew::Create(parent, child, pivot, pin);
}

Ref<TJoint> CreateJointUniversal(TBody* parent, TBody* child, const float* pivot, const float* pin0,
                                 const float* pin1) {
  return TJointUniversal::Create(parent, child, pivot, pin0, pin1);
}

}  // namespace gh
