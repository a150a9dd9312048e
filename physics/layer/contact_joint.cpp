#include "physics/layer/contact_joint.h"

#include <algorithm>

#include "physics/layer/body.h"
#include "physics/layer/collision.h"

namespace gh::phys {
namespace {

btVector3 VelocityAt(const btRigidBody& body, const btVector3& point) {
  return body.getVelocityInLocalPoint(point - body.getCenterOfMassPosition());
}

// A soft contact corrects penetration more gently.
btScalar ContactErp(btScalar softness) {
  return btScalar(0.2) + btScalar(0.6) * (1 - std::clamp(softness, btScalar(0), btScalar(1)));
}

void SetErp(btManifoldPoint& p, btScalar erp) {
  p.m_contactERP = erp;
  p.m_contactPointFlags |= BT_CONTACT_FLAG_HAS_CONTACT_ERP;
}

}  // namespace

btVector3 ContactEntry::Position() const {
  const btManifoldPoint* p = Point();
  if (!p) return btVector3(0, 0, 0);
  return (p->getPositionWorldOnA() + p->getPositionWorldOnB()) * btScalar(0.5);
}

btVector3 ContactEntry::Normal() const {
  const btManifoldPoint* p = Point();
  if (!p) return btVector3(0, 0, 0);
  // Bullet's normal points from its second body toward its first.
  return flipped ? -p->m_normalWorldOnB : p->m_normalWorldOnB;
}

btScalar ContactEntry::NormalSpeed() const {
  if (!Point() || !joint) return 0;
  const btVector3 at = Position();
  btVector3 v = VelocityAt(joint->body0->Rigid(), at);
  if (joint->body1) v -= VelocityAt(joint->body1->Rigid(), at);
  return v.dot(Normal());
}

btVector3 ContactEntry::Force() const {
  const btManifoldPoint* p = Point();
  if (!p || !joint || joint->Timestep() <= 0) return btVector3(0, 0, 0);
  const btVector3 onFirst = p->m_normalWorldOnB * p->m_appliedImpulse +
                            p->m_lateralFrictionDir1 * p->m_appliedImpulseLateral1 +
                            p->m_lateralFrictionDir2 * p->m_appliedImpulseLateral2;
  return (flipped ? -onFirst : onFirst) / joint->Timestep();
}

int ContactEntry::FaceAttribute() const {
  const btManifoldPoint* p = Point();
  if (!p || !joint) return 0;
  // The attribute of the first mesh or height field side, else the second body's shape id.
  for (Body* body : {joint->body0, joint->body1}) {
    if (!body || !body->GetCollision()->IsStaticOnly()) continue;
    const bool first = manifold->getBody0() == &body->Rigid();
    return body->GetCollision()->HitId(first ? p->m_partId0 : p->m_partId1, first ? p->m_index0 : p->m_index1);
  }
  Body* other = joint->body1 ? joint->body1 : joint->body0;
  return other->GetCollision()->ShapeId();
}

void ContactEntry::SetElasticity(btScalar e) {
  if (btManifoldPoint* p = Point(); p && std::isfinite(e)) p->m_combinedRestitution = std::max(e, btScalar(0));
}

void ContactEntry::SetSoftness(btScalar s) {
  if (btManifoldPoint* p = Point(); p && std::isfinite(s)) SetErp(*p, ContactErp(s));
}

bool ContactEntry::Sliding() const {
  if (!Point() || !joint) return false;
  const btVector3 at = Position(), n = Normal();
  btVector3 v = VelocityAt(joint->body0->Rigid(), at);
  if (joint->body1) v -= VelocityAt(joint->body1->Rigid(), at);
  return (v - n * v.dot(n)).length2() > kSlidingSpeed * kSlidingSpeed;
}

void ContactEntry::SetFriction(btScalar staticFriction, btScalar kineticFriction) {
  btManifoldPoint* p = Point();
  if (!p || !std::isfinite(staticFriction) || !std::isfinite(kineticFriction)) return;
  // Bullet has one Coulomb coefficient per contact: it is chosen anew each step, the
  // kinetic one while the surfaces slide over each other, the static one at rest. Both
  // friction directions ask: the answer is found once per contact and step, and only
  // when the two differ (most materials have one value for both).
  if (staticFriction == kineticFriction) {
    p->m_combinedFriction = std::max(staticFriction, btScalar(0));
    return;
  }
  if (sliding < 0) sliding = Sliding() ? 1 : 0;
  p->m_combinedFriction = std::max(sliding ? kineticFriction : staticFriction, btScalar(0));
}

void ContactJoint::Begin(Body* b0, Body* b1, float timestep) {
  body0 = b0;
  body1 = b1;
  timestep_ = timestep;
  count_ = 0;
}

void ContactJoint::Add(btPersistentManifold* manifold) {
  const bool flipped = manifold->getBody0() != &body0->Rigid();
  for (int i = 0; i < manifold->getNumContacts(); ++i) {
    if (count_ == entries_.size()) entries_.emplace_back();
    ContactEntry& e = entries_[count_++];
    e.joint = this;
    e.manifold = manifold;
    e.index = i;
    e.flipped = flipped;
    e.removed = false;
    e.sliding = -1;
  }
}

namespace {

// A pair's materials as the per-contact setters give them, found once for the pair.
class PairMaterials {
public:
  PairMaterials(btScalar elasticity, btScalar softness, btScalar staticFriction, btScalar kineticFriction)
      : restitution_(std::isfinite(elasticity)),
        soft_(std::isfinite(softness)),
        friction_(std::isfinite(staticFriction) && std::isfinite(kineticFriction)),
        oneFriction_(friction_ && staticFriction == kineticFriction),
        e_(std::max(elasticity, btScalar(0))),
        erp_(soft_ ? ContactErp(softness) : 0),
        f_(std::max(staticFriction, btScalar(0))),
        staticFriction_(staticFriction),
        kineticFriction_(kineticFriction) {}

  void ApplyTo(ContactEntry& entry) const {
    btManifoldPoint& p = *entry.Point();
    if (restitution_) p.m_combinedRestitution = e_;
    if (soft_) SetErp(p, erp_);
    if (oneFriction_) {
      p.m_combinedFriction = f_;
    } else if (friction_) {
      entry.SetFriction(staticFriction_, kineticFriction_);
    }
  }

private:
  bool restitution_, soft_, friction_, oneFriction_;
  btScalar e_, erp_, f_, staticFriction_, kineticFriction_;
};

}  // namespace

void ContactJoint::SetMaterials(btScalar elasticity, btScalar softness, btScalar staticFriction,
                                btScalar kineticFriction, bool keep) {
  const PairMaterials materials(elasticity, softness, staticFriction, kineticFriction);
  for (size_t i = 0; i < count_; ++i) {
    ContactEntry& entry = entries_[i];
    materials.ApplyTo(entry);
    if (!keep) entry.removed = true;
  }
}

void ContactJoint::SetPairMaterials(const btManifoldArray& manifolds, btScalar elasticity, btScalar softness,
                                    btScalar staticFriction, btScalar kineticFriction, bool keep) {
  const PairMaterials materials(elasticity, softness, staticFriction, kineticFriction);
  // One entry stands for each point in turn: it lives only as long as this call.
  ContactEntry entry;
  entry.joint = this;
  for (int m = 0; m < manifolds.size(); ++m) {
    entry.manifold = manifolds[m];
    entry.flipped = entry.manifold->getBody0() != &body0->Rigid();
    for (int i = 0; i < entry.manifold->getNumContacts(); ++i) {
      entry.index = i;
      entry.sliding = -1;
      materials.ApplyTo(entry);
    }
  }
  if (keep) return;
  // Highest index first, as RemoveMarked takes them out.
  for (int m = manifolds.size(); m-- > 0;) {
    for (int i = manifolds[m]->getNumContacts(); i-- > 0;) manifolds[m]->removeContactPoint(i);
  }
}

ContactEntry* ContactJoint::Next(ContactEntry* entry) {
  if (!entry) return nullptr;
  const size_t i = static_cast<size_t>(entry - entries_.data()) + 1;
  return i < count_ ? &entries_[i] : nullptr;
}

void ContactJoint::RemoveMarked() {
  // Highest index first within each manifold: Bullet moves the last point into a
  // removed slot, which must not be one still to be removed.
  for (size_t i = count_; i-- > 0;) {
    ContactEntry& e = entries_[i];
    if (e.removed) e.manifold->removeContactPoint(e.index);
  }
  count_ = 0;
}

}  // namespace gh::phys
