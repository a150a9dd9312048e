#include "physics/layer/lookahead_contacts.h"

#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>

#include <algorithm>

#include "physics/layer/convex_parts.h"

namespace gh::phys {
namespace {

// A side that lies across the normal at more than this angle's cosine can be clipped
// to; with neither side so, the closest points alone make the contact.
constexpr btScalar kSquare = btScalar(0.5);
// A point may be this much farther than the step brings it and still be kept: the
// solver's own impulses may turn a body faster than it turned when the point was found.
constexpr btScalar kReachShare = btScalar(1.25);
// How far a point may end the step inside what it meets.
constexpr btScalar kSink = btScalar(0.0005);

}  // namespace

StepMotion StepMotion::Of(const btCollisionObject& object, btScalar timestep) {
  StepMotion m;
  m.centre = object.getWorldTransform().getOrigin();
  const btRigidBody* rigid = btRigidBody::upcast(&object);
  if (!rigid || rigid->isStaticOrKinematicObject() || !rigid->isActive()) return m;
  m.linear = rigid->getLinearVelocity() + rigid->getTotalForce() * (rigid->getInvMass() * timestep);
  m.angular = rigid->getAngularVelocity() + rigid->getInvInertiaTensorWorld() * rigid->getTotalTorque() * timestep;
  return m;
}

void LookaheadContacts::Find(const btCollisionObject& a, const btCollisionObject& b, const TriangleSurface* triangles,
                             btScalar timestep, btScalar reach, btScalar minApproach,
                             btPersistentManifold& manifold) {
  triangles_ = triangles;
  a_ = &a;
  motionA_ = StepMotion::Of(a, timestep);
  motionB_ = StepMotion::Of(b, timestep);
  timestep_ = timestep;
  reach_ = reach;
  minApproach_ = minApproach;
  count_ = 0;
  const btVector3 travel = (motionA_.linear - motionB_.linear) * timestep;
  way_ = travel.fuzzyZero() ? btVector3(0, 0, 0) : travel.normalized();
  // Beyond the part's own travel: its turning, and the other body's motion.
  const btScalar around = std::max(reach - travel.length(), btScalar(0)) + minApproach;
  ForEachConvexPart(*a.getCollisionShape(), a.getWorldTransform(),
                    [&](const btConvexShape& part, const btTransform& place, int index) {
                      btVector3 lo, hi;
                      part.getAabb(place, lo, hi);
                      btVector3 to = lo + travel, toHi = hi + travel;
                      lo.setMin(to);
                      hi.setMax(toHi);
                      lo -= btVector3(around, around, around);
                      hi += btVector3(around, around, around);
                      partIndex_ = index;
                      const TriangleMeeting meeting{&part,  place, triangles_, b.getWorldTransform(),
                                                    reach_, way_,  &simplex_,  &penetration_};
                      auto meet = [&](const ContactLeaf& leaf) {
                        if (leaf.convex) {
                          Meet(part, place, leaf);
                        } else {
                          MeetTriangle(meeting, leaf, *this);
                        }
                      };
                      ForEachLeaf(*b.getCollisionShape(), b.getWorldTransform(), lo, hi, meet);
                    });
  Select();
  Write(manifold);
}

void LookaheadContacts::Meet(const btConvexShape& part, const btTransform& place, const ContactLeaf& leaf) {
  const btConvexShape& other = *leaf.convex;
  btGjkPairDetector gjk(&part, &other, &simplex_, &penetration_);
  btGjkPairDetector::ClosestPointInput input;
  input.m_transformA = place;
  input.m_transformB = leaf.place;
  const btScalar within = reach_ + part.getMargin() + other.getMargin();
  input.m_maximumDistanceSquared = within * within;
  btPointCollector closest;
  gjk.getClosestPoints(input, closest, nullptr);
  if (!closest.m_hasResult || closest.m_distance > reach_) return;
  const btVector3 n = closest.m_normalOnBInWorld;
  const btVector3 onB = closest.m_pointInWorld, onA = onB + n * closest.m_distance;
  Add(onA, onB, n, closest.m_distance, leaf);

  // The two facing sides; the corners of the one that lies across the normal less
  // squarely are clipped to the other (the reference).
  Side sideA, sideB;
  SideFacing(part, place, -n, sideA);
  SideFacing(other, leaf.place, n, sideB);
  const btScalar squareA = sideA.Face() ? -sideA.normal.dot(n) : 0;
  const btScalar squareB = sideB.Face() ? sideB.normal.dot(n) : 0;
  btVector3 clipped[kMaxSide];
  if (std::max(squareA, squareB) < kSquare) {
    // Neither side lies across the closest points' normal (an edge met by an edge).
  } else if (squareB >= btScalar(0.95) * squareA) {
    // Gaps from the plane of b's side through b's closest point.
    const int count = ClipToFace(sideA, sideB, clipped);
    for (int i = 0; i < count; ++i) {
      const btScalar gap = (clipped[i] - onB).dot(sideB.normal);
      Add(clipped[i], clipped[i] - sideB.normal * gap, sideB.normal, gap, leaf);
    }
  } else {
    const int count = ClipToFace(sideB, sideA, clipped);
    for (int i = 0; i < count; ++i) {
      const btScalar gap = (clipped[i] - onA).dot(sideA.normal);
      Add(clipped[i] - sideA.normal * gap, clipped[i], -sideA.normal, gap, leaf);
    }
  }
  // The face of the other body that the part comes at: its corners that the part's way
  // takes over that face meet it there. The closest points alone would push along an
  // edge the part is beside, and let it into the face it comes down on (a rod falling
  // past the edge of a box's top).
  if (way_.isZero()) return;
  Side face;
  SideFacing(other, leaf.place, -way_, face);
  if (!face.Face() || face.normal.dot(way_) > -kSquare) return;
  btScalar top = -BT_LARGE_FLOAT;
  for (int i = 0; i < face.count; ++i) top = std::max(top, face.points[i].dot(face.normal));
  // Only from the face's outer side: a part beyond the face's plane comes at another.
  if (place.getOrigin().dot(face.normal) < top) return;
  Side side;
  SideFacing(part, place, -face.normal, side);
  const int count = ClipToFace(side, face, way_, clipped);
  for (int i = 0; i < count; ++i) {
    const btScalar gap = clipped[i].dot(face.normal) - top;
    if (gap < -minApproach_) continue;
    Add(clipped[i], clipped[i] - face.normal * gap, face.normal, gap, leaf);
  }
}

void LookaheadContacts::Add(const btVector3& onA, const btVector3& onB, const btVector3& normal, btScalar gap,
                            const ContactLeaf& leaf) {
  if (gap > reach_) return;
  const ContactCandidate c{onA, onB, normal, gap, -1, partIndex_, leaf.part, leaf.index, false};
  KeepCandidate(candidates_, count_, kMaxCandidates, c);
}

void LookaheadContacts::Select() {
  // A point is needed when the step brings it in farther than regular contacts let a
  // body sink, and no farther than its gap (with a margin). How it moves depends on the
  // solve: a body stopped at one end turns, and its other end comes down faster than
  // it did. So the points needed so far are solved here on the moving body alone, as if
  // the other were fixed, and the rest are asked again with the speed that leaves it.
  const btRigidBody* rigid = btRigidBody::upcast(a_);
  const btScalar inverseMass = rigid ? rigid->getInvMass() : 0;
  const btMatrix3x3 inverseInertia = rigid ? rigid->getInvInertiaTensorWorld()
                                           : btMatrix3x3(0, 0, 0, 0, 0, 0, 0, 0, 0);
  StepMotion m = motionA_;
  auto approach = [&](const ContactCandidate& c) {
    return -c.normal.dot(m.VelocityAt(c.onA) - motionB_.VelocityAt(c.onB)) * timestep_;
  };
  btScalar impulses[kMaxCandidates] = {};
  for (int round = 0; round < 3; ++round) {
    bool more = false;
    for (int i = 0; i < count_; ++i) {
      ContactCandidate& c = candidates_[i];
      const btScalar in = approach(c);
      if (c.needed || in <= minApproach_ || c.gap > in * kReachShare + minApproach_) continue;
      c.needed = more = true;
    }
    if (!more || inverseMass <= 0) break;
    for (int iteration = 0; iteration < 4; ++iteration) {
      for (int i = 0; i < count_; ++i) {
        const ContactCandidate& c = candidates_[i];
        if (!c.needed) continue;
        const btVector3 r = c.onA - m.centre;
        const btScalar k = inverseMass + c.normal.dot((inverseInertia * r.cross(c.normal)).cross(r));
        const btScalar total = std::max(impulses[i] + (approach(c) - std::max(c.gap, btScalar(0))) / (timestep_ * k),
                                        btScalar(0));
        const btVector3 j = c.normal * (total - impulses[i]);
        impulses[i] = total;
        m.linear += j * inverseMass;
        m.angular += inverseInertia * r.cross(j);
      }
    }
  }
}

void LookaheadContacts::Write(btPersistentManifold& manifold) {
  int chosen[4];
  const int n = ChooseFour(
      candidates_, count_, [](const ContactCandidate& c) { return c.needed; }, chosen);
  const bool aFirst = manifold.getBody0() == a_;
  const btTransform& t0 = manifold.getBody0()->getWorldTransform();
  const btTransform& t1 = manifold.getBody1()->getWorldTransform();
  for (int k = 0; k < n; ++k) {
    const ContactCandidate& c = candidates_[chosen[k]];
    const btVector3& on0 = aFirst ? c.onA : c.onB;
    const btVector3& on1 = aFirst ? c.onB : c.onA;
    // The step may close the gap and sink the point a little: a contact that ends the
    // step just touching may be missed by the next step's regular contacts (a box on a
    // box finds none until they overlap), and the body would fall into it for a step
    // and be pushed back out with speed.
    btManifoldPoint p(t0.invXform(on0), t1.invXform(on1), aFirst ? c.normal : -c.normal,
                      std::max(c.gap, btScalar(0)) + kSink);
    p.m_positionWorldOnA = on0;
    p.m_positionWorldOnB = on1;
    p.m_partId0 = aFirst ? c.partA : c.partB;
    p.m_index0 = aFirst ? c.indexA : c.indexB;
    p.m_partId1 = aFirst ? c.partB : c.partA;
    p.m_index1 = aFirst ? c.indexB : c.indexA;
    p.m_combinedFriction = btManifoldResult::calculateCombinedFriction(manifold.getBody0(), manifold.getBody1());
    p.m_combinedRestitution = 0;
    manifold.addManifoldPoint(p, true);
  }
}

}  // namespace gh::phys
