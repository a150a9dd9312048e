#include "physics/layer/impact_contacts.h"

#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>

#include <algorithm>

#include "physics/layer/step_tolerances.h"

namespace gh::phys {

btScalar ImpactContacts::Find(const btCollisionObject& a, const btCollisionObject& b,
                              const TriangleSurface* triangles, btScalar timestep, btScalar closing, btScalar overlap,
                              btPersistentManifold& manifold) {
  a_ = &a;
  motionA_ = StepMotion::Of(a, timestep);
  motionB_ = StepMotion::Of(b, timestep);
  count_ = 0;
  const btVector3 travel = (motionA_.linear - motionB_.linear) * timestep;
  way_ = travel.fuzzyZero() ? btVector3(0, 0, 0) : travel.normalized();
  btScalar firstTime = -1;  // of the first impact, s into the step
  SweepImpacts(a, motionA_, b, motionB_, timestep, closing, overlap, [&](const LeafImpact& hit) {
    // The points are found where the two first touch (time_of_impact.h): deeper, their
    // normal may have turned (two balls glancing).
    const btScalar touch = hit.impact.touch;
    frameA_ = motionA_.At(touch);
    frameB_ = hit.leaf->convex ? motionB_.At(touch) : motionB_.start;
    partIndex_ = hit.partIndex;
    depth_ = hit.depth;
    // What the step can still bring in, the part turning about the point where it hits
    // included: every corner of the side it comes down on.
    limit_ = closing * (1 - touch / timestep) + depth_ + 2 * hit.swept.radius;
    ContactLeaf there = *hit.leaf;
    if (there.convex) there.place = frameB_ * hit.other.offset;
    Meet(*hit.part, frameA_ * hit.swept.offset, there, triangles, b.getWorldTransform());
    if (firstTime < 0 || hit.impact.time < firstTime) firstTime = hit.impact.time;
  });
  if (firstTime < 0) return -1;
  Write(manifold);
  return firstTime / timestep;
}

void ImpactContacts::Meet(const btConvexShape& part, const btTransform& place, const ContactLeaf& leaf,
                          const TriangleSurface* triangles, const btTransform& surfacePlace) {
  if (!leaf.convex) {
    const TriangleMeeting meeting{&part, place, triangles, surfacePlace, limit_, way_, &simplex_, &penetration_};
    MeetTriangle(meeting, leaf, *this);
    return;
  }
  const btConvexShape& other = *leaf.convex;
  Closest closest;
  if (!ClosestPoints(part, place, other, leaf.place, closest) || closest.distance > limit_) return;
  btVector3 n = closest.normal;
  btVector3 onB = closest.onB;
  // A part deep in a thin body (a plate's far corner, turned down into a slab) may lie
  // nearer its far side: the way out there would take it on through. The side of the
  // other body that holds it is then the one its centre is on.
  if (n.dot(place.getOrigin() - onB) < 0) {
    const btSphereShape centre(0);
    Closest side;
    if (!ClosestPoints(centre, btTransform(btMatrix3x3::getIdentity(), place.getOrigin()), other, leaf.place, side) ||
        side.distance <= 0)
      return;
    n = side.normal;
    onB = side.onB;
  } else {
    Add(onB + n * closest.distance, onB, n, closest.distance, leaf);
  }
  // A ball meets anything at one point, under its centre: any other would turn it.
  if (part.getShapeType() == SPHERE_SHAPE_PROXYTYPE) return;

  // The two facing sides; the corners of the one that lies across the normal less
  // squarely are clipped to the other (the reference), each with its gap from the
  // reference's plane.
  Side sideA, sideB;
  SideFacing(part, place, -n, sideA);
  SideFacing(other, leaf.place, n, sideB);
  const btScalar squareA = sideA.Face() ? -sideA.normal.dot(n) : 0;
  const btScalar squareB = sideB.Face() ? sideB.normal.dot(n) : 0;
  btVector3 clipped[kMaxSide];
  if (std::max(squareA, squareB) < kFacingCosine) {
    // Neither side lies across the closest points' normal (an edge met by an edge).
  } else if (squareB >= btScalar(0.95) * squareA) {
    const int count = ClipToFace(sideA, sideB, clipped);
    for (int i = 0; i < count; ++i) {
      const btScalar gap = (clipped[i] - onB).dot(sideB.normal);
      Add(clipped[i], clipped[i] - sideB.normal * gap, sideB.normal, gap, leaf);
    }
  } else {
    const btVector3 onA = onB + n * closest.distance;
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
  if (!face.Face() || face.normal.dot(way_) > -kFacingCosine) return;
  btScalar top = -BT_LARGE_FLOAT;
  for (int i = 0; i < face.count; ++i) top = std::max(top, face.points[i].dot(face.normal));
  // Only from the face's outer side: a part beyond the face's plane comes at another.
  if (place.getOrigin().dot(face.normal) < top) return;
  Side side;
  SideFacing(part, place, -face.normal, side);
  const int count = ClipToFace(side, face, way_, clipped);
  for (int i = 0; i < count; ++i) {
    const btScalar gap = clipped[i].dot(face.normal) - top;
    if (gap < -depth_) continue;
    Add(clipped[i], clipped[i] - face.normal * gap, face.normal, gap, leaf);
  }
}

void ImpactContacts::Add(const btVector3& onA, const btVector3& onB, const btVector3& normal, btScalar gap,
                         const ContactLeaf& leaf) {
  if (gap > limit_) return;
  // Back to where the two bodies are when the step begins: each point stays where it is
  // on its body, the normal turns with the other body.
  const btVector3 startA = motionA_.start(frameA_.invXform(onA));
  const btVector3 startB = motionB_.start(frameB_.invXform(onB));
  const btVector3 n = motionB_.start.getBasis() * (frameB_.getBasis().transpose() * normal);
  const ContactCandidate c{startA, startB, n, (startA - startB).dot(n), -1, partIndex_, leaf.part, leaf.index, true};
  KeepCandidate(candidates_, count_, kMaxCandidates, c);
}

void ImpactContacts::Write(btPersistentManifold& manifold) {
  int chosen[4];
  const int n = ChooseFour(
      candidates_, count_, [](const ContactCandidate&) { return true; }, chosen);
  const bool aFirst = manifold.getBody0() == a_;
  const btTransform& t0 = manifold.getBody0()->getWorldTransform();
  const btTransform& t1 = manifold.getBody1()->getWorldTransform();
  for (int k = 0; k < n; ++k) {
    const ContactCandidate& c = candidates_[chosen[k]];
    const btVector3& on0 = aFirst ? c.onA : c.onB;
    const btVector3& on1 = aFirst ? c.onB : c.onA;
    btManifoldPoint p(t0.invXform(on0), t1.invXform(on1), aFirst ? c.normal : -c.normal, c.gap + kImpactSink);
    p.m_positionWorldOnA = on0;
    p.m_positionWorldOnB = on1;
    p.m_partId0 = aFirst ? c.partA : c.partB;
    p.m_index0 = aFirst ? c.indexA : c.indexB;
    p.m_partId1 = aFirst ? c.partB : c.partA;
    p.m_index1 = aFirst ? c.indexB : c.indexA;
    p.m_combinedFriction = btManifoldResult::calculateCombinedFriction(manifold.getBody0(), manifold.getBody1());
    p.m_combinedRestitution = btManifoldResult::calculateCombinedRestitution(manifold.getBody0(),
                                                                             manifold.getBody1());
    manifold.addManifoldPoint(p, true);
  }
}

}  // namespace gh::phys
