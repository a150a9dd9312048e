#include "physics/layer/kept_end_points.h"

#include <algorithm>

namespace gh::phys {
namespace {

// How far any point of the round part may have moved over the other part since the clip
// (m). The kept points' depths are exact however far it moved; what the hair bounds is
// how far their choice and their places on the face lag behind the clip's.
constexpr btScalar kHair = btScalar(0.0005);

// The round part's place in the other's frame.
void Relative(const btTransform& round, const btTransform& other, btQuaternion& turn, btVector3& shift) {
  const btTransform relative = other.inverseTimes(round);
  relative.getBasis().getRotation(turn);
  shift = relative.getOrigin();
}

// An upper bound of how far a point at `lever` from the round part's place moved between
// two of its places: the shift, and the turn's. Two unit quaternions a turn of angle t
// apart differ by 2 sin(t/4) (the nearer of q and -q), and a point turned by t moves
// 2 sin(t/2) of its distance, at most twice that difference.
btScalar Moved(const btQuaternion& wasTurn, const btVector3& wasShift, const btQuaternion& turn,
               const btVector3& shift, btScalar lever) {
  const btScalar apart2 = std::min((turn - wasTurn).length2(), (turn + wasTurn).length2());
  return (shift - wasShift).length() + 2 * btSqrt(apart2) * lever;
}

}  // namespace

void KeptEndPoints::Keep(const btPersistentManifold& manifold, const btTransform& round, const btTransform& other,
                         const btCollisionObject& face, btScalar lever) {
  points_ = manifold.getNumContacts();
  if (points_ == 0) return;
  Relative(round, other, turn_, shift_);
  normalOnFace_ = face.getWorldTransform().getBasis().transpose() * manifold.getContactPoint(0).m_normalWorldOnB;
  lever_ = lever;
}

bool KeptEndPoints::Refresh(btPersistentManifold& manifold, btManifoldResult& out, const btTransform& round,
                            const btTransform& other, const btCollisionObject& face) {
  if (points_ == 0 || manifold.getNumContacts() != points_) return false;
  btQuaternion turn;
  btVector3 shift;
  Relative(round, other, turn, shift);
  if (Moved(turn_, shift_, turn, shift, lever_) > kHair) return false;
  const btVector3 normal = face.getWorldTransform().getBasis() * normalOnFace_;
  for (int i = 0; i < points_; ++i) manifold.getContactPoint(i).m_normalWorldOnB = normal;
  out.refreshContactPoints();
  return manifold.getNumContacts() == points_;
}

btScalar KeptEndPoints::Load(const btPersistentManifold& manifold) const {
  btScalar load = 0;
  if (points_ == 0) return load;
  for (int i = 0; i < manifold.getNumContacts(); ++i) load += manifold.getContactPoint(i).m_appliedImpulse;
  return load;
}

void KeptEndPoints::HandOn(btPersistentManifold& manifold, btScalar load) {
  int fresh = 0;
  for (int i = 0; i < manifold.getNumContacts(); ++i) {
    const btScalar impulse = manifold.getContactPoint(i).m_appliedImpulse;
    if (impulse == 0) ++fresh;
    load -= impulse;
  }
  if (fresh == 0 || !(load > 0)) return;
  for (int i = 0; i < manifold.getNumContacts(); ++i) {
    btManifoldPoint& point = manifold.getContactPoint(i);
    if (point.m_appliedImpulse == 0) point.m_appliedImpulse = load / btScalar(fresh);
  }
}

}  // namespace gh::phys
