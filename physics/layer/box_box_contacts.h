#pragma once
// Contacts of two boxes: Bullet's box pair, which is exact but finds no points until
// the boxes overlap, and besides those the corners of each box that lie over a face of
// the other (inside its edges) and no farther out than the pair's sweep threshold (half
// the thinner box's half thickness) or its contact reach, the farther, each a
// speculative contact with its gap. The solver lets such a corner close its gap in the
// step and no more, so a box laid exactly on another does not fall a step into it
// first, and an edge just above a face is not carried into it by what the solve does
// to the box's spin: a fallen domino lying 2 mm over the table on the one before it,
// beyond its contact reach (1.1 mm), is pressed down by the next one falling. Corners
// beyond the contact reach go into the manifold for the step alone; its refresh drops
// them. A corner beside a face, or over another face's edge (a box sliding
// over the seam of two tiles), gets none: its way is not blocked by that face.
//
// Only a pair with a thin box gets them (ThinBoxPair): a box thick against the pair's
// contact reach (a crate on a floor) has a step's fall into what it lands on pushed back
// out as Bullet does, and keeps no manifold other than the box pair's. On a body that
// does not move, it has the corners within the reach found again as the points it holds
// where these have slid half the reach since they were found: resting at no depth, it is
// found by the box pair only in the steps that end a hair inside.
//
// A pair swept for contacts at the time of impact (continuous_dynamics_world.h) gets
// none of these: where its paths hit nothing, the solve may still turn a box down onto
// the other (a domino knocked over by its neighbour), and its corners over faces come
// as far out as the pair may close in, in a manifold of that step alone, less those
// that the step carries off the face sideways.
#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>

#include <algorithm>

#include "physics/layer/layer_common.h"
#include "physics/layer/time_of_impact.h"
#include "physics/layer/wrapped_algorithm.h"

namespace gh::phys {

// A box thinner than this many of its pair's contact reaches (whose half thickness is
// below about a tenth of its half diagonal: a domino, a tile, a plank) gets speculative
// corners. The table it lies on need not be thin: the reach is the smaller body's.
constexpr btScalar kThinBoxReaches = btScalar(8);

// Whether boxes with these half extents (margins included) make a pair whose corners
// over faces matter: a step's fall or turn is then large against the thinner box, or its
// corners go deep into a face before the box pair finds points. A box's contact reach is
// Bullet's contact breaking threshold: that share of its half diagonal.
inline bool ThinBoxPair(const btVector3& halfA, const btVector3& halfB) {
  const btScalar thinnest = std::min(halfA[halfA.minAxis()], halfB[halfB.minAxis()]);
  const btScalar reach = gContactBreakingThreshold * std::min(halfA.length(), halfB.length());
  return thinnest < kThinBoxReaches * reach;
}

// The corners of box `a` (half extents with margin `halfA`, at `placeA`) that lie over
// a face of box `b`, with a's centre over it too, at least `from` and less than `reach`
// out of it, each called as corner(point on a, normal out of b's face, gap).
template <class F>
void ForEachCornerOverFace(const btVector3& halfA, const btTransform& placeA, const btVector3& halfB,
                           const btTransform& placeB, btScalar from, btScalar reach, F&& corner);

// Adds to `manifold`, made for this step only, the corners of boxes a and b over a face
// of the other whose gaps lie in [from, reach) and that the step, as `ma` and `mb` move
// the boxes, does not carry off that face sideways, each a speculative contact: a corner
// that passes a face's edge does not hold the box back. Returns whether it added any
// (none unless both are boxes of a ThinBoxPair).
bool AddCornersOverFaces(const btCollisionObject& a, const StepMotion& ma, const btCollisionObject& b,
                         const StepMotion& mb, btScalar timestep, btScalar from, btScalar reach,
                         btPersistentManifold& manifold);

class BoxBoxContacts {
public:
  BoxBoxContacts() = default;
  BoxBoxContacts(const BoxBoxContacts&) = delete;
  BoxBoxContacts& operator=(const BoxBoxContacts&) = delete;

  // Makes the dispatcher meet two boxes through the configuration's box pair, with the
  // corners over faces added.
  void Register(btCollisionDispatcher& dispatcher, btCollisionConfiguration& configuration);

private:
  WrappingCreateFunc boxes_;
};

// A corner deeper in a face than this is an overlap, which Bullet's box pair reports.
constexpr btScalar kCornerRounding = btScalar(1e-5);

template <class F>
void ForEachCornerOverFace(const btVector3& halfA, const btTransform& placeA, const btVector3& halfB,
                           const btTransform& placeB, btScalar from, btScalar reach, F&& corner) {
  // a's frame in b's: its corners as b sees them.
  const btTransform relative = placeB.inverseTimes(placeA);
  const btMatrix3x3& turn = relative.getBasis();
  const btVector3 ax = turn.getColumn(0) * halfA.x(), ay = turn.getColumn(1) * halfA.y(),
                  az = turn.getColumn(2) * halfA.z();
  // Quick out: a's centre farther from b than a's reach and b's size together.
  const btVector3& c = relative.getOrigin();
  const btScalar radius = halfA.length() + reach;
  if (btFabs(c.x()) > halfB.x() + radius || btFabs(c.y()) > halfB.y() + radius || btFabs(c.z()) > halfB.z() + radius)
    return;
  for (int i = 0; i < 8; ++i) {
    const btScalar sx = (i & 1) ? 1 : -1, sy = (i & 2) ? 1 : -1, sz = (i & 4) ? 1 : -1;
    const btVector3 p = c + ax * sx + ay * sy + az * sz;
    // The axis along which the corner lies farthest out of b: the face it is over.
    const btVector3 out(btFabs(p.x()) - halfB.x(), btFabs(p.y()) - halfB.y(), btFabs(p.z()) - halfB.z());
    const int k = out.maxAxis();
    const btScalar gap = out[k];
    if (gap < from || gap >= reach) continue;
    // Over the face, its edges included, with the box's centre over it too: a corner at
    // the side of a face that its box lies beyond (a box over the seam of two tiles, at
    // the next one's edge) is not over it.
    const int j1 = (k + 1) % 3, j2 = (k + 2) % 3;
    if (out[j1] > kCornerRounding || out[j2] > kCornerRounding) continue;
    if (btFabs(c[j1]) > halfB[j1] || btFabs(c[j2]) > halfB[j2]) continue;
    btVector3 normal(0, 0, 0);
    normal[k] = p[k] < 0 ? -1 : 1;
    corner(placeB(p), placeB.getBasis() * normal, gap);
  }
}

}  // namespace gh::phys
