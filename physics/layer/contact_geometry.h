#pragma once
// The geometry both of this layer's own contact finders work with (contacts on meshes
// and height fields, surface_contacts.h; contacts at the time of impact, impact_contacts.h):
// what a shape is made of near a box, the side of a convex part that faces a direction,
// the part of one polygon that lies over another, and which four of many contacts to
// keep.
#include <algorithm>

#include "physics/layer/layer_common.h"

namespace gh::phys {

// A convex part or a triangle of a shape, placed in the world.
struct ContactLeaf {
  const btConvexShape* convex = nullptr;                                                 // null for a triangle
  btTransform place = btTransform::getIdentity();                                        // of a convex part
  btVector3 triangle[3] = {btVector3(0, 0, 0), btVector3(0, 0, 0), btVector3(0, 0, 0)};  // in the world
  btScalar margin = 0;
  int part = -1, index = -1;  // as Bullet's contacts report them
};

// A contact found between a convex part of body a and a leaf of body b.
struct ContactCandidate {
  btVector3 onA, onB, normal;  // normal from b toward a
  btScalar gap;                // negative when they overlap
  int partA, indexA, partB, indexB;
  bool needed;
};

// Keeps a candidate in a buffer of `capacity`: when it is full, in the place of the
// farthest, if the new one is nearer.
inline void KeepCandidate(ContactCandidate* buffer, int& count, int capacity, const ContactCandidate& c) {
  if (count < capacity) {
    buffer[count++] = c;
    return;
  }
  ContactCandidate* farthest = std::max_element(buffer, buffer + count,
                                                [](const ContactCandidate& x, const ContactCandidate& y) {
                                                  return x.gap < y.gap;
                                                });
  if (c.gap < farthest->gap) *farthest = c;
}

// Calls f(leaf) for the leaves of a shape placed in `place` whose boxes meet the world
// box [lo, hi]: convex parts, and the triangles of meshes and height fields.
template <class F>
void ForEachLeaf(const btCollisionShape& shape, const btTransform& place, const btVector3& lo, const btVector3& hi,
                 F& f, int index = -1) {
  if (shape.isCompound()) {
    const auto& compound = static_cast<const btCompoundShape&>(shape);
    for (int i = 0; i < compound.getNumChildShapes(); ++i) {
      const btTransform child = place * compound.getChildTransform(i);
      btVector3 clo, chi;
      compound.getChildShape(i)->getAabb(child, clo, chi);
      if (TestAabbAgainstAabb2(lo, hi, clo, chi)) ForEachLeaf(*compound.getChildShape(i), child, lo, hi, f, i);
    }
  } else if (shape.isConvex()) {
    ContactLeaf leaf;
    leaf.convex = static_cast<const btConvexShape*>(&shape);
    leaf.place = place;
    leaf.index = index;
    f(leaf);
  } else if (shape.isConcave()) {
    struct Triangles : btTriangleCallback {
      const btTransform& place;
      btScalar margin;
      F& f;
      Triangles(const btTransform& place, btScalar margin, F& f) : place(place), margin(margin), f(f) {}
      void processTriangle(btVector3* t, int part, int index) override {
        ContactLeaf leaf;
        for (int k = 0; k < 3; ++k) leaf.triangle[k] = place(t[k]);
        leaf.margin = margin;
        leaf.part = part;
        leaf.index = index;
        f(leaf);
      }
    } triangles(place, shape.getMargin(), f);
    btVector3 llo, lhi;
    btTransformAabb(lo, hi, 0, place.inverse(), llo, lhi);
    static_cast<const btConcaveShape&>(shape).processAllTriangles(&triangles, llo, lhi);
  }
}

// Support points sampled around a direction: up to this many, and room for them
// clipped by as many planes.
constexpr int kSideSamples = 8;
constexpr int kMaxSide = 2 * kSideSamples + 2;

// A polygon in the world: the side of a part, or a triangle.
struct Side {
  btVector3 points[kMaxSide];
  int count = 0;
  btVector3 normal = btVector3(0, 0, 0);  // unit, toward the other body; zero for no face

  bool Face() const { return !normal.isZero(); }
  // The normal by Newell's rule, turned toward `facing`; none for a point or a line.
  void FindNormal(const btVector3& facing);
  // A triangle, its margin taken out toward `facing`.
  void SetTriangle(const ContactLeaf& leaf, const btVector3& facing);
};

// The side of a convex part that faces `dir` (unit): its support points in directions
// around dir, in order around it. A face turned up to about 40 degrees from dir gives all
// its corners, each on the face's plane when the face lies square to dir. A cylinder
// lying across dir gives the two ends of the line it lies on.
void SideFacing(const btConvexShape& part, const btTransform& place, const btVector3& dir, Side& side);

// The points of `incident` that lie over the face `reference` (inside the planes
// through its edges along `along`, by default square to it), into `out` (room for
// kMaxSide).
int ClipToFace(const Side& incident, const Side& reference, btVector3* out);
int ClipToFace(const Side& incident, const Side& reference, const btVector3& along, btVector3* out);

// Whether a point lies over a triangle (inside the planes through its edges along
// `along`), within `slack`.
bool OverTriangle(const btVector3& point, const btVector3* triangle, const btVector3& along, btScalar slack);

// Up to four candidates that hold a body best, into `chosen`: the nearest, the one
// farthest from it, the one that spans the largest triangle with those, and the one
// farthest outside that triangle; only those `usable` says. Gaps within `tie` of the
// nearest count as equal, and among equals the one farthest along `lean` (a direction
// fixed to the body) comes first: a body resting on many equal points then keeps the
// same four from step to step. Returns how many are chosen.
template <class Usable>
int ChooseFour(const ContactCandidate* candidates, int count, Usable usable, int chosen[4], btScalar tie = 0,
               const btVector3& lean = btVector3(0, 0, 0)) {
  int n = 0;
  btScalar nearest = BT_LARGE_FLOAT;
  for (int i = 0; i < count; ++i)
    if (usable(candidates[i])) nearest = std::min(nearest, candidates[i].gap);
  auto score = [&](const ContactCandidate& c) -> btScalar {
    const btVector3& p = c.onA;
    if (n == 0) return c.gap <= nearest + tie ? p.dot(lean) : -BT_LARGE_FLOAT;
    const btVector3 p0 = candidates[chosen[0]].onA;
    if (n == 1) return p.distance2(p0);
    const btVector3 p1 = candidates[chosen[1]].onA;
    if (n == 2) return (p1 - p0).cross(p - p0).length2();
    const btVector3 p2 = candidates[chosen[2]].onA;
    return (p - p0).cross(p - p1).length() + (p - p1).cross(p - p2).length() + (p - p2).cross(p - p0).length();
  };
  while (n < 4) {
    int pick = -1;
    btScalar top = 0;
    for (int i = 0; i < count; ++i) {
      if (!usable(candidates[i]) || std::find(chosen, chosen + n, i) != chosen + n) continue;
      const btScalar s = score(candidates[i]);
      if (pick < 0 || s > top) top = s, pick = i;
    }
    if (pick < 0) break;
    chosen[n++] = pick;
  }
  return n;
}

}  // namespace gh::phys
