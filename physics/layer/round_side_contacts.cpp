#include "physics/layer/round_side_contacts.h"

#include <BulletCollision/BroadphaseCollision/btBroadphaseProxy.h>
#include <BulletCollision/CollisionDispatch/btActivatingCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btConvexConvexAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/CollisionShapes/btCylinderShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include <algorithm>
#include <cmath>

#include "physics/layer/contact_geometry.h"
#include "physics/layer/convex_parts.h"
#include "physics/layer/kept_end_points.h"
#include "physics/layer/time_of_impact.h"

// The pair is met as Bullet 3.24's convex pair meets it (closest points, then those of
// turned copies carried back, the turns, their angle and the count of points that stops
// them as 3.24 chooses them), only when it should turn. Another version may meet convex
// pairs otherwise, and round bodies would then differ from the rest.
static_assert(BT_BULLET_VERSION == 324, "RoundSideContacts repeats how Bullet 3.24 finds several points a step");

namespace gh::phys {
namespace {

// The turns of a flat end, as the world's configuration has Bullet make them, while the
// pair holds fewer points than kFewPoints.
constexpr int kRingTurns = 3;
constexpr int kFewPoints = 3;
// A cylinder or a cone whose length lies closer than this (a sine) to the normal faces
// the other body with its flat end (at a steeper slant the turns find no other point).
constexpr btScalar kEndOn = btScalar(0.1);
// A cylinder whose length lies closer than this (a sine) across the normal lies on its
// side along the other body.
constexpr btScalar kSideOn = btScalar(0.1);
// How far beside the line it touches along a round side's point may lie (m).
constexpr btScalar kOffLine = btScalar(0.0001);

// How far a part is turned: its farthest point moves by Bullet's contact breaking
// distance, up to an eighth of a half turn.
btScalar TurnAngle(const btConvexShape& shape) {
  return std::min(gContactBreakingThreshold / shape.getAngularMotionDisc(), btScalar(0.125) * SIMD_PI);
}

// The closest points of a turned copy, carried back to the part where it is: the point
// found on the turned part goes to where that point of the part lies, with the depth it
// has there.
class Unturned : public btDiscreteCollisionDetectorInterface::Result {
public:
  Unturned(btDiscreteCollisionDetectorInterface::Result& out, const btTransform& turned, const btTransform& place,
           bool turnedA)
      : out_(out), back_(place * turned.inverse()), turnedA_(turnedA) {}
  void setShapeIdentifiersA(int, int) override {}
  void setShapeIdentifiersB(int, int) override {}
  void addContactPoint(const btVector3& normal, const btVector3& onB, btScalar depth) override {
    if (turnedA_) {
      const btVector3 onA = back_(onB + normal * depth);
      const btScalar d = (onA - onB).dot(normal);
      out_.addContactPoint(normal, onA - normal * d, d);
    } else {
      const btVector3 onA = onB + normal * depth;
      const btVector3 back = back_(onB);
      out_.addContactPoint(normal, back, (onA - back).dot(normal));
    }
  }

private:
  btDiscreteCollisionDetectorInterface::Result& out_;
  btTransform back_;
  bool turnedA_;
};

// The closest points of a pair, kept until the normal they came with tells how the
// round part lies.
class Kept : public btDiscreteCollisionDetectorInterface::Result {
public:
  void setShapeIdentifiersA(int, int) override {}
  void setShapeIdentifiersB(int, int) override {}
  void addContactPoint(const btVector3& normal, const btVector3& onB, btScalar depth) override {
    normal_ = normal;
    onB_ = onB;
    depth_ = depth;
    found_ = true;
  }
  void HandTo(btDiscreteCollisionDetectorInterface::Result& out) const {
    if (found_) out.addContactPoint(normal_, onB_, depth_);
  }

private:
  btVector3 normal_, onB_;
  btScalar depth_ = 0;
  bool found_ = false;
};

// Points moved onto the line a round side touches along, the one under its axis on each
// point's normal: the closest points on a round side come out a little beside it (half a
// millimetre on a log 10 cm across), and a log pushed up there rolls off. `length` is the
// part's axis, zero where the part does not touch with its side.
class OnLine : public btDiscreteCollisionDetectorInterface::Result {
public:
  OnLine(btDiscreteCollisionDetectorInterface::Result& out, const btVector3& centre, const btVector3& length,
         bool roundA)
      : out_(out), centre_(centre), length_(length), roundA_(roundA) {}
  void setShapeIdentifiersA(int, int) override {}
  void setShapeIdentifiersB(int, int) override {}
  void addContactPoint(const btVector3& normal, const btVector3& onB, btScalar depth) override {
    const btVector3 across = normal.cross(length_);
    const btScalar size2 = across.length2();
    if (size2 <= SIMD_EPSILON) {
      out_.addContactPoint(normal, onB, depth);
      return;
    }
    const btVector3 onRound = roundA_ ? onB + normal * depth : onB;
    out_.addContactPoint(normal, onB - across * ((onRound - centre_).dot(across) / size2), depth);
  }

private:
  btDiscreteCollisionDetectorInterface::Result& out_;
  btVector3 centre_, length_;
  bool roundA_;
};

// A round side touches only along the line under its axis: a point of an earlier step
// that it has rolled off lies beside that line, and pushing there would turn it on (a
// log lying still rolled away, ever faster). Such points are dropped; `across` is the
// unit line across the axis and the normal.
void DropRolledOff(btPersistentManifold& manifold, const btCollisionObject& round, const btTransform& place,
                   const btVector3& across) {
  const bool on0 = manifold.getBody0() == &round;
  for (int i = manifold.getNumContacts() - 1; i >= 0; --i) {
    const btManifoldPoint& p = manifold.getContactPoint(i);
    const btVector3 at = round.getWorldTransform() * (on0 ? p.m_localPointA : p.m_localPointB);
    if (std::abs((at - place.getOrigin()).dot(across)) > kOffLine) manifold.removeContactPoint(i);
  }
}

// Whether a cylinder's rim is sharp: its margin, which Bullet rounds it by, only smooths
// the search (primitive_collision.cpp); a chamfer cylinder's margin rounds its whole rim.
bool SharpRim(const btConvexShape& part) {
  if (part.getShapeType() != CYLINDER_SHAPE_PROXYTYPE) return false;
  const auto& cylinder = static_cast<const btCylinderShape&>(part);
  const btScalar halfLength = cylinder.getHalfExtentsWithMargin()[cylinder.getUpAxis()];
  return cylinder.getMargin() < btScalar(0.5) * std::min(cylinder.getRadius(), halfLength);
}

// Whether a point lies over a face (inside the planes through its edges, square to it).
bool OverFace(const btVector3& point, const Side& face) {
  Side at;
  at.points[0] = point;
  at.count = 1;
  btVector3 kept[kMaxSide];
  return ClipToFace(at, face, kept) == 1;
}

// A flat end lying on a face of the other part (a coin on a table, or on another coin):
// the end's rim clipped to that face, each point with its own gap, found within `reach`
// of it; four that hold it best go into `manifold` (its points elsewhere dropped).
// Bullet's closest points give one point a step, anywhere on the end, and their normal
// comes out anyhow where the two parts' margins just touch (two coins stacked); turned
// copies of a part a few millimetres thick go through the other; and a manifold filled
// a point at a time may keep four on one side of the end. An end so held rocks, its rim
// sinking in.
//
// A cylinder leaning on its rim over a face (a pin tipping over) touches it at the
// lowest point of each end's rim within `reach`, sharp: Bullet's closest points lie on
// the rim rounded by the margin, which at 45 degrees lies 0.41 margins inside the sharp
// one, and a tipping pin stood 5 mm deep in the lane on it.
//
// False where no flat end or sharp rim of a or b lies on a face of the other.
bool EndOnFace(const btConvexShape& a, const btTransform& placeA, const btConvexShape& b, const btTransform& placeB,
               btScalar reach, btPersistentManifold& manifold, btManifoldResult& out) {
  const bool roundA = RoundAxis(a) >= 0;
  const btConvexShape& round = roundA ? a : b;
  if (round.getShapeType() == CAPSULE_SHAPE_PROXYTYPE) return false;
  Closest closest;
  if (!ClosestPoints(a, placeA, b, placeB, closest)) return false;
  // From the other part toward the round one.
  const btVector3 toRound = roundA ? closest.normal : -closest.normal;
  const btTransform& place = roundA ? placeA : placeB;
  const btVector3 length = place.getBasis().getColumn(RoundAxis(round));
  const bool endOn = length.cross(toRound).length() < kEndOn;
  if (!endOn && (!SharpRim(round) || std::abs(length.dot(toRound)) < kSideOn)) return false;
  Side face;
  SideFacing(roundA ? b : a, roundA ? placeB : placeA, toRound, face);
  if (!face.Face()) return false;
  btVector3 touching[kMaxSide];
  int count = 0;
  if (endOn) {
    Side end;
    SideFacing(round, place, -toRound, end);
    if (end.count < 3) return false;
    count = ClipToFace(end, face, touching);
  } else {
    const auto& cylinder = static_cast<const btCylinderShape&>(round);
    const btScalar halfLength = cylinder.getHalfExtentsWithMargin()[cylinder.getUpAxis()];
    const btVector3 outward = (length * length.dot(face.normal) - face.normal).normalized();
    const btVector3 rim = place.getOrigin() + outward * cylinder.getRadius();
    for (const btScalar end : {halfLength, -halfLength})
      if (OverFace(rim + length * end, face)) touching[count++] = rim + length * end;
  }
  btScalar top = -BT_LARGE_FLOAT;
  for (int i = 0; i < face.count; ++i) top = std::max(top, face.points[i].dot(face.normal));
  ContactCandidate candidates[kMaxSide];
  int found = 0;
  for (int i = 0; i < count; ++i) {
    const btScalar gap = touching[i].dot(face.normal) - top;
    if (gap > reach) continue;
    // Bullet's normal points from b toward a; face.normal from the face toward the round part.
    const btVector3 onFace = touching[i] - face.normal * gap;
    candidates[found++] = roundA ? ContactCandidate{touching[i], onFace, face.normal, gap, -1, -1, -1, -1, true}
                                 : ContactCandidate{onFace, touching[i], -face.normal, gap, -1, -1, -1, -1, true};
  }
  if (found == 0) return false;
  // The same four from step to step, however the gaps differ by a hair.
  int chosen[4];
  const int n = ChooseFour(
      candidates, found, [](const ContactCandidate&) { return true; }, chosen, reach,
      place.getBasis().getColumn((RoundAxis(round) + 1) % 3));
  const btScalar near2 = manifold.getContactBreakingThreshold() * manifold.getContactBreakingThreshold();
  const bool aFirst = manifold.getBody0() == out.getBody0Internal();
  for (int i = manifold.getNumContacts() - 1; i >= 0; --i) {
    const btManifoldPoint& p = manifold.getContactPoint(i);
    const btVector3& onB = aFirst ? p.m_positionWorldOnB : p.m_positionWorldOnA;
    bool kept = false;
    for (int k = 0; k < n && !kept; ++k) kept = onB.distance2(candidates[chosen[k]].onB) <= near2;
    if (!kept) manifold.removeContactPoint(i);
  }
  for (int k = 0; k < n; ++k) {
    const ContactCandidate& c = candidates[chosen[k]];
    out.addContactPoint(c.normal, c.onB, c.gap);
  }
  return true;
}

class RoundSideAlgorithm : public btActivatingCollisionAlgorithm {
public:
  RoundSideAlgorithm(const btCollisionAlgorithmConstructionInfo& info, const btCollisionObjectWrapper* a,
                     const btCollisionObjectWrapper* b, btConvexPenetrationDepthSolver* penetration)
      : btActivatingCollisionAlgorithm(info, a, b), manifold_(info.m_manifold), penetration_(penetration) {}
  ~RoundSideAlgorithm() override {
    if (own_ && manifold_) m_dispatcher->releaseManifold(manifold_);
  }
  RoundSideAlgorithm(const RoundSideAlgorithm&) = delete;
  RoundSideAlgorithm& operator=(const RoundSideAlgorithm&) = delete;

  void processCollision(const btCollisionObjectWrapper* a, const btCollisionObjectWrapper* b,
                        const btDispatcherInfo& info, btManifoldResult* out) override;
  // The world's continuous collision is its own.
  btScalar calculateTimeOfImpact(btCollisionObject*, btCollisionObject*, const btDispatcherInfo&,
                                 btManifoldResult*) override {
    return 1;
  }
  void getAllContactManifolds(btManifoldArray& manifolds) override {
    if (manifold_ && own_) manifolds.push_back(manifold_);
  }

private:
  btPersistentManifold* manifold_;
  bool own_ = false;
  btConvexPenetrationDepthSolver* penetration_;
  KeptEndPoints kept_;
};

// The pool the dispatcher takes algorithms from holds the largest of Bullet's own.
static_assert(sizeof(RoundSideAlgorithm) <= sizeof(btConvexConvexAlgorithm));

void RoundSideAlgorithm::processCollision(const btCollisionObjectWrapper* a, const btCollisionObjectWrapper* b,
                                          const btDispatcherInfo& info, btManifoldResult* out) {
  if (!manifold_) {
    manifold_ = m_dispatcher->getNewManifold(a->getCollisionObject(), b->getCollisionObject());
    own_ = true;
  }
  out->setPersistentManifold(manifold_);
  const auto* shapeA = static_cast<const btConvexShape*>(a->getCollisionShape());
  const auto* shapeB = static_cast<const btConvexShape*>(b->getCollisionShape());
  // A flat end resting on a face keeps the points it was clipped to while it lies there.
  const bool roundA = RoundAxis(*shapeA) >= 0;
  const btCollisionObjectWrapper& roundPart = roundA ? *a : *b;
  const btCollisionObjectWrapper& otherPart = roundA ? *b : *a;
  if (kept_.Refresh(*manifold_, *out, roundPart.getWorldTransform(), otherPart.getWorldTransform(),
                    *otherPart.getCollisionObject()))
    return;
  btGjkPairDetector::ClosestPointInput input;
  input.m_transformA = a->getWorldTransform();
  input.m_transformB = b->getWorldTransform();
  // A big box is met by its part near the other shape.
  btBoxShape cropped(btVector3(1, 1, 1));
  btTransform croppedPlace;
  if (Crop(*shapeB, input.m_transformB, input.m_transformA.getOrigin(), shapeA->getAngularMotionDisc(), cropped,
           croppedPlace)) {
    shapeB = &cropped;
    input.m_transformB = croppedPlace;
  } else if (Crop(*shapeA, input.m_transformA, input.m_transformB.getOrigin(), shapeB->getAngularMotionDisc(),
                  cropped, croppedPlace)) {
    shapeA = &cropped;
    input.m_transformA = croppedPlace;
  }
  // A flat end on a face: its rim clipped to it (a manifold shared with other parts of a
  // compound keeps the points a step at a time).
  const btScalar load = kept_.Load(*manifold_);
  if (own_ && EndOnFace(*shapeA, input.m_transformA, *shapeB, input.m_transformB,
                        manifold_->getContactBreakingThreshold(), *manifold_, *out)) {
    out->refreshContactPoints();
    KeptEndPoints::HandOn(*manifold_, load);
    kept_.Keep(*manifold_, roundPart.getWorldTransform(), otherPart.getWorldTransform(),
               *otherPart.getCollisionObject(), roundPart.getCollisionShape()->getAngularMotionDisc());
    return;
  }
  kept_.Forget();
  btVoronoiSimplexSolver simplex;
  btGjkPairDetector closest(shapeA, shapeB, &simplex, penetration_);
  const btScalar reach = shapeA->getMargin() + shapeB->getMargin() + manifold_->getContactBreakingThreshold() +
                         out->m_closestPointDistanceThreshold;
  input.m_maximumDistanceSquared = reach * reach;
  Kept first;
  closest.getClosestPoints(input, first, info.m_debugDraw);

  // A flat end facing the other body (a cylinder standing on its base): the smaller of
  // the two turned every way, as Bullet turns it, for points round the rim. A cylinder's
  // side touches along the line under its axis; lying along the other body, at its two
  // ends.
  const btVector3 axis = closest.getCachedSeparatingAxis();
  if (axis.length2() <= SIMD_EPSILON) {
    first.HandTo(*out);
  } else {
    const btVector3 normal = axis.normalized();
    const btConvexShape& round = roundA ? *shapeA : *shapeB;
    const btTransform& place = roundA ? input.m_transformA : input.m_transformB;
    const btVector3 length = place.getBasis().getColumn(RoundAxis(round));
    const bool endOn = length.cross(normal).length() < kEndOn;
    const bool side = round.getShapeType() == CYLINDER_SHAPE_PROXYTYPE && !endOn;
    const btVector3 across = side ? normal.cross(length).normalized() : btVector3(0, 0, 0);
    const bool along = side && std::abs(length.dot(normal)) < kSideOn;
    OnLine line(*out, place.getOrigin(), side ? length : btVector3(0, 0, 0), roundA);
    // Along the other body, the closest points fall anywhere on the line, their normal
    // a little off (a log pushed up a hair askew rolls off); its ends are met cleanly.
    if (!along) first.HandTo(line);
    // The closest points with a copy turned about its own place, carried back.
    const auto turnedCopy = [&](bool turnA, const btQuaternion& turn) {
      btGjkPairDetector::ClosestPointInput turned = input;
      btTransform& at = turnA ? turned.m_transformA : turned.m_transformB;
      at.setBasis(btMatrix3x3(turn) * at.getBasis());
      Unturned result(line, at, turnA ? input.m_transformA : input.m_transformB, turnA);
      closest.getClosestPoints(turned, result, info.m_debugDraw);
    };
    if (endOn && round.getShapeType() != CAPSULE_SHAPE_PROXYTYPE) {
      if (manifold_->getNumContacts() < kFewPoints) {
        const bool turnA = shapeA->getAngularMotionDisc() < shapeB->getAngularMotionDisc();
        const btScalar angle = TurnAngle(turnA ? *shapeA : *shapeB);
        btVector3 tilt, other;
        btPlaneSpace1(normal, tilt, other);
        for (int i = 0; i < kRingTurns; ++i) {
          const btQuaternion about(normal, btScalar(i) * SIMD_2_PI / kRingTurns);
          turnedCopy(turnA, about.inverse() * btQuaternion(tilt, angle) * about);
        }
      }
    } else if (side) {
      if (along) {
        // Each end is found by lowering it: the cylinder turned both ways about the line
        // across it, which moves no point of its side ahead or behind, as a turn about
        // its length would. (Bullet's cylinder picks one end, and a log held there tips,
        // yaws and rolls off.)
        const btScalar angle = TurnAngle(round);
        for (const btScalar way : {btScalar(1), btScalar(-1)}) turnedCopy(roundA, btQuaternion(across, way * angle));
      }
      if (own_) DropRolledOff(*manifold_, *(roundA ? a : b)->getCollisionObject(), place, across);
    }
  }
  if (own_) out->refreshContactPoints();
}

}  // namespace

btCollisionAlgorithm* RoundSideContacts::CreateFunc::CreateCollisionAlgorithm(
    btCollisionAlgorithmConstructionInfo& info, const btCollisionObjectWrapper* a,
    const btCollisionObjectWrapper* b) {
  void* memory = info.m_dispatcher1->allocateCollisionAlgorithm(sizeof(RoundSideAlgorithm));
  return new (memory) RoundSideAlgorithm(info, a, b, penetration);
}

void RoundSideContacts::Register(btCollisionDispatcher& dispatcher, btCollisionConfiguration& configuration) {
  // What the configuration makes for two hulls is its general convex pair.
  btCollisionAlgorithmCreateFunc* general =
      configuration.getCollisionAlgorithmCreateFunc(CONVEX_HULL_SHAPE_PROXYTYPE, CONVEX_HULL_SHAPE_PROXYTYPE);
  for (int round : {CYLINDER_SHAPE_PROXYTYPE, CONE_SHAPE_PROXYTYPE, CAPSULE_SHAPE_PROXYTYPE}) {
    for (int kind = 0; kind < CONCAVE_SHAPES_START_HERE; ++kind) {
      if (kind == SPHERE_SHAPE_PROXYTYPE || kind == TRIANGLE_SHAPE_PROXYTYPE ||
          (round == CAPSULE_SHAPE_PROXYTYPE && kind == CAPSULE_SHAPE_PROXYTYPE))
        continue;
      if (configuration.getCollisionAlgorithmCreateFunc(round, kind) == general)
        dispatcher.registerCollisionCreateFunc(round, kind, &create_);
      if (configuration.getCollisionAlgorithmCreateFunc(kind, round) == general)
        dispatcher.registerCollisionCreateFunc(kind, round, &create_);
    }
  }
}

}  // namespace gh::phys
