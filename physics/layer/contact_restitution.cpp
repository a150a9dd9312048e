#include "physics/layer/contact_restitution.h"

#include <algorithm>

#include "physics/layer/time_of_impact.h"

namespace gh::phys {
namespace {

constexpr int kSettleIterations = 16;

btScalar InverseMass(const btRigidBody* rigid) { return rigid && rigid->isActive() ? rigid->getInvMass() : 0; }

bool Moves(const btCollisionObject& object) {
  const btRigidBody* rigid = btRigidBody::upcast(&object);
  return rigid && rigid->isActive() && !rigid->isStaticOrKinematicObject();
}

// Whether the convex part of a body a contact reports (by its index in the body's
// compound, or -1) is round: a sphere or one stretched, or a capsule. Its surface
// facing the other body stays where it was as it turns; a corner turns with it.
bool RoundAt(const btCollisionObject& body, int index) {
  const btCollisionShape* shape = body.getCollisionShape();
  if (shape->isCompound()) {
    const auto* compound = static_cast<const btCompoundShape*>(shape);
    if (index < 0 || index >= compound->getNumChildShapes()) return false;
    shape = compound->getChildShape(index);
  }
  const int kind = shape->getShapeType();
  return kind == SPHERE_SHAPE_PROXYTYPE || kind == MULTI_SPHERE_SHAPE_PROXYTYPE || kind == CAPSULE_SHAPE_PROXYTYPE;
}

}  // namespace

void ContactRestitution::Add(btPersistentManifold& manifold, btScalar timestep) {
  const btCollisionObject& body0 = *manifold.getBody0();
  const btCollisionObject& body1 = *manifold.getBody1();
  if (!Moves(body0) && !Moves(body1)) return;
  const StepMotion m0 = StepMotion::Of(body0, timestep), m1 = StepMotion::Of(body1, timestep);
  // The normal turns with the second body, unless only that one moves.
  const bool normalOn0 = m0.Still() && !m1.Still();
  const btMatrix3x3 toSurface = (normalOn0 ? body0 : body1).getWorldTransform().getBasis().transpose();
  for (int i = 0; i < manifold.getNumContacts(); ++i) {
    const btManifoldPoint& p = manifold.getContactPoint(i);
    if (p.m_combinedRestitution <= 0) continue;
    const btVector3& n = p.m_normalWorldOnB;
    const btScalar approach = n.dot(m0.VelocityAt(p.m_positionWorldOnA) - m1.VelocityAt(p.m_positionWorldOnB));
    if (approach >= -kThreshold) continue;
    points_.push_back({&manifold, i, RoundAt(body0, p.m_index0), RoundAt(body1, p.m_index1), normalOn0,
                       toSurface * n, p.m_positionWorldOnA - body0.getWorldTransform().getOrigin(),
                       p.m_positionWorldOnB - body1.getWorldTransform().getOrigin(), p.m_combinedRestitution,
                       approach});
  }
}

void ContactRestitution::Locate(const Point& point, Ends& ends) {
  const btManifoldPoint& p = point.manifold->getContactPoint(point.index);
  ends.body0 = btRigidBody::upcast(const_cast<btCollisionObject*>(point.manifold->getBody0()));
  ends.body1 = btRigidBody::upcast(const_cast<btCollisionObject*>(point.manifold->getBody1()));
  const btTransform& t0 = ends.body0->getWorldTransform();
  const btTransform& t1 = ends.body1->getWorldTransform();
  ends.normal = (point.normalOn0 ? t0 : t1).getBasis() * point.normal;
  ends.on0 = point.round0 ? t0.getOrigin() + point.offset0 : t0(p.m_localPointA);
  ends.on1 = point.round1 ? t1.getOrigin() + point.offset1 : t1(p.m_localPointB);
}

void ContactRestitution::Settle() {
  // Which points bounce, and how fast, is fixed before any impulse.
  for (Point& point : points_) {
    const btScalar solved = point.manifold->getContactPoint(point.index).m_appliedImpulse;
    point.bounces = solved > 0;
    point.speed = -point.approach * point.elasticity;
    point.least = -solved;
  }
  Ends ends;
  for (int iteration = 0; iteration < kSettleIterations; ++iteration) {
    for (Point& point : points_) {
      if (!point.bounces) continue;
      Locate(point, ends);
      const btScalar w0 = InverseMass(ends.body0), w1 = InverseMass(ends.body1);
      if (w0 + w1 <= 0) continue;
      const btVector3& n = ends.normal;
      const btVector3 r0 = ends.on0 - ends.body0->getCenterOfMassPosition();
      const btVector3 r1 = ends.on1 - ends.body1->getCenterOfMassPosition();
      btScalar k = w0 + w1, vn = 0;
      if (w0 > 0) {
        k += n.dot((ends.body0->getInvInertiaTensorWorld() * r0.cross(n)).cross(r0));
        vn += n.dot(ends.body0->getVelocityInLocalPoint(r0));
      }
      if (w1 > 0) {
        k += n.dot((ends.body1->getInvInertiaTensorWorld() * r1.cross(n)).cross(r1));
        vn -= n.dot(ends.body1->getVelocityInLocalPoint(r1));
      }
      const btScalar total = std::max(point.impulse + (point.speed - vn) / k, point.least);
      const btScalar j = total - point.impulse;
      point.impulse = total;
      if (w0 > 0) ends.body0->applyImpulse(n * j, r0);
      if (w1 > 0) ends.body1->applyImpulse(-n * j, r1);
    }
  }
}

}  // namespace gh::phys
