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

void ContactJoint::SetMaterials(btScalar elasticity, btScalar softness, btScalar staticFriction,
                                btScalar kineticFriction, bool keep) {
  // What the per-contact setters would set, found once for the pair.
  const bool restitution = std::isfinite(elasticity);
  const btScalar e = std::max(elasticity, btScalar(0));
  const bool soft = std::isfinite(softness);
  const btScalar erp = soft ? ContactErp(softness) : 0;
  const bool friction = std::isfinite(staticFriction) && std::isfinite(kineticFriction);
  const bool oneFriction = friction && staticFriction == kineticFriction;
  const btScalar f = std::max(staticFriction, btScalar(0));
  for (size_t i = 0; i < count_; ++i) {
    ContactEntry& entry = entries_[i];
    btManifoldPoint& p = *entry.Point();
    if (restitution) p.m_combinedRestitution = e;
    if (soft) SetErp(p, erp);
    if (oneFriction) {
      p.m_combinedFriction = f;
    } else if (friction) {
      entry.SetFriction(staticFriction, kineticFriction);
    }
    if (!keep) entry.removed = true;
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
