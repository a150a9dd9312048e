/*
 * Builds and maintains joints between bodies. Each creator has CanJoin vet the bodies, then has a
 * library make its joint, child body first and parent second. Attach then ties the engine object
 * to the bodies' world, stores it as the library joint's user data and registers it in both
 * bodies' joint lists. During a step the library calls the static NewtonUserBilateralCallBack
 * functions, which find the object again through that user data. Free destroys the library joint,
 * removes the links and drops every reference.
 */
#include "physics/joint.h"

#include <cmath>
#include <string>

#include "foundation/engine_globals.h"
#include "math/degrees.h"
#include "math/space_transform.h"
#include "math/tmat.h"
#include "math/tvec.h"
#include "physics/physics_library.h"
#include "physics/script_numbers.h"
#include "physics/world_lock.h"
#include "platform/engine_error.h"
#include "scene/space_transforms.h"
#include "scene/world.h"

namespace gh {

namespace {

// A frame a script asked for: the pivot a finite point within reach of the parent (one
// far out would fling both bodies there), the pin a direction.
void RequireFrame(const char* creator, TBody* parent, const Vec3f& pivot, const Vec3f& pin) {
  // Each component must be finite; a refused one ends the creator here with a script error, before
  // anything reaches the library.
  for (float v : {pivot.x, pivot.y, pivot.z}) RequireNumber(creator, "pivot", v);
  for (float v : {pin.x, pin.y, pin.z}) RequireNumber(creator, "pin", v);
  // Measured from the parent's current position; only the upper bound kLargestLength applies.
  RequireNumber(creator, "pivot's distance from the parent", (pivot - parent->Matrix().Translation()).Length(),
                NumberSign::kAny, kLargestLength);
  // A zero vector has finite components but no direction, so it is refused here.
  if (!(pin.Dot(pin) > 0)) ScriptInputError(std::string(creator) + ": the pin has no direction.");
}

// The frame the joint library takes: its first axis along the pin, at the pivot.
Mat4f PinFrame(const Vec3f& pivot, const Vec3f& pin) {
  Mat4f m = Mat4f::FromDir(pin, 1);
  // The translation is overwritten with the pivot, so frame.data() carries both the pin axis and
  // the pivot.
  m.tx = pivot.x, m.ty = pivot.y, m.tz = pivot.z;
  return m;
}

// A Null child passes a null library body: the joint to the world.
TNewtonBody* LibraryBodyOf(TBody* body) { return body ? body->LibraryBody() : nullptr; }

}  // namespace

void JointFrameVectors(TBody* parent, TBody* child, TVec3* pivot, TVec3* pin, Vec3f& outPivot, Vec3f& outPin) {
  // A missing parent reads as the origin, since this runs before the parent is checked.
  const Vec3f p = parent ? parent->Matrix().Translation() : Vec3f{};
  // A Null child stands for the world: its origin.
  const Vec3f c = child ? child->Matrix().Translation() : Vec3f{};
  outPivot = pivot ? pivot->Value() : p;
  // With the parent at (0, 2, 0), the child at (0, 0, 0) and neither vector given, the pivot is
  // (0, 2, 0) and the pin (0, 2, 0), pointing from child to parent.
  outPin = pin ? pin->Value() : p - c;
  // Only a derived pin is replaced. When the bodies coincide its length is 0, and a NaN length
  // also fails the test, so it becomes (0, 1, 0). A given zero pin stays, and RequireFrame refuses
  // it.
  if (!pin && !(outPin.Dot(outPin) > 0)) outPin = Vec3f{0, 1, 0};
}

// ---- TJoint ---------------------------------------------------------------------------

TJoint::TJoint() : world(currentworld) {}

TJoint::~TJoint() = default;

bool TJoint::CanJoin(TBody* parent, TBody* child, const char* creator) {
  // A missing parent raises the bad-argument error; a missing child is allowed and means the
  // world.
  if (!parent) ThrowBadArgument(creator, 1, "TBody");
  for (TBody* b : {parent, child}) {
    // A freed body raises an error rather than giving a quiet Null, and is checked before the
    // other tests.
    if (b && b->IsFreed()) throw ScriptError(std::string(creator) + ": the entity has been freed");
  }
  // Each of these refusals makes the creator give Null rather than raise an error.
  if (parent == child || !parent->newtonBody || (child && !child->newtonBody)) return false;
  if (child && child->world != parent->world) return false;
  // Both bodies share this world by now, so the parent's physics world is the child's too.
  return parent->world->newtonWorld != nullptr;
}

void TJoint::Attach(TBody* p, TBody* c, TNewtonJoint* joint) {
  parent = p;
  child = c;
  // The bodies' world holds the library joint, whichever world is current.
  world = p->world;
  NewtonJoint = joint;
  // GetJointObject finds this object again from the library joint through this user data in the
  // step callbacks.
  NewtonJointSetUserData(joint, static_cast<Object*>(this));
  // Registration comes last because ConnectLinks reads the parent and child set above.
  ConnectLinks();
}

int TJoint::Free() {
  // Removing the links may drop the bodies' references to this joint; keep holds it alive until
  // Free returns.
  Ref<TJoint> keep(this);
  // Skipped when the library is not loaded; a joint whose world is gone passes a null world.
  if (NewtonJoint && NewtonLoaded()) NewtonDestroyJoint(world ? world->newtonWorld : nullptr, NewtonJoint);
  NewtonJoint = nullptr;
  for (Ref<TLink>& l : link) {
    if (l) {
      l->Remove();
      l = nullptr;
    }
  }
  parent = nullptr;
  child = nullptr;
  world = nullptr;
  userdata = nullptr;
  return 0;
}

int TJoint::SetStiffness(float s) {
  // Above 1 a row holds as rigidly as at 1.
  RequireNumber("SetStiffness", "stiffness", s, NumberSign::kNotNegative);
  // In this file only TJointFixed::SubmitConstraint reads it, setting it on each of its six rows.
  stiffness = s;
  return 0;
}

float TJoint::GetStiffness() { return stiffness; }

int TJoint::SetCollisionMode(int mode) {
  // Without a library joint or a loaded library, the mode is dropped and 0 is still returned.
  if (NewtonJoint && NewtonLoaded()) NewtonJointSetCollisionState(NewtonJoint, mode);
  return 0;
}

int TJoint::ConnectLinks() {
  // Connecting again replaces the entries rather than adding more.
  for (int i = 0; i < 2; ++i) {
    if (link[i]) {
      link[i]->Remove();
      link[i] = nullptr;
    }
  }
  // The link AddFirst returns is what Free and a later ConnectLinks remove.
  if (parent) link[0] = parent->JointList().AddFirst(this);
  if (child) link[1] = child->JointList().AddFirst(this);
  return 0;
}

// ---- The joint library's joints ---------------------------------------------------------

int TJointCustom::Free() {
  // The joint library destroys its own joints. NewtonJoint is cleared first, so TJoint::Free does
  // not destroy it again through the physics library.
  if (NewtonJoint && LoadJointLibrary()) CustomDestroyJoint(NewtonJoint);
  NewtonJoint = nullptr;
  return TJoint::Free();
}

// The base submits no rows; the callback below calls the override of the joint it finds.
int TJointCustom::SubmitConstraint(float, int) { return 0; }

void TJointCustom::NewtonUserBilateralCallBack(const TNewtonJoint* joint, float timestep, int thread) {
  // DownCast gives null when the user data is no TJointCustom, and then nothing is submitted.
  if (auto* j = DownCast<TJointCustom>(GetJointObject(joint))) j->SubmitConstraint(timestep, thread);
}

template <class J>
Ref<J> TJoint::CreateOnFrame(TBody* parent, TBody* child, const Vec3f& pivot, const Vec3f& pin, const char* creator,
                             const LibraryCreate& create) {
  // The library is loaded before the bodies are checked, so without it even a freed body gives
  // Null rather than an error.
  if (!LoadJointLibrary() || !CanJoin(parent, child, creator)) return nullptr;
  // The frame is checked only after CanJoin has made sure the parent exists.
  RequireFrame(creator, parent, pivot, pin);
  const Mat4f frame = PinFrame(pivot, pin);
  // No engine object exists until this succeeds, so a refusal leaves nothing to free.
  TNewtonJoint* j = create(frame.data(), LibraryBodyOf(child), parent->LibraryBody());
  if (!j) return nullptr;
  Ref<J> joint = New<J>();
  joint->Attach(parent, child, j);
  return joint;
}

Ref<TJointCustomBall> TJointCustomBall::Create(TBody* parent, TBody* child, TVec3* pivot, TVec3* pin) {
  Vec3f at, along;
  // Fills in omitted vectors before the shared creation path.
  JointFrameVectors(parent, child, pivot, pin, at, along);
  return CreateOnFrame<TJointCustomBall>(parent, child, at, along, "CreateJointBall", CreateCustomBallAndSocket);
}

int TJointCustomBall::SetLimits(float cone, float twistmin, float twistmax) {
  // The library holds a cone up to 180 degrees and a twist up to half a turn each way.
  RequireNumber("SetLimits", "cone angle", cone, NumberSign::kNotNegative);
  RequireNumber("SetLimits", "smallest twist", twistmin);
  RequireNumber("SetLimits", "largest twist", twistmax);
  if (!NewtonJoint || !LoadJointLibrary()) return 0;
  // Only the cone is converted: 45 degrees goes on as about 0.785 radians, while the twist bounds
  // pass unchanged.
  BallAndSocketSetConeAngle(NewtonJoint, static_cast<float>(cone * kRadiansPerDegree));
  BallAndSocketSetTwistAngle(NewtonJoint, twistmin, twistmax);
  return 0;
}

Ref<TJointCustomSlider> TJointCustomSlider::Create(TBody* parent, TBody* child, TVec3* pivot, TVec3* pin) {
  Vec3f at, along;
  JointFrameVectors(parent, child, pivot, pin, at, along);
  return CreateOnFrame<TJointCustomSlider>(parent, child, at, along, "CreateJointSlider", CreateCustomSlider);
}

int TJointCustomSlider::SetLimits(float min, float max) {
  RequireNumber("SetLimits", "smallest distance", min);
  RequireNumber("SetLimits", "largest distance", max);
  if (!NewtonJoint || !LoadJointLibrary()) return 0;
  // (1, 0) disables the limits; (0, 0) keeps them, with no travel, because only max < min frees
  // the slider.
  if (max < min) {
    SliderEnableLimits(NewtonJoint, 0);
  } else {
    SliderEnableLimits(NewtonJoint, 1);
    SliderSetLimis(NewtonJoint, min, max);
  }
  return 0;
}

int TJointCustom6DOF::Free() {
  if (NewtonJoint && LoadJointLibrary()) CustomDestroyJoint(NewtonJoint);
  NewtonJoint = nullptr;
  return TJoint::Free();
}

Ref<TMat4> TJointCustom6DOF::dgGrammSchmidt(TVec3* dir) {
  if (!dir) ThrowBadArgument("dgGrammSchmidt", 1, "Vec3");
  const Vec3f front = dir->Value().Normalized();
  // The helper vector crossed with front depends on the size of front.z. Up follows as the cross
  // product of two orthogonal unit vectors, so it needs no normalizing.
  Vec3f right = std::fabs(front.z) > 0.577f ? front.Cross(Vec3f{-front.y, front.z, 0})
                                            : front.Cross(Vec3f{-front.y, front.x, 0});
  right = right.Normalized();
  const Vec3f up = right.Cross(front);
  Mat4f m = Mat4f::Identity();
  // Rows: i along dir, j up, k right; the translation stays at the origin.
  m.ix = front.x, m.iy = front.y, m.iz = front.z;
  m.jx = up.x, m.jy = up.y, m.jz = up.z;
  m.kx = right.x, m.ky = right.y, m.kz = right.z;
  return New<TMat4>(m);
}

int TJointCustom6DOF::CalculateLocalMatrix(TMat4* out0, TMat4* out1, TVec3* pin, TVec3* pivot) {
  // A missing pin or pivot leaves both outputs untouched.
  if (!pin || !pivot) return 0;
  Mat4f m = Mat4f::FromDir(pin->Value(), 3);
  m.tx = pivot->x, m.ty = pivot->y, m.tz = pivot->z;
  // Both outputs receive the same matrix, with the pivot as its translation.
  if (out0) out0->Set(m);
  if (out1) out1->Set(m);
  return 0;
}

Ref<TJointCustom6DOFHinge> TJointCustom6DOFHinge::Create(TBody* parent, TBody* child, const float* pivot,
                                                         const float* pin) {
  // Reads three floats from each pointer.
  return CreateOnFrame<TJointCustom6DOFHinge>(parent, child, Vec3f{pivot[0], pivot[1], pivot[2]},
                                              Vec3f{pin[0], pin[1], pin[2]}, "CreateJointHinge", CreateCustomHinge);
}

int TJointCustom6DOFHinge::SetLimits(float min, float max) {
  RequireNumber("SetLimits", "smallest angle", min);
  RequireNumber("SetLimits", "largest angle", max);
  if (!NewtonJoint || !LoadJointLibrary()) return 0;
  // Both exactly zero frees the hinge; (0, 90) instead limits it to 0 through about 1.571 radians.
  if (min == 0 && max == 0) {
    HingeEnableLimits(NewtonJoint, 0);
  } else {
    HingeEnableLimits(NewtonJoint, 1);
    HingeSetLimis(NewtonJoint, static_cast<float>(min * kRadiansPerDegree),
                  static_cast<float>(max * kRadiansPerDegree));
  }
  return 0;
}

// ---- The physics library's own joints ----------------------------------------------------

Ref<TJointCorkscrew> TJointCorkscrew::Create(TBody* parent, TBody* child, const float* pivot, const float* pin) {
  if (!CanJoin(parent, child, "CreateJointCorkscrew")) return nullptr;
  // The physics library makes these directly: no joint library and no RequireFrame, and the pivot
  // and pin go on as raw floats.
  TNewtonJoint* j = NewtonConstraintCreateCorkscrew(parent->world->newtonWorld, pivot, pin, LibraryBodyOf(child),
                                                    parent->LibraryBody());
  if (!j) return nullptr;
  Ref<TJointCorkscrew> joint = New<TJointCorkscrew>();
  joint->Attach(parent, child, j);
  return joint;
}

Ref<TJointUniversal> TJointUniversal::Create(TBody* parent, TBody* child, const float* pivot, const float* pin0,
                                             const float* pin1) {
  if (!CanJoin(parent, child, "CreateJointUniversal")) return nullptr;
  TNewtonJoint* j = NewtonConstraintCreateUniversal(parent->world->newtonWorld, pivot, pin0, pin1,
                                                    LibraryBodyOf(child), parent->LibraryBody());
  if (!j) return nullptr;
  Ref<TJointUniversal> joint = New<TJointUniversal>();
  joint->Attach(parent, child, j);
  return joint;
}

// ---- The fixed joint ------------------------------------------------------------------------

Ref<TJointFixed> TJointFixed::Create(TBody* parent, TBody* child) {
  if (!CanJoin(parent, child, "CreateJointFixed")) return nullptr;
  // Unlike the other creators, this one makes and fills the object first; if the library gives no
  // joint, the object is dropped without being attached.
  Ref<TJointFixed> joint = New<TJointFixed>();
  // A Null child stands for the world: the identity matrix and the origin.
  const Mat4f pm = parent->Matrix();
  const Mat4f cm = child ? child->Matrix() : Mat4f::Identity();
  // Refreshed before the child's position is taken below.
  if (child) child->RefreshLocalOrientation();
  // The child's position, given in its own parent entity's space, is carried into the parent
  // body's space; with no child, the world origin is used.
  joint->childrelativeposition = child ? TFormPoint(child->position->Value(), child->parent.get(), parent)
                                       : TFormPoint(Vec3f{}, nullptr, parent);
  const Vec3f axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int n = 0; n < 3; ++n) {
    // Each world axis is expressed in each body's space at creation, with the identity for the
    // world.
    joint->childrelativeaxes[n] = TransformVector(axes[n], nullptr, &cm);
    joint->parentrelativeaxes[n] = TransformVector(axes[n], nullptr, &pm);
  }
  // The creation matrices are kept so SetPin can rebuild the axes against the same poses later.
  joint->oparentmat = pm;
  joint->ochildmat = cm;
  // Six rows: SubmitConstraint adds three linear and three angular rows each step.
  TNewtonJoint* j = NewtonConstraintCreateUserJoint(parent->world->newtonWorld, 6, NewtonUserBilateralCallBack,
                                                    nullptr, LibraryBodyOf(child), parent->LibraryBody());
  if (!j) return nullptr;
  joint->Attach(parent, child, j);
  return joint;
}

void TJointFixed::NewtonUserBilateralCallBack(const TNewtonJoint* joint, float timestep, int thread) {
  if (auto* j = DownCast<TJointFixed>(GetJointObject(joint))) j->SubmitConstraint(timestep, thread);
}

int TJointFixed::SubmitConstraint(float, int) {
  // Without a library joint or a parent body, no rows are added this step.
  if (!NewtonJoint || !parent || !parent->newtonBody) return 0;
  WorldLock lock(world.get());
  // A missing child keeps the identity, so the world origin is what is held to the target.
  Mat4f p, c = Mat4f::Identity();
  NewtonBodyGetMatrix(parent->LibraryBody(), p.data());
  if (child && child->newtonBody) NewtonBodyGetMatrix(child->LibraryBody(), c.data());
  // The target is the child's recorded position carried by the parent's current matrix, and the
  // origin is where the child is now. The three rows along the world axes pull one onto the other.
  const Vec3f target = p.TimesPoint(childrelativeposition);
  const Vec3f origin = c.Translation();
  auto row = [&](const Vec3f& a, const Vec3f& b, const Vec3f& dir) {
    NewtonUserJointAddLinearRow(NewtonJoint, &a.x, &b.x, &dir.x);
    // The stiffness applies to the row just added, so each of the six rows gets it.
    NewtonUserJointSetRowStiffness(NewtonJoint, stiffness);
  };
  row(origin, target, Vec3f{1, 0, 0});
  row(origin, target, Vec3f{0, 1, 0});
  row(origin, target, Vec3f{0, 0, 1});
  // Points far out along the recorded axes: two rows hold the first axis, one the second.
  constexpr float kFar = 5000.0f;
  // The long lever turns a small angular error into a large linear one: a turn of 0.001 radians
  // moves a point 5000 units out by about 5 units.
  const Vec3f pa0 = p.Translation() + p.TimesVector(parentrelativeaxes[0]) * kFar;
  const Vec3f ca0 = origin + c.TimesVector(childrelativeaxes[0]) * kFar;
  const Vec3f pa1 = p.Translation() + p.TimesVector(parentrelativeaxes[1]) * kFar;
  const Vec3f ca1 = origin + c.TimesVector(childrelativeaxes[1]) * kFar;
  // These three rows hold the angles. They cross axis 0 in two directions and axis 1 in one, each
  // using the parent's current J or K as its direction.
  row(ca0, pa0, p.J());
  row(ca0, pa0, p.K());
  row(ca1, pa1, p.K());
  return 0;
}

int TJointFixed::SetPin(TVec3* pin) {
  // A missing pin is a bad argument.
  if (!pin) ThrowBadArgument("SetPin", 1, "Vec3");
  const Mat4f f = Mat4f::FromDir(pin->Value(), 1);
  const Vec3f axes[3] = {f.I(), f.J(), f.K()};
  for (int n = 0; n < 3; ++n) {
    // Measured against the creation matrices, not the bodies' current ones, so the new axes refer
    // to the poses at creation.
    childrelativeaxes[n] = TransformVector(axes[n], nullptr, &ochildmat);
    parentrelativeaxes[n] = TransformVector(axes[n], nullptr, &oparentmat);
  }
  return 0;
}

}  // namespace gh
