#pragma once
// Joint handles, and the contact joint: the view of one body pair's contacts that the
// engine's contacts callback walks. Each contact is also the contact's material, on
// which the callback sets elasticity, softness and friction and reads position, normal,
// speed, force and face attribute.
//
// Directions: a contact's normal points from body1 toward body0, and its force is the
// force on body0 from the last solve (zero for a new contact).
#include <vector>

#include "physics/layer/layer_common.h"

namespace gh::phys {

class ContactJoint;

class JointBase : public TNewtonJoint {
public:
  enum class Kind { Contact, User, Corkscrew, Universal, Ball, Hinge, Slider };
  explicit JointBase(Kind kind) : kind(kind) {}
  virtual ~JointBase() = default;
  static JointBase* FromHandle(const TNewtonJoint* handle) {
    return static_cast<JointBase*>(const_cast<TNewtonJoint*>(handle));
  }

  const Kind kind;
  Body* body0 = nullptr;  // child
  Body* body1 = nullptr;  // parent, null for the world
};

class ContactEntry : public TNewtonMaterial {
public:
  // Tangential speed (m/s) above which a contact slides and takes the kinetic friction.
  static constexpr btScalar kSlidingSpeed = btScalar(0.05);

  static ContactEntry* FromHandle(const void* handle) {
    return static_cast<ContactEntry*>(const_cast<void*>(handle));
  }
  static ContactEntry* FromMaterial(const TNewtonMaterial* handle) {
    return static_cast<ContactEntry*>(const_cast<TNewtonMaterial*>(handle));
  }
  // Null for the pair material, which has no contact to act on.
  btManifoldPoint* Point() const { return manifold ? &manifold->getContactPoint(index) : nullptr; }

  btVector3 Position() const;
  btVector3 Normal() const;
  btScalar NormalSpeed() const;
  btVector3 Force() const;
  int FaceAttribute() const;
  void SetElasticity(btScalar e);
  void SetSoftness(btScalar s);
  void SetFriction(btScalar staticFriction, btScalar kineticFriction);
  // Whether the two surfaces slide over each other at the contact.
  bool Sliding() const;

  ContactJoint* joint = nullptr;
  btPersistentManifold* manifold = nullptr;
  int index = 0;
  bool flipped = false;  // the manifold's first body is the joint's body1
  bool removed = false;
  int sliding = -1;  // Sliding() of this step, -1 until asked
};

class ContactJoint : public JointBase {
public:
  ContactJoint() : JointBase(Kind::Contact) {}

  void Begin(Body* b0, Body* b1, float timestep);
  void Add(btPersistentManifold* manifold);
  bool Empty() const { return count_ == 0; }
  ContactEntry* First() { return count_ ? &entries_[0] : nullptr; }
  ContactEntry* Next(ContactEntry* entry);
  // Every contact takes these materials, as the entry setters give them; with keep false
  // each is removed too.
  void SetMaterials(btScalar elasticity, btScalar softness, btScalar staticFriction, btScalar kineticFriction,
                    bool keep);
  // The same for every contact of the manifolds of a pair that no callback sees (after
  // Begin, with nothing added): set on the points directly, with no entries made.
  void SetPairMaterials(const btManifoldArray& manifolds, btScalar elasticity, btScalar softness,
                        btScalar staticFriction, btScalar kineticFriction, bool keep);
  // Takes out the contacts the callback removed: they exert no force this step.
  void RemoveMarked();
  float Timestep() const { return timestep_; }

private:
  std::vector<ContactEntry> entries_;  // kept between steps, so steady steps do not allocate
  size_t count_ = 0;
  float timestep_ = 0;
};

}  // namespace gh::phys
