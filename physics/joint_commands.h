#pragma once
// The joint commands. A creator gives nil when no joint can be made (see physics/joint.h);
// a child of nil joins the parent to the world. The limit commands do nothing for a joint
// of another kind.
#include "platform/object.h"

namespace gh {

class TBody;
class TJoint;
class TJointFixed;
class TVec3;

int FreeJoint(TJoint* joint);
// The pivot is accepted and not used: the child keeps its place in the parent's frame.
Ref<TJointFixed> CreateJointFixed(TBody* parent, TBody* child, TVec3* pivot);
// Omitted vectors: the pivot at the parent, the pin from the child to the parent.
Ref<TJoint> CreateJointBall(TBody* parent, TBody* child, TVec3* pivot, TVec3* pin);
Ref<TJoint> CreateJointHinge(TBody* parent, TBody* child, TVec3* pivot, TVec3* pin);
Ref<TJoint> CreateJointSlider(TBody* parent, TBody* child, TVec3* pivot, TVec3* pin);
// Degrees; 0 and 0 free the hinge.
int SetHingeJointLimits(TJoint* joint, float min, float max);
// The cone in degrees, the twist as the joint library takes it (radians).
int SetBallJointLimits(TJoint* joint, float cone, float twistmin, float twistmax);
// Distances along the pin; max < min frees the slider.
int SetSliderJointLimits(TJoint* joint, float min, float max);

// For engine code (the vectors are three floats).
int SetJointStiffness(TJoint* joint, float stiffness);
int SetJointCollisionMode(TJoint* joint, int mode);
Ref<TJoint> CreateJointCorkscrew(TBody* parent, TBody* child, const float* pivot, const float* pin);
Ref<TJoint> CreateJointUniversal(TBody* parent, TBody* child, const float* pivot, const float* pin0,
                                 const float* pin1);

}  // namespace gh
