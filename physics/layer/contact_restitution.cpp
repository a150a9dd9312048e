#include "physics/layer/contact_restitution.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "physics/layer/step_tolerances.h"

namespace gh::phys {
namespace {

btScalar InverseMass(const btRigidBody* rigid) { return rigid && rigid->isActive() ? rigid->getInvMass() : 0; }

bool Moves(const btCollisionObject& object) {
  const btRigidBody* rigid = btRigidBody::upcast(&object);
  return rigid && rigid->isActive() && !rigid->isStaticOrKinematicObject();
}

// The kind of the convex part of a body a contact reports (by its index in the body's
// compound, or -1).
int KindAt(const btCollisionObject& body, int index) {
  const btCollisionShape* shape = body.getCollisionShape();
  if (shape->isCompound()) {
    const auto* compound = static_cast<const btCompoundShape*>(shape);
    if (index < 0 || index >= compound->getNumChildShapes()) return INVALID_SHAPE_PROXYTYPE;
    shape = compound->getChildShape(index);
  }
  return shape->getShapeType();
}

// Whether that part is round: a sphere or one stretched, or a capsule. Its surface
// facing the other body stays where it was as it turns; a corner turns with it.
bool RoundAt(const btCollisionObject& body, int index) {
  const int kind = KindAt(body, index);
  return kind == SPHERE_SHAPE_PROXYTYPE || kind == MULTI_SPHERE_SHAPE_PROXYTYPE || kind == CAPSULE_SHAPE_PROXYTYPE;
}

// A ball is met under its centre, wherever its contact points were found (Bullet finds
// several around it): a bounce pushed anywhere else would spin it.
btVector3 Offset(const btCollisionObject& body, int index, const btVector3& point, const btVector3& normal) {
  const btVector3 offset = point - body.getWorldTransform().getOrigin();
  return KindAt(body, index) == SPHERE_SHAPE_PROXYTYPE ? normal * offset.dot(normal) : offset;
}

}  // namespace

void ContactRestitution::Add(btPersistentManifold& manifold, const btCollisionObject* mover, btScalar travelToImpact,
                             bool settling) {
  const btCollisionObject& body0 = *manifold.getBody0();
  const btCollisionObject& body1 = *manifold.getBody1();
  if (!Moves(body0) && !Moves(body1)) return;
  const bool impact = travelToImpact >= 0;
  // How fast the two come in as the step begins: this step's forces the body meets on
  // the way (gravity over the last of a fall) are not its speed at the impact.
  const StepMotion m0 = StepMotion::Now(body0), m1 = StepMotion::Now(body1);
  // The normal turns with the surface it stands on: the body hit by a fast one, else the
  // second body, unless only that one moves.
  const bool onBody0 = impact ? mover == &body1 : !m1.Still() && m0.Still();
  const btMatrix3x3 toSurface = (onBody0 ? body0 : body1).getWorldTransform().getBasis().transpose();
  for (int i = 0; i < manifold.getNumContacts(); ++i) {
    btManifoldPoint& p = manifold.getContactPoint(i);
    const btVector3& n = p.m_normalWorldOnB;
    const btScalar approach = n.dot(m0.VelocityAt(p.m_positionWorldOnA) - m1.VelocityAt(p.m_positionWorldOnB));
    const bool settles = settling && p.getDistance() < 0;
    if (!impact && approach >= -kRestitutionThreshold && !settles) continue;
    // The solve sees the overlap less what the impact left; Bullet finds each distance
    // anew in the next step.
    if (settles) p.setDistance(std::min(p.getDistance() + kCorrectionSlop, btScalar(0)));
    const bool round0 = RoundAt(body0, p.m_index0), round1 = RoundAt(body1, p.m_index1);
    const bool turns = !(onBody0 ? round0 : round1);
    Point point{&manifold,
                i,
                impact,
                settles,
                round0,
                round1,
                onBody0,
                turns,
                turns ? toSurface * n : n,
                n,
                Offset(body0, p.m_index0, p.m_positionWorldOnA, n),
                Offset(body1, p.m_index1, p.m_positionWorldOnB, n),
                std::max(p.m_combinedRestitution, btScalar(0)),
                std::max(p.m_combinedFriction, btScalar(0)),
                approach,
                travelToImpact,
                mover};
    points_.push_back(point);
  }
  if (!impact) return;
  auto known = std::find_if(firsts_.begin(), firsts_.end(), [&](const FirstImpact& f) { return f.mover == mover; });
  if (known == firsts_.end()) {
    firsts_.push_back({mover, travelToImpact});
  } else {
    known->travelToImpact = std::min(known->travelToImpact, travelToImpact);
  }
}

void ContactRestitution::AddTouching(btPersistentManifold& manifold) {
  if (manifold.getNumContacts() == 0 || !Moves(*manifold.getBody0()) || !Moves(*manifold.getBody1())) return;
  // Without elasticity the pair only holds, as the solve had it; only round parts pass a
  // hit on (FindPassing), and only between bodies of a mass (balls of a set): through a
  // light body between heavy ones, what the solve put through the pair is more than the
  // light one's own collision gives, and giving it back would hand out energy.
  const btManifoldPoint& p = manifold.getContactPoint(0);
  if (p.m_combinedRestitution <= 0 || !RoundAt(*manifold.getBody0(), p.m_index0) ||
      !RoundAt(*manifold.getBody1(), p.m_index1))
    return;
  const btScalar w0 = InverseMass(btRigidBody::upcast(manifold.getBody0()));
  const btScalar w1 = InverseMass(btRigidBody::upcast(manifold.getBody1()));
  if (std::abs(w0 - w1) > btScalar(0.01) * std::max(w0, w1)) return;
  touching_.push_back(&manifold);
}

bool ContactRestitution::Noted(const btPersistentManifold* manifold) const {
  return std::any_of(points_.begin(), points_.end(), [&](const Point& p) { return p.manifold == manifold; });
}

void ContactRestitution::FindPassing() {
  passing_.clear();
  passingPushed_.clear();
  reached_.clear();
  if (touching_.empty()) return;
  auto reach = [&](const btCollisionObject* body) {
    if (Moves(*body) && std::find(reached_.begin(), reached_.end(), body) == reached_.end()) reached_.push_back(body);
  };
  for (const PointPushed& p : pushing_) {
    if (p.point->speed <= 0) continue;
    reach(p.point->manifold->getBody0());
    reach(p.point->manifold->getBody1());
  }
  // Outward from the bodies that bounce, a ring of touching pairs at a time; each
  // manifold is taken once (a taken one is cleared from the list).
  for (bool grew = !reached_.empty(); grew;) {
    grew = false;
    for (btPersistentManifold*& manifold : touching_) {
      if (!manifold) continue;
      const btCollisionObject* body0 = manifold->getBody0();
      const btCollisionObject* body1 = manifold->getBody1();
      const bool has0 = std::find(reached_.begin(), reached_.end(), body0) != reached_.end();
      const bool has1 = std::find(reached_.begin(), reached_.end(), body1) != reached_.end();
      if (!has0 && !has1) continue;
      btPersistentManifold& m = *manifold;
      manifold = nullptr;
      if (Noted(&m)) continue;  // its points bounce or hold in the pass already
      reach(has0 ? body1 : body0);
      grew = true;
      for (int i = 0; i < m.getNumContacts(); ++i) {
        const btManifoldPoint& p = m.getContactPoint(i);
        // Round parts meet at one point, the hit along the line of their centres; where
        // a pair also props one of the two up (a pin leaning on a pin), giving back what
        // the solve put through it would drop that body through what it stands on.
        if (p.m_appliedImpulse <= 0 || !RoundAt(*body0, p.m_index0) || !RoundAt(*body1, p.m_index1)) continue;
        const btVector3& n = p.m_normalWorldOnB;
        Point point{&m,
                    i,
                    false,
                    false,
                    true,
                    true,
                    false,
                    false,
                    n,
                    n,
                    Offset(*body0, p.m_index0, p.m_positionWorldOnA, n),
                    Offset(*body1, p.m_index1, p.m_positionWorldOnB, n),
                    p.m_combinedRestitution,
                    std::max(p.m_combinedFriction, btScalar(0)),
                    0,
                    -1,
                    nullptr};
        point.least = -p.m_appliedImpulse;
        passing_.push_back(point);
      }
    }
  }
  for (Point& point : passing_) {
    auto* body0 = btRigidBody::upcast(const_cast<btCollisionObject*>(point.manifold->getBody0()));
    auto* body1 = btRigidBody::upcast(const_cast<btCollisionObject*>(point.manifold->getBody1()));
    passingPushed_.push_back({&point,
                              {body0, body1, InverseMass(body0), InverseMass(body1), point.offset0, point.offset1}});
  }
}

btScalar ContactRestitution::Gap(const Point& point, Ends& ends) {
  const btManifoldPoint& p = point.manifold->getContactPoint(point.index);
  ends.body0 = btRigidBody::upcast(const_cast<btCollisionObject*>(point.manifold->getBody0()));
  ends.body1 = btRigidBody::upcast(const_cast<btCollisionObject*>(point.manifold->getBody1()));
  const btTransform& t0 = ends.body0->getWorldTransform();
  const btTransform& t1 = ends.body1->getWorldTransform();
  ends.normal = point.normalTurns ? (point.normalOn0 ? t0 : t1).getBasis() * point.normal : point.normal;
  ends.on0 = point.round0 ? t0.getOrigin() + point.offset0 : t0(p.m_localPointA);
  ends.on1 = point.round1 ? t1.getOrigin() + point.offset1 : t1(p.m_localPointB);
  return (ends.on0 - ends.on1).dot(ends.normal);
}

void ContactRestitution::FindRestingOnStatic(btDispatcher& dispatcher) {
  onStatic_.clear();
  const int count = dispatcher.getNumManifolds();
  for (int m = 0; m < count; ++m) {
    btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(m);
    if (manifold->getNumContacts() == 0) continue;
    const bool moves0 = Moves(*manifold->getBody0()), moves1 = Moves(*manifold->getBody1());
    if (moves0 != moves1) onStatic_.push_back({moves0 ? manifold->getBody0() : manifold->getBody1(), manifold});
  }
  std::sort(onStatic_.begin(), onStatic_.end(),
            [](const OnStatic& x, const OnStatic& y) { return std::less<>()(x.body, y.body); });
}

bool ContactRestitution::HeldBack(const btRigidBody& rigid, const btVector3& move) const {
  const btCollisionShape& shape = *rigid.getCollisionShape();
  const btTransform& place = rigid.getWorldTransform();
  auto first = std::lower_bound(onStatic_.begin(), onStatic_.end(), &rigid, [](const OnStatic& x, const void* body) {
    return std::less<>()(static_cast<const void*>(x.body), body);
  });
  for (auto it = first; it != onStatic_.end() && it->body == &rigid; ++it) {
    const btPersistentManifold& manifold = *it->manifold;
    const bool on0 = manifold.getBody0() == &rigid;
    const btTransform& otherPlace = (on0 ? manifold.getBody1() : manifold.getBody0())->getWorldTransform();
    for (int i = 0; i < manifold.getNumContacts(); ++i) {
      const btManifoldPoint& p = manifold.getContactPoint(i);
      // Out of the surface toward the body (the manifold's normal points from body1
      // toward body0).
      const btVector3 out = on0 ? p.m_normalWorldOnB : -p.m_normalWorldOnB;
      const btScalar into = -move.dot(out);
      if (into <= 0) continue;
      // How far the body lies from the surface's plane there: a turning body's nearest
      // point (a domino's lower edge) may have moved on from where the point was found.
      const btVector3 onSurface = otherPlace(on0 ? p.m_localPointB : p.m_localPointA);
      btVector3 nearest = place(on0 ? p.m_localPointA : p.m_localPointB);
      if (shape.isConvex())
        nearest = place(
            static_cast<const btConvexShape&>(shape).localGetSupportingVertex(place.getBasis().transpose() * -out));
      if ((nearest - onSurface).dot(out) < into) return true;
    }
  }
  return false;
}

void ContactRestitution::CorrectPositions(btDispatcher& dispatcher) {
  // The solver keeps each point out at the speed it has when the step begins; a body
  // that turns fast may still carry a point past its surface. It is moved back out. A
  // settling point is moved out of the overlap the solve did not see. A body that its
  // share of the move would take into a surface it rests on that cannot give way stays,
  // and the other moves its own share in each pass: a domino turned down onto the one
  // under it is lifted off, not the lower one pressed into the table.
  Ends ends;
  bool found = false;
  for (int pass = 0; pass < 3; ++pass) {
    bool moved = false;
    for (Point& point : points_) {
      if (!point.impact && !point.settles) continue;
      const btScalar gap = Gap(point, ends);
      btScalar out = 0;
      if (point.impact && gap < -kCorrectionSlop) out = -gap - kCorrectionSlop / 2;
      if (point.settles && gap < 0) {
        out = std::min(-gap, kCorrectionSlop - point.settled);
        point.settled += out;
      }
      if (out <= 0) continue;
      const btScalar w0 = InverseMass(ends.body0), w1 = InverseMass(ends.body1);
      if (w0 + w1 <= 0) continue;
      const btVector3 shift = ends.normal * (out / (w0 + w1));
      const bool both = w0 > 0 && w1 > 0;
      // Which bodies touch static ones is found once, when first asked (most steps
      // correct nothing).
      if (both && !found) {
        FindRestingOnStatic(dispatcher);
        found = true;
      }
      for (auto [rigid, share] : {std::pair{ends.body0, w0}, std::pair{ends.body1, -w1}}) {
        if (share == 0 || (both && HeldBack(*rigid, shift * share))) continue;
        btTransform t = rigid->getWorldTransform();
        t.setOrigin(t.getOrigin() + shift * share);
        rigid->setCenterOfMassTransform(t);
        moved = true;
      }
    }
    if (!moved) break;
  }
}

bool ContactRestitution::RestitutionTarget(const Point& point, btScalar& speed) const {
  if (point.manifold->getContactPoint(point.index).m_appliedImpulse <= 0) return false;
  // A settling point that came in too slowly to bounce is only corrected.
  if (!point.impact && point.approach >= -kRestitutionThreshold) return false;
  const btScalar bounce = point.approach < -kRestitutionThreshold ? -point.approach * point.elasticity : 0;
  if (!point.impact) {
    speed = bounce;
    return true;
  }
  // Only the first thing the fast body hit stopped it; what lies behind that (a floor
  // under a thin plate) it never reached.
  for (const FirstImpact& f : firsts_) {
    if (f.mover == point.mover && point.travelToImpact > f.travelToImpact + kSameImpact) return false;
  }
  speed = bounce;
  return true;
}

void ContactRestitution::ApplyRestitution() {
  // Which points bounce, and at what speed, is fixed before any impulse; the impulse may
  // take back at most what the solver gave. The iterations walk only the points that
  // bounce (most of a step's points held a body or were never reached), with their
  // bodies found once.
  pushing_.clear();
  for (Point& point : points_) {
    point.restitutes = RestitutionTarget(point, point.speed);
    point.least = -point.manifold->getContactPoint(point.index).m_appliedImpulse;
    if (!point.restitutes) continue;
    auto* body0 = btRigidBody::upcast(const_cast<btCollisionObject*>(point.manifold->getBody0()));
    auto* body1 = btRigidBody::upcast(const_cast<btCollisionObject*>(point.manifold->getBody1()));
    const Pushed pushed{body0, body1, InverseMass(body0), InverseMass(body1), point.offset0, point.offset1};
    if (pushed.w0 + pushed.w1 > 0) pushing_.push_back({&point, pushed});
  }
  // The touching pairs a bounce reaches give back what the solve put through them.
  FindPassing();
  for (const PointPushed& p : passingPushed_) {
    p.pushed.Push(p.point->solved * p.point->least);
    p.point->impulse = p.point->least;
  }
  // Each pushes where and along what the solver pushed: the point's ends as they were
  // found, from each body's centre, on the solver's normal. A body that turned in the
  // step (a box spun by a glancing hit) has carried its end away from where the two met.
  for (int iteration = 0; iteration < kRestitutionIterations; ++iteration) {
    for (const PointPushed& p : pushing_) {
      Point& point = *p.point;
      const Pushed& pushed = p.pushed;
      const btVector3& n = point.solved;
      const btScalar vn = n.dot(pushed.Velocity());
      const btScalar total = std::max(point.impulse + (point.speed - vn) / pushed.Give(n), point.least);
      pushed.Push(n * (total - point.impulse));
      point.impulse = total;
      Grip(point, pushed);
    }
  }
  // Then the bounce runs on through them, each met once as its two bodies' own
  // collision, in the order the bounce reaches them.
  for (const PointPushed& p : passingPushed_) {
    Point& point = *p.point;
    const Pushed& pushed = p.pushed;
    const btVector3& n = point.solved;
    const btScalar vn = n.dot(pushed.Velocity());
    const btScalar target = -vn > kRestitutionThreshold ? -vn * point.elasticity : 0;
    if (vn >= target) continue;
    const btScalar push = (target - vn) / pushed.Give(n);
    pushed.Push(n * push);
    point.impulse += push;
    Grip(point, pushed);
  }
}

void ContactRestitution::Grip(Point& point, const Pushed& pushed) {
  // The bounce's push along the normal comes with the friction it allows, as one impact
  // with restitution in the solver would: a box landing just off its edge is held at the
  // edge as it bounces and turns little, where a push without friction would slide that
  // edge and spin the box.
  const btVector3& n = point.solved;
  const btVector3 v = pushed.Velocity();
  const btVector3 slip = v - n * n.dot(v);
  const btScalar speed = slip.length();
  const btScalar limit = point.friction * std::max(point.impulse, btScalar(0));
  if (speed <= SIMD_EPSILON && point.across.length2() <= limit * limit) return;
  const btScalar give = speed > SIMD_EPSILON ? pushed.Give(slip / speed) : pushed.w0 + pushed.w1;
  btVector3 total = point.across - slip / give;
  if (total.length2() > limit * limit) total *= limit / total.length();
  pushed.Push(total - point.across);
  point.across = total;
}

btVector3 ContactRestitution::Pushed::Velocity() const {
  btVector3 v(0, 0, 0);
  if (w0 > 0) v += body0->getVelocityInLocalPoint(r0);
  if (w1 > 0) v -= body1->getVelocityInLocalPoint(r1);
  return v;
}

btScalar ContactRestitution::Pushed::Give(const btVector3& way) const {
  btScalar k = w0 + w1;
  if (w0 > 0) k += way.dot((body0->getInvInertiaTensorWorld() * r0.cross(way)).cross(r0));
  if (w1 > 0) k += way.dot((body1->getInvInertiaTensorWorld() * r1.cross(way)).cross(r1));
  return k;
}

void ContactRestitution::Pushed::Push(const btVector3& impulse) const {
  if (w0 > 0) body0->applyImpulse(impulse, r0);
  if (w1 > 0) body1->applyImpulse(-impulse, r1);
}

void ContactRestitution::Clear() {
  points_.clear();
  touching_.clear();
  passing_.clear();
  passingPushed_.clear();
  pushing_.clear();
  firsts_.clear();
}

}  // namespace gh::phys
