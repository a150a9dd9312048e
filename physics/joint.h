#pragma once
// Joints: a link between two bodies, a parent and a child (Null for a joint to the
// world). The physics library's own constraints (corkscrew, universal), the engine's
// fixed joint (a user constraint whose six rows it computes every step) and the joint
// library's ball, hinge and slider (loaded on first use). Each joint registers itself in
// the `joints` list of both bodies, so that a body frees its joints when it goes.
//
// Limits count from the pose at creation: hinge angle, slider travel, ball swing and
// twist, all about the pin. The ball's twist limits go to the library as given, so
// scripts give them in radians (the cone is in degrees).
//
// A creator gives Null when no joint can be made: no joint library (ball, hinge,
// slider), a body given twice or without a library body, or bodies of two worlds. A
// pivot or pin that is not finite, a pin of no length or a pivot farther than
// kLargestLength from the parent is a script error.
//
// Numbers scripts give the setters are refused the same way (script_numbers.h) when
// they are not finite, or below 0 for a stiffness or a cone.
#include <array>

#include "math/matrix.h"
#include "physics/body.h"
#include "physics/layer/physics_api.h"
#include "platform/list.h"
#include "platform/object.h"

namespace gh {

class TMat4;
class TVec3;
class TWorld;

class TJoint : public Object {
  GH_OBJECT(TJoint, Object)

public:
  // In the current world, with no library joint and no bodies (the creators give both).
  TJoint();
  ~TJoint() override;

  TNewtonJoint* NewtonJoint = nullptr;  // the library joint; null when there is none
  Ref<TBody> parent;
  Ref<TBody> child;                // Null for a joint to the world
  Ref<TWorld> world;               // whose physics world holds the library joint
  std::array<Ref<TLink>, 3> link;  // [0] in the parent's joints, [1] in the child's
  Ref<Object> userdata;
  float stiffness = 1.0f;  // row stiffness of the fixed joint

  // Destroys the library joint, leaves both bodies' lists and drops the references. The
  // object stays, empty: a second Free finds nothing to do.
  virtual int Free();
  // 0 lets the fixed joint's rows give entirely, 1 (the most) holds rigidly.
  virtual int SetStiffness(float s);
  virtual float GetStiffness();
  // Whether the two bodies collide with each other.
  virtual int SetCollisionMode(int mode);
  virtual int ConnectLinks();

protected:
  // The parent and child of a new joint, if they can be joined (see the file comment);
  // raises the script error for a freed body.
  static bool CanJoin(TBody* parent, TBody* child, const char* creator);
  // Sets the bodies and the world of a new joint and stores it in the library joint.
  void Attach(TBody* parent, TBody* child, TNewtonJoint* joint);
  // A joint library joint on the frame of pin at pivot. `create` is the binding's
  // pointer to the library's creator, read once the library is loaded.
  using LibraryCreate = TNewtonJoint* (*)(const float* frame, const TNewtonBody* child, const TNewtonBody* parent);
  template <class J>
  static Ref<J> CreateOnFrame(TBody* parent, TBody* child, const Vec3f& pivot, const Vec3f& pin, const char* creator,
                              const LibraryCreate& create);
};

// The joint library's joints.
class TJointCustom : public TJoint {
  GH_OBJECT(TJointCustom, TJoint)

public:
  int Free() override;
  virtual int SubmitConstraint(float timestep, int thread);
  static void NewtonUserBilateralCallBack(const TNewtonJoint* joint, float timestep, int thread);
};

class TJointCustomBall : public TJointCustom {
  GH_OBJECT(TJointCustomBall, TJointCustom)

public:
  // The swing of the pin within cone degrees; the twist about it between twistmin and
  // twistmax, passed on unchanged (radians). The library holds at most a cone of 180
  // degrees and a twist of half a turn each way.
  virtual int SetLimits(float cone, float twistmin, float twistmax);
  // A missing pivot is the parent's position, a missing pin points from the child to the
  // parent ((0, 1, 0) when they coincide).
  static Ref<TJointCustomBall> Create(TBody* parent, TBody* child, TVec3* pivot, TVec3* pin);
};

class TJointCustomSlider : public TJointCustom {
  GH_OBJECT(TJointCustomSlider, TJointCustom)

public:
  // Travel along the pin between min and max; max < min frees it.
  virtual int SetLimits(float min, float max);
  static Ref<TJointCustomSlider> Create(TBody* parent, TBody* child, TVec3* pivot, TVec3* pin);
};

class TJointCorkscrew : public TJoint {
  GH_OBJECT(TJointCorkscrew, TJoint)

public:
  static Ref<TJointCorkscrew> Create(TBody* parent, TBody* child, const float* pivot, const float* pin);
};

class TJointUniversal : public TJoint {
  GH_OBJECT(TJointUniversal, TJoint)

public:
  static Ref<TJointUniversal> Create(TBody* parent, TBody* child, const float* pivot, const float* pin0,
                                     const float* pin1);
};

// Holds the child where it was in the parent's frame when the joint was made, turned as
// it was; the rows give way as the stiffness falls below 1.
class TJointFixed : public TJoint {
  GH_OBJECT(TJointFixed, TJoint)

public:
  Vec3f childrelativeposition;                                     // the child's origin in the parent's space
  std::array<Vec3f, 3> childrelativeaxes{}, parentrelativeaxes{};  // world axes in each body's space
  Mat4f oparentmat, ochildmat;                                     // the two matrices at creation

  // The six rows of one step.
  virtual int SubmitConstraint(float timestep, int thread);
  static void NewtonUserBilateralCallBack(const TNewtonJoint* joint, float timestep, int thread);
  // Takes the axes of a frame along pin instead of the world axes.
  virtual int SetPin(TVec3* pin);
  static Ref<TJointFixed> Create(TBody* parent, TBody* child);
};

class TJointCustom6DOF : public TJoint {
  GH_OBJECT(TJointCustom6DOF, TJoint)

public:
  int Free() override;
  static Ref<TMat4> dgGrammSchmidt(TVec3* dir);
  virtual int CalculateLocalMatrix(TMat4* out0, TMat4* out1, TVec3* pin, TVec3* pivot);
};

class TJointCustom6DOFHinge : public TJointCustom6DOF {
  GH_OBJECT(TJointCustom6DOFHinge, TJointCustom6DOF)

public:
  // Degrees; both exactly 0 frees the hinge.
  virtual int SetLimits(float min, float max);
  static Ref<TJointCustom6DOFHinge> Create(TBody* parent, TBody* child, const float* pivot, const float* pin);
};

// The pivot and pin of a new ball joint: the given ones, or the parent's position and
// the direction from the child to the parent ((0, 1, 0) when they coincide; a Null
// child stands at the origin). The hinge and slider take the same for an omitted one.
void JointFrameVectors(TBody* parent, TBody* child, TVec3* pivot, TVec3* pin, Vec3f& outPivot, Vec3f& outPin);

}  // namespace gh
