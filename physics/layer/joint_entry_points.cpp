// Entry points of contacts, materials and joints, including the joint library's.
#include "physics/layer/body.h"
#include "physics/layer/joint.h"
#include "physics/layer/world.h"

using namespace gh::phys;

namespace {

// A null material yields no entry, so every material call below does nothing on null.
ContactEntry* Contact(const TNewtonMaterial* material) {
  return material ? ContactEntry::FromMaterial(material) : nullptr;
}

// The world both bodies live in; null when they are apart, absent or the same.
World* JointWorld(Body* child, Body* parent) {
  // One check covers both bodies absent and a body linked to itself.
  if (child == parent) return nullptr;
  if (child && parent && child->GetWorld() != parent->GetWorld()) return nullptr;
  // With one body absent, the joint ties the present body to the world; an absent parent is the
  // usual case.
  return child ? child->GetWorld() : parent ? parent->GetWorld() : nullptr;
}

Body* Live(const TNewtonBody* body) { return Body::LiveFromHandle(body); }

// The joint itself is returned as the engine's handle once the world has it.
TNewtonJoint* Add(Joint* joint) {
  joint->GetWorld()->AddJoint(joint);
  return joint;
}

template <class T>
T* As(TNewtonJoint* handle, JointBase::Kind kind) {
  // Null for a wrong kind or for a joint whose body went, so the library's setters ignore such
  // handles.
  Joint* j = Joint::LiveFromHandle(handle);
  return j && j->kind == kind && !j->dead ? static_cast<T*>(j) : nullptr;
}

// A joint library joint on a frame from the engine: rows i (the pin), j, k, the pivot.
template <class J>
TNewtonJoint* CreateOnFrame(const float* frame, const TNewtonBody* child, const TNewtonBody* parent) {
  Body *c = Live(child), *p = Live(parent);
  World* w = JointWorld(c, p);
  // A bad world or any non-finite entry of the 16 floats gives null before anything is allocated.
  if (!w || !FiniteArray(frame, 16)) return nullptr;
  return Add(new J(w, ToTransform(frame), c, p));
}

}  // namespace

GH_PHYSICS_EXPORT void NewtonMaterialSetContactElasticity(const TNewtonMaterial* material, float restitution) {
  if (ContactEntry* c = Contact(material)) c->SetElasticity(restitution);
}

GH_PHYSICS_EXPORT void NewtonMaterialSetContactSoftness(const TNewtonMaterial* material, float softness) {
  if (ContactEntry* c = Contact(material)) c->SetSoftness(softness);
}

// The trailing int is ignored; only the two friction coefficients are passed on.
GH_PHYSICS_EXPORT void NewtonMaterialSetContactFrictionCoef(const TNewtonMaterial* material, float staticFriction,
                                                            float kineticFriction, int) {
  if (ContactEntry* c = Contact(material)) c->SetFriction(staticFriction, kineticFriction);
}

GH_PHYSICS_EXPORT void NewtonMaterialGetContactPositionAndNormal(const TNewtonMaterial* material, float* position,
                                                                 float* normal) {
  // Either output may be null and is then skipped.
  ContactEntry* c = Contact(material);
  if (!c) return;
  if (position) FromVector(c->Position(), position);
  if (normal) FromVector(c->Normal(), normal);
}

GH_PHYSICS_EXPORT float NewtonMaterialGetContactNormalSpeed(const TNewtonMaterial* material) {
  // 0 when there is no material.
  ContactEntry* c = Contact(material);
  return c ? c->NormalSpeed() : 0;
}

GH_PHYSICS_EXPORT void NewtonMaterialGetContactForce(const TNewtonMaterial* material, float* force) {
  if (ContactEntry* c = Contact(material); c && force) FromVector(c->Force(), force);
}

GH_PHYSICS_EXPORT int NewtonMaterialGetContactFaceAttribute(const TNewtonMaterial* material) {
  ContactEntry* c = Contact(material);
  return c ? c->FaceAttribute() : 0;
}

GH_PHYSICS_EXPORT void* NewtonContactJointGetFirstContact(const TNewtonJoint* contactJoint) {
  JointBase* j = contactJoint ? JointBase::FromHandle(contactJoint) : nullptr;
  // Only contact joints list contacts; any other kind gives null before the cast.
  if (!j || j->kind != JointBase::Kind::Contact) return nullptr;
  return static_cast<ContactJoint*>(j)->First();
}

GH_PHYSICS_EXPORT void* NewtonContactJointGetNextContact(const TNewtonJoint* contactJoint, void* contact) {
  JointBase* j = contactJoint ? JointBase::FromHandle(contactJoint) : nullptr;
  if (!j || j->kind != JointBase::Kind::Contact) return nullptr;
  // The contact handle is turned back into its entry so the joint can step past it.
  return static_cast<ContactJoint*>(j)->Next(ContactEntry::FromHandle(contact));
}

GH_PHYSICS_EXPORT void NewtonContactJointSetMaterials(const TNewtonJoint* contactJoint, float elasticity,
                                                      float softness, float staticFriction, float kineticFriction,
                                                      int keep) {
  JointBase* j = contactJoint ? JointBase::FromHandle(contactJoint) : nullptr;
  if (!j || j->kind != JointBase::Kind::Contact) return;
  // Any nonzero keep counts as true.
  static_cast<ContactJoint*>(j)->SetMaterials(elasticity, softness, staticFriction, kineticFriction, keep != 0);
}

// The joint handle is not used; the flag sits on the contact entry itself.
GH_PHYSICS_EXPORT void NewtonContactJointRemoveContact(const TNewtonJoint*, void* contact) {
  // Taken out when the contacts callback returns, so the walk stays valid.
  if (contact) ContactEntry::FromHandle(contact)->removed = true;
}

GH_PHYSICS_EXPORT TNewtonMaterial* NewtonContactGetMaterial(const void* contact) {
  // A contact entry serves as its own material handle, so the material calls above accept what
  // this returns.
  return contact ? ContactEntry::FromHandle(contact) : nullptr;
}

GH_PHYSICS_EXPORT TNewtonBody* NewtonJointGetBody0(const TNewtonJoint* joint) {
  // Reads the common JointBase part, so contact joints answer too.
  return joint ? JointBase::FromHandle(joint)->body0 : nullptr;
}

GH_PHYSICS_EXPORT TNewtonBody* NewtonJointGetBody1(const TNewtonJoint* joint) {
  return joint ? JointBase::FromHandle(joint)->body1 : nullptr;
}

GH_PHYSICS_EXPORT TNewtonJoint* NewtonConstraintCreateCorkscrew(const TNewtonWorld*, const float* pivot,
                                                                const float* pin, const TNewtonBody* child,
                                                                const TNewtonBody* parent) {
  Body *c = Live(child), *p = Live(parent);
  World* w = JointWorld(c, p);
  // The pivot and the pin must each be three finite floats, and both bodies must share a world.
  if (!w || !FiniteArray(pivot, 3) || !FiniteArray(pin, 3)) return nullptr;
  return Add(CreateCorkscrew(w, ToVector(pivot), ToVector(pin), c, p));
}

GH_PHYSICS_EXPORT TNewtonJoint* NewtonConstraintCreateUniversal(const TNewtonWorld*, const float* pivot,
                                                                const float* pin0, const float* pin1,
                                                                const TNewtonBody* child, const TNewtonBody* parent) {
  Body *c = Live(child), *p = Live(parent);
  World* w = JointWorld(c, p);
  if (!w || !FiniteArray(pivot, 3) || !FiniteArray(pin0, 3) || !FiniteArray(pin1, 3)) return nullptr;
  // Both pins are checked the same way as the pivot.
  return Add(CreateUniversal(w, ToVector(pivot), ToVector(pin0), ToVector(pin1), c, p));
}

GH_PHYSICS_EXPORT TNewtonJoint* NewtonConstraintCreateUserJoint(const TNewtonWorld*, int maxDOF,
                                                                NewtonUserJointSubmitCallback submit,
                                                                NewtonUserJointInfoCallback, const TNewtonBody* child,
                                                                const TNewtonBody* parent) {
  Body *c = Live(child), *p = Live(parent);
  World* w = JointWorld(c, p);
  // Only the world is checked: maxDOF and submit are kept as given, and the info callback is
  // dropped.
  if (!w) return nullptr;
  return Add(new UserJoint(w, maxDOF, submit, c, p));
}

GH_PHYSICS_EXPORT void NewtonUserJointAddLinearRow(const TNewtonJoint* joint, const float* pivot0,
                                                   const float* pivot1, const float* direction) {
  // A non-finite vector drops the row without a trace.
  if (!joint || !FiniteArray(pivot0, 3) || !FiniteArray(pivot1, 3) || !FiniteArray(direction, 3)) return;
  JointBase* j = JointBase::FromHandle(joint);
  // Rows go to user joints only.
  if (j->kind != JointBase::Kind::User) return;
  static_cast<UserJoint*>(j)->AddLinearRow(ToVector(pivot0), ToVector(pivot1), ToVector(direction));
}

GH_PHYSICS_EXPORT void NewtonUserJointSetRowStiffness(const TNewtonJoint* joint, float stiffness) {
  if (!joint) return;
  JointBase* j = JointBase::FromHandle(joint);
  if (j->kind == JointBase::Kind::User) static_cast<UserJoint*>(j)->SetRowStiffness(stiffness);
}

GH_PHYSICS_EXPORT void NewtonJointSetUserData(const TNewtonJoint* joint, void* userData) {
  // userData is set only on a joint LiveFromHandle returns, but read below from any joint that is
  // not a contact.
  if (Joint* j = Joint::LiveFromHandle(joint)) j->userData = userData;
}

GH_PHYSICS_EXPORT void* NewtonJointGetUserData(const TNewtonJoint* joint) {
  JointBase* j = joint ? JointBase::FromHandle(joint) : nullptr;
  return j && j->kind != JointBase::Kind::Contact ? static_cast<Joint*>(j)->userData : nullptr;
}

GH_PHYSICS_EXPORT void NewtonJointSetCollisionState(const TNewtonJoint* joint, int state) {
  Joint* j = Joint::LiveFromHandle(joint);
  // A dead joint keeps its collision state unchanged.
  if (!j || j->dead) return;
  j->collide = state != 0;
  // The world is told, since the flag alone changes nothing it already holds.
  j->GetWorld()->RefreshJoint(j);
}

GH_PHYSICS_EXPORT void NewtonDestroyJoint(const TNewtonWorld*, const TNewtonJoint* joint) {
  // The world argument is ignored; the joint's own world destroys it.
  if (Joint* j = Joint::LiveFromHandle(joint)) j->GetWorld()->DestroyJoint(j);
}

// ---- The joint library ----------------------------------------------------------------

GH_PHYSICS_EXPORT TNewtonJoint* CreateCustomBallAndSocket(const float* frame, const TNewtonBody* child,
                                                          const TNewtonBody* parent) {
  return CreateOnFrame<BallJoint>(frame, child, parent);
}

GH_PHYSICS_EXPORT void BallAndSocketSetConeAngle(TNewtonJoint* joint, float angle) {
  // A non-finite angle leaves the cone unchanged.
  if (auto* j = As<BallJoint>(joint, JointBase::Kind::Ball); j && std::isfinite(angle)) {
    j->SetCone(angle);
    // The world is told after the cone changes, as SetTwist does below.
    j->GetWorld()->RefreshJoint(j);
  }
}

GH_PHYSICS_EXPORT void BallAndSocketSetTwistAngle(TNewtonJoint* joint, float minAngle, float maxAngle) {
  if (auto* j = As<BallJoint>(joint, JointBase::Kind::Ball);
      j && std::isfinite(minAngle) && std::isfinite(maxAngle)) {
    j->SetTwist(minAngle, maxAngle);
    j->GetWorld()->RefreshJoint(j);
  }
}

GH_PHYSICS_EXPORT TNewtonJoint* CreateCustomHinge(const float* frame, const TNewtonBody* child,
                                                  const TNewtonBody* parent) {
  return CreateOnFrame<HingeJoint>(frame, child, parent);
}

GH_PHYSICS_EXPORT void HingeEnableLimits(TNewtonJoint* joint, int state) {
  // Any nonzero state enables the limits.
  if (auto* j = As<HingeJoint>(joint, JointBase::Kind::Hinge)) j->EnableLimits(state != 0);
}

GH_PHYSICS_EXPORT void HingeSetLimis(TNewtonJoint* joint, float minAngle, float maxAngle) {
  // The hinge's limits are in radians.
  if (auto* j = As<HingeJoint>(joint, JointBase::Kind::Hinge)) j->SetLimits(minAngle, maxAngle);
}

GH_PHYSICS_EXPORT TNewtonJoint* CreateCustomSlider(const float* frame, const TNewtonBody* child,
                                                   const TNewtonBody* parent) {
  return CreateOnFrame<SliderJoint>(frame, child, parent);
}

GH_PHYSICS_EXPORT void SliderEnableLimits(TNewtonJoint* joint, int state) {
  if (auto* j = As<SliderJoint>(joint, JointBase::Kind::Slider)) j->EnableLimits(state != 0);
}

GH_PHYSICS_EXPORT void SliderSetLimis(TNewtonJoint* joint, float minDistance, float maxDistance) {
  // The slider's limits are distances along its pin.
  if (auto* j = As<SliderJoint>(joint, JointBase::Kind::Slider)) j->SetLimits(minDistance, maxDistance);
}

GH_PHYSICS_EXPORT void CustomDestroyJoint(TNewtonJoint* joint) {
  // Takes the same path as NewtonDestroyJoint.
  if (Joint* j = Joint::LiveFromHandle(joint)) j->GetWorld()->DestroyJoint(j);
}
