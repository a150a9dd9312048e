#include "physics/layer/box_box_contacts.h"

#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>

#include <algorithm>

#include "physics/layer/continuous_dynamics_world.h"
#include "physics/layer/step_tolerances.h"
#include "physics/layer/wrapped_algorithm.h"

namespace gh::phys {
namespace {

// A corner of one box over a face of the other as a manifold takes it: the normal out of
// the second body toward the first, the point on the second, and the gap between them.
struct Corner {
  btVector3 normal, on1;
  btScalar gap;
};

// Up to eight corners of each box.
constexpr int kMostCorners = 16;

// The corners of the boxes `first` and `second` over a face of the other, with gaps in
// [from, reach), that keep(corner, normal out of the face, whether the face is first's)
// lets through, nearest first; returns how many. A manifold holds four points and, given
// more, keeps those that span the widest area: of a bar turning over a face it could keep
// the far end's corners and drop the one a step carries into the face.
template <class Keep>
int CornersNearestFirst(const btVector3& half0, const btTransform& place0, const btVector3& half1,
                        const btTransform& place1, btScalar from, btScalar reach, Corner (&corners)[kMostCorners],
                        Keep&& keep) {
  int count = 0;
  ForEachCornerOverFace(half0, place0, half1, place1, from, reach,
                        [&](const btVector3& on0, const btVector3& normal, btScalar gap) {
                          if (keep(on0, normal, false)) corners[count++] = {normal, on0 - normal * gap, gap};
                        });
  ForEachCornerOverFace(half1, place1, half0, place0, from, reach,
                        [&](const btVector3& on1, const btVector3& normal, btScalar gap) {
                          if (keep(on1, normal, true)) corners[count++] = {-normal, on1, gap};
                        });
  std::sort(corners, corners + count, [](const Corner& x, const Corner& y) { return x.gap < y.gap; });
  return count;
}

// Puts `c` in `manifold` as a speculative contact of the bodies `first` and `second`, in
// the manifold's order, however far out (a manifold result takes none beyond the contact
// reach).
void AddSpeculative(const btCollisionObject* first, const btCollisionObject* second, btPersistentManifold& manifold,
                    const Corner& c) {
  const btVector3 on0 = c.on1 + c.normal * c.gap;
  btManifoldPoint p(first->getWorldTransform().invXform(on0), second->getWorldTransform().invXform(c.on1), c.normal,
                    c.gap);
  p.m_positionWorldOnA = on0;
  p.m_positionWorldOnB = c.on1;
  p.m_combinedFriction = btManifoldResult::calculateCombinedFriction(first, second);
  p.m_combinedRestitution = btManifoldResult::calculateCombinedRestitution(first, second);
  manifold.addManifoldPoint(p, true);
}

// A box's half extents, its margin included.
btVector3 HalfExtents(const btCollisionObjectWrapper& box) {
  return static_cast<const btBoxShape*>(box.getCollisionShape())->getHalfExtentsWithMargin();
}

// Meets two boxes through Bullet's box pair, then, for a ThinBoxPair, adds the corners
// over faces.
class BoxBoxAlgorithm : public WrappedAlgorithm {
public:
  using WrappedAlgorithm::WrappedAlgorithm;
  void processCollision(const btCollisionObjectWrapper* a, const btCollisionObjectWrapper* b,
                        const btDispatcherInfo& info, btManifoldResult* out) override;

private:
  // Takes out of the pair's manifold the points the boxes have moved apart from or slid
  // away from (farther than the contact reach) since they were found, before the box
  // pair adds this step's. Handed a point when full, a manifold puts it in the place
  // that keeps the widest area, which may be that of a point just added; the old points
  // then left after it, and a box sliding along a face by more than the reach in a step
  // could keep one point of its four and be turned into the face about it.
  void DropPointsLeftBehind(const btCollisionObjectWrapper& a, const btCollisionObjectWrapper& b);
  // Finds anew, as the corners within the contact reach of the box that moves over the
  // face of the one that does not, the points of such a thick pair once they have slid
  // half that reach since they were found, where none lies deeper than a hair. Resting at no depth, as the solve leaves it, such
  // a pair is found by the box pair only in the steps that end a hair inside; its points
  // aged until the manifold dropped them, and a crate sliding down a slope lost the two
  // it slid away from, dropped a step onto the edge it kept and rocked; found again from
  // nothing, they took no warm start and it tipped forward. A point found again takes the
  // place, and the impulses, of the one it matches; no other is added (between moving
  // boxes, in a pile, new corners changed how it settled).
  void FindSlidPointsAgain(const btCollisionObjectWrapper& a, const btCollisionObjectWrapper& b,
                           btManifoldResult& out);
  // The box pair's manifold, where it holds points.
  btPersistentManifold* Touching();
};

// How far the point has slid along its normal's face, squared, since it was found.
btScalar SlidSquared(const btManifoldPoint& p, const btTransform& place0, const btTransform& place1) {
  const btVector3 on0 = place0(p.m_localPointA), on1 = place1(p.m_localPointB);
  const btVector3 along = (on1 - on0) - p.m_normalWorldOnB * (on1 - on0).dot(p.m_normalWorldOnB);
  return along.length2();
}

btPersistentManifold* BoxBoxAlgorithm::Touching() {
  // The box pair keeps one manifold; the array holds it without allocating.
  btPersistentManifold* held[1];
  btManifoldArray manifolds;
  manifolds.initializeFromBuffer(held, 0, 1);
  inner_->getAllContactManifolds(manifolds);
  return manifolds.size() == 0 || manifolds[0]->getNumContacts() == 0 ? nullptr : manifolds[0];
}

void BoxBoxAlgorithm::DropPointsLeftBehind(const btCollisionObjectWrapper& a, const btCollisionObjectWrapper& b) {
  btPersistentManifold* manifold = Touching();
  if (!manifold) return;
  const bool inOrder = manifold->getBody0() == a.getCollisionObject();
  const btTransform& place0 = inOrder ? a.getWorldTransform() : b.getWorldTransform();
  const btTransform& place1 = inOrder ? b.getWorldTransform() : a.getWorldTransform();
  const btScalar reach2 = manifold->getContactBreakingThreshold() * manifold->getContactBreakingThreshold();
  for (int i = manifold->getNumContacts() - 1; i >= 0; --i) {
    if (SlidSquared(manifold->getContactPoint(i), place0, place1) > reach2) manifold->removeContactPoint(i);
  }
}

void BoxBoxAlgorithm::FindSlidPointsAgain(const btCollisionObjectWrapper& a, const btCollisionObjectWrapper& b,
                                          btManifoldResult& out) {
  btPersistentManifold* manifold = Touching();
  if (!manifold) return;
  const bool inOrder = manifold->getBody0() == a.getCollisionObject();
  const btTransform& place0 = inOrder ? a.getWorldTransform() : b.getWorldTransform();
  const btTransform& place1 = inOrder ? b.getWorldTransform() : a.getWorldTransform();
  const btScalar reach = manifold->getContactBreakingThreshold();
  bool slid = false;
  for (int i = 0; i < manifold->getNumContacts(); ++i) {
    const btManifoldPoint& p = manifold->getContactPoint(i);
    if (p.getDistance() < -kCornerRounding) return;
    slid = slid || SlidSquared(p, place0, place1) > reach * reach / 4;
  }
  if (!slid) return;
  out.setPersistentManifold(manifold);
  // The result takes the normal out of its second body, toward the first, and the point
  // on the second.
  const bool resultInOrder = out.getBody0Internal() == a.getCollisionObject();
  const btCollisionObjectWrapper& first = resultInOrder ? a : b;
  const btCollisionObjectWrapper& second = resultInOrder ? b : a;
  Corner corners[kMostCorners];
  const int count = CornersNearestFirst(HalfExtents(first), first.getWorldTransform(), HalfExtents(second),
                                        second.getWorldTransform(), -kCornerRounding, reach, corners,
                                        [&](const btVector3&, const btVector3&, bool face0) {
                                          return face0 == first.getCollisionObject()->isStaticOrKinematicObject();
                                        });
  // Only the points the manifold holds, along the same normal, are found again: others
  // would take the place of one of them, and a pile's boxes would lose their warm starts.
  // The manifold matches a point to one it holds by where it lies on its first body; a
  // corner of the second box that slid a reach in the step would match none and start
  // again without its impulses: the point it held is carried to it first.
  const bool firstIsBody0 = manifold->getBody0() == first.getCollisionObject();
  const btScalar near = reach / 100;
  const bool carries = !manifold->getBody1()->isStaticOrKinematicObject();
  for (int i = 0; i < count; ++i) {
    const Corner& c = corners[i];
    const btVector3 onFirst = c.on1 + c.normal * c.gap;
    const btVector3 on0 = place0.invXform(firstIsBody0 ? onFirst : c.on1);
    const btVector3 on1 = place1.invXform(firstIsBody0 ? c.on1 : onFirst);
    for (int k = 0; k < manifold->getNumContacts(); ++k) {
      btManifoldPoint& held = manifold->getContactPoint(k);
      if (carries && held.m_localPointB.distance2(on1) < near * near) held.m_localPointA = on0;
    }
    const int match = manifold->getCacheEntry(btManifoldPoint(on0, on1, c.normal, c.gap));
    if (match >= 0 &&
        manifold->getContactPoint(match).m_normalWorldOnB.dot(firstIsBody0 ? c.normal : -c.normal) > btScalar(0.99))
      out.addContactPoint(c.normal, c.on1, c.gap);
  }
}

void BoxBoxAlgorithm::processCollision(const btCollisionObjectWrapper* a, const btCollisionObjectWrapper* b,
                                       const btDispatcherInfo& info, btManifoldResult* out) {
  if (!ThinBoxPair(HalfExtents(*a), HalfExtents(*b))) {
    if (a->getCollisionObject()->isStaticOrKinematicObject() || b->getCollisionObject()->isStaticOrKinematicObject())
      FindSlidPointsAgain(*a, *b, *out);
    inner_->processCollision(a, b, info, out);
    return;
  }
  DropPointsLeftBehind(*a, *b);
  inner_->processCollision(a, b, info, out);
  btPersistentManifold* manifold = out->getPersistentManifold();
  // A manifold of four points (a box resting on its face) has no room: a corner added
  // would take the place of one of them.
  if (!manifold || manifold->getNumContacts() >= MANIFOLD_CACHE_SIZE) return;
  // The result takes the normal out of its second body, toward the first, and the point
  // on the second; a compound may hand the pair over in either order.
  const bool inOrder = out->getBody0Internal() == a->getCollisionObject();
  const btCollisionObjectWrapper& first = inOrder ? *a : *b;
  const btCollisionObjectWrapper& second = inOrder ? *b : *a;
  const btVector3 half0 = HalfExtents(first), half1 = HalfExtents(second);
  const btTransform& place0 = first.getWorldTransform();
  const btTransform& place1 = second.getWorldTransform();
  const btScalar reach = manifold->getContactBreakingThreshold();
  const btScalar far = std::max(reach, SweepThreshold(std::min(half0[half0.minAxis()], half1[half1.minAxis()])));
  // The corners first (most pairs have none), as the result takes them.
  Corner corners[kMostCorners];
  const int count = CornersNearestFirst(half0, place0, half1, place1, -kCornerRounding, far, corners,
                                        [](const btVector3&, const btVector3&, bool) { return true; });
  if (count == 0) return;
  // A pair swept for contacts at the time of impact gets its corners for the step alone,
  // when nothing was hit (ContinuousDynamicsWorld::ContactsAtImpact).
  const btCollisionObject& objectA = *a->getCollisionObject();
  const btCollisionObject& objectB = *b->getCollisionObject();
  if (objectA.getUserPointer() && objectB.getUserPointer() &&
      ContinuousDynamicsWorld::Swept(objectA, objectB, info.m_timeStep))
    return;
  // A corner near a point the manifold holds (the box pair's, or one kept from the last
  // step) adds none: the manifold would take it for that point, and a thin box's corner
  // over a face would replace the overlap under it.
  auto known = [&](const btVector3& at) {
    for (int i = 0; i < manifold->getNumContacts(); ++i) {
      const btManifoldPoint& p = manifold->getContactPoint(i);
      if (p.m_positionWorldOnA.distance2(at) < reach * reach || p.m_positionWorldOnB.distance2(at) < reach * reach)
        return true;
    }
    return false;
  };
  for (int i = 0; i < count && manifold->getNumContacts() < MANIFOLD_CACHE_SIZE; ++i) {
    const Corner& c = corners[i];
    if (known(c.on1) || known(c.on1 + c.normal * c.gap)) continue;
    if (c.gap < reach) {
      out->addContactPoint(c.normal, c.on1, c.gap);
    } else {
      AddSpeculative(first.getCollisionObject(), second.getCollisionObject(), *manifold, c);
    }
  }
}

}  // namespace

bool AddCornersOverFaces(const btCollisionObject& a, const StepMotion& ma, const btCollisionObject& b,
                         const StepMotion& mb, btScalar timestep, btScalar from, btScalar reach,
                         btPersistentManifold& manifold) {
  if (a.getCollisionShape()->getShapeType() != BOX_SHAPE_PROXYTYPE ||
      b.getCollisionShape()->getShapeType() != BOX_SHAPE_PROXYTYPE)
    return false;
  const bool aFirst = manifold.getBody0() == &a;
  const btCollisionObject& first = aFirst ? a : b;
  const btCollisionObject& second = aFirst ? b : a;
  const StepMotion& m0 = aFirst ? ma : mb;
  const StepMotion& m1 = aFirst ? mb : ma;
  const btTransform& place0 = first.getWorldTransform();
  const btTransform& place1 = second.getWorldTransform();
  const btVector3 half0 = static_cast<const btBoxShape*>(first.getCollisionShape())->getHalfExtentsWithMargin();
  const btVector3 half1 = static_cast<const btBoxShape*>(second.getCollisionShape())->getHalfExtentsWithMargin();
  if (!ThinBoxPair(half0, half1)) return false;
  // Whether a corner, carried through the step by the boxes' motions, still lies over the
  // face whose normal is `normal`, of the first box or the second.
  auto staysOver = [&](const btVector3& corner, const btVector3& normal, bool face0) {
    const btVector3& half = face0 ? half0 : half1;
    const btTransform& place = face0 ? place0 : place1;
    const btVector3 relative = m0.VelocityAt(corner) - m1.VelocityAt(corner);
    const btVector3 to = place.invXform(corner + (face0 ? -relative : relative) * timestep);
    const int k = (place.getBasis().transpose() * normal).absolute().maxAxis();
    for (int j = 0; j < 3; ++j) {
      if (j != k && btFabs(to[j]) > half[j]) return false;
    }
    return true;
  };
  Corner corners[kMostCorners];
  const int count = CornersNearestFirst(half0, place0, half1, place1, from, reach, corners, staysOver);
  for (int i = 0; i < count && manifold.getNumContacts() < MANIFOLD_CACHE_SIZE; ++i)
    AddSpeculative(&first, &second, manifold, corners[i]);
  return count > 0;
}

void BoxBoxContacts::Register(btCollisionDispatcher& dispatcher, btCollisionConfiguration& configuration) {
  // Two moving thick boxes (a pile's) are met by the box pair alone, and pay nothing.
  Wrap<BoxBoxAlgorithm>(boxes_,
                        configuration.getCollisionAlgorithmCreateFunc(BOX_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE),
                        [](const btCollisionObjectWrapper& a, const btCollisionObjectWrapper& b) {
                          return a.getCollisionObject()->isStaticOrKinematicObject() ||
                                 b.getCollisionObject()->isStaticOrKinematicObject() ||
                                 ThinBoxPair(HalfExtents(a), HalfExtents(b));
                        });
  dispatcher.registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE, &boxes_);
}

}  // namespace gh::phys
