// Queries on collisions alone, outside any simulating world: ray casts in collision
// space, contacts between two placed collisions (also at the time of impact of two
// moving ones) or two bodies where they stand, the polygon walk and unit-mass inertia.
#include <BulletCollision/NarrowPhaseCollision/btContinuousConvexCollision.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>
#include <LinearMath/btTransformUtil.h>

#include <algorithm>
#include <cstddef>

#include "physics/layer/body.h"
#include "physics/layer/collision.h"
#include "physics/layer/height_field_collision.h"

namespace gh::phys {
namespace {

// Returned by a ray cast that hits nothing.
constexpr float kNoHit = 1.2f;

// A collision world of its own for pair tests: collisions belong to no world.
btCollisionWorld& QueryWorld() {
  // The function-local statics are built once on first use; the configuration and dispatcher are
  // declared before the world that points at them, so they are destroyed after it.
  static btDefaultCollisionConfiguration configuration;
  static btCollisionDispatcher dispatcher(&configuration);
  static btDbvtBroadphase broadphase;
  static btCollisionWorld world(&dispatcher, &broadphase, &configuration);
  return world;
}

// Keeps the last hit reported.
class ClosestRay : public btCollisionWorld::RayResultCallback {
public:
  explicit ClosestRay(const Collision& c) : collision_(c) {}
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
    // Returning the hit fraction shortens the ray for Bullet, so each later result is nearer and
    // the last one kept is the closest.
    m_closestHitFraction = r.m_hitFraction;
    m_collisionObject = r.m_collisionObject;
    // A normal given in the shape's frame is turned by the object's basis; in the ray cast below
    // that basis is the collision's offset, so the normal comes out in collision space.
    normal = normalInWorldSpace ? r.m_hitNormalLocal
                                : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    const auto* info = r.m_localShapeInfo;
    // A missing shape info passes part and triangle as -1.
    id = collision_.HitId(info ? info->m_shapePart : -1, info ? info->m_triangleIndex : -1);
    return r.m_hitFraction;
  }
  btVector3 normal;
  int id = 0;

private:
  const Collision& collision_;
};

class ContactCollector : public btCollisionWorld::ContactResultCallback {
public:
  ContactCollector(int max, btScalar maxDistance, float* points, float* normals, float* depths)
      : max_(max), maxDistance_(maxDistance), points_(points), normals_(normals), depths_(depths) {}
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper*, int, int,
                           const btCollisionObjectWrapper*, int, int) override {
    // Points merely touching (along mesh edges, with sideways normals) are no contacts.
    if (count >= max_ || !(cp.getDistance() < maxDistance_)) return 0;
    // Each point and normal fills three floats at 3 * count; every output array is optional but
    // must hold max entries when given.
    if (points_) FromVector(cp.getPositionWorldOnB(), points_ + 3 * std::ptrdiff_t(count));
    if (normals_) FromVector(cp.m_normalWorldOnB, normals_ + 3 * std::ptrdiff_t(count));
    // Depth is the penetration, so a point at positive distance (kept only when maxDistance is
    // positive) reports 0 rather than a negative depth.
    if (depths_) depths_[count] = std::max(-cp.getDistance(), btScalar(0));
    ++count;
    return 0;
  }
  int count = 0;

private:
  int max_;
  btScalar maxDistance_;
  float *points_, *normals_, *depths_;
};

int Collide(Collision& a, const btTransform& ma, Collision& b, const btTransform& mb, int max, btScalar maxDistance,
            float* points, float* normals, float* depths) {
  // No output is written for a max of 0 or less.
  if (max <= 0) return 0;
  // Each offset is applied after its pose, so both shapes stand where their owners see them.
  const btTransform placedA = ma * a.Offset(), placedB = mb * b.Offset();
  // Shapes lie inside their boxes (margins included): boxes farther apart than the
  // distance asked for hold no contact, and a walk over the bodies near a controller
  // meets mostly those. Their test costs far less than the pair test's.
  btVector3 loA, hiA, loB, hiB;
  a.Shape()->getAabb(placedA, loA, hiA);
  b.Shape()->getAabb(placedB, loB, hiB);
  // Only A's box is grown, by maxDistance on every side; for maxDistance 0 the test is plain
  // overlap.
  const btVector3 reach(maxDistance, maxDistance, maxDistance);
  if (!TestAabbAgainstAabb2(loA - reach, hiA + reach, loB, hiB)) return 0;
  // Reused: constructing two collision objects per call costs as much as a simple pair test.
  static btCollisionObject objectA, objectB;
  // Each call overwrites the shape and pose of the shared objects, so one call must finish before
  // another starts.
  objectA.setCollisionShape(a.Shape());
  objectA.setWorldTransform(placedA);
  objectB.setCollisionShape(b.Shape());
  objectB.setWorldTransform(placedB);
  ContactCollector collector(max, maxDistance, points, normals, depths);
  // Bullet's threshold is kept at 0 or more; a negative maxDistance still filters in the
  // collector, keeping only points at distances below it.
  collector.m_closestDistanceThreshold = std::max(maxDistance, btScalar(0));
  QueryWorld().contactPairTest(&objectA, &objectB, collector);
  return collector.count;
}

class FloatPolygons : public PolygonVisitor {
public:
  FloatPolygons(NewtonPolygonCallback callback, void* userData) : callback_(callback), userData_(userData) {}
  // One float buffer is reused for every polygon, so the callback's data holds only during its
  // call; a face of n vertices fills 3n floats.
  void Polygon(int count, const btVector3* vertices, int faceId) override {
    floats_.resize(size_t(count) * 3);
    for (int i = 0; i < count; ++i) FromVector(vertices[i], &floats_[size_t(i) * 3]);
    callback_(userData_, count, floats_.data(), faceId);
  }

private:
  NewtonPolygonCallback callback_;
  void* userData_;
  std::vector<float> floats_;
};

}  // namespace
}  // namespace gh::phys

using namespace gh::phys;

GH_PHYSICS_EXPORT float NewtonCollisionRayCast(const TNewtonCollision* collision, const float* p0, const float* p1,
                                               float* normal, int* attribute) {
  Collision* c = Collision::FromHandle(collision);
  // A stale handle or non-finite endpoint returns kNoHit, like a miss; a hit is a fraction in [0,
  // 1] of the way from p0 to p1, so any result above 1 means nothing was hit.
  if (!c || !FiniteArray(p0, 3) || !FiniteArray(p1, 3)) return kNoHit;
  const btVector3 from = ToVector(p0), to = ToVector(p1);
  // Height fields are walked cell by cell instead of cast through Bullet.
  if (c->Kind() == kNewtonHeightField) {
    auto* field = static_cast<HeightFieldCollision*>(c);
    btScalar best = 1;
    btVector3 bestNormal(0, 1, 0);
    int bestId = 0;
    bool found = false;
    // Each cell the walk reports overwrites the result, so the last one reported wins; its id is
    // the cell's attribute, not the shape id.
    field->RayWalk(from, to, 1, [&](btScalar t, const btVector3& n, int cell) {
      best = t;
      bestNormal = n;
      bestId = field->CellAttribute(cell);
      found = true;
      return t;
    });
    if (!found) return kNoHit;
    // The walked normal is passed on as the walk gives it, while the Bullet path below normalizes
    // its normal.
    if (normal) FromVector(bestNormal, normal);
    if (attribute) *attribute = bestId;
    return best;
  }
  // Other kinds are cast against a temporary object placed at the collision's offset, so p0 and p1
  // are read in collision space.
  btCollisionObject object;
  object.setCollisionShape(c->Shape());
  object.setWorldTransform(c->Offset());
  ClosestRay result(*c);
  btCollisionWorld::rayTestSingle(btTransform(btMatrix3x3::getIdentity(), from),
                                  btTransform(btMatrix3x3::getIdentity(), to), &object, c->Shape(), c->Offset(),
                                  result);
  if (!result.hasHit()) return kNoHit;
  if (normal) FromVector(result.normal.normalized(), normal);
  if (attribute) *attribute = result.id;
  return result.m_closestHitFraction;
}

GH_PHYSICS_EXPORT int NewtonCollisionCollide(const TNewtonWorld*, int maxSize, const TNewtonCollision* collisionA,
                                             const float* matrixA, const TNewtonCollision* collisionB,
                                             const float* matrixB, float* contacts, float* normals,
                                             float* penetration, int) {
  Collision* a = Collision::FromHandle(collisionA);
  Collision* b = Collision::FromHandle(collisionB);
  if (!a || !b || !FiniteArray(matrixA, 16) || !FiniteArray(matrixB, 16)) return 0;
  // Placed collisions are tested for touching only: with maxDistance 0, shapes that are apart give
  // no points.
  return Collide(*a, ToTransform(matrixA), *b, ToTransform(matrixB), maxSize, 0, contacts, normals, penetration);
}

GH_PHYSICS_EXPORT int NewtonBodiesCollide(const TNewtonWorld*, int maxSize, const TNewtonBody* bodyA,
                                          const TNewtonBody* bodyB, float* contacts, float* normals,
                                          float* penetration, int) {
  if (!bodyA || !bodyB) return 0;
  const Body& a = *Body::FromHandle(bodyA);
  const Body& b = *Body::FromHandle(bodyB);
  // The poses as the bodies hold them: no copy out as floats to be checked and
  // orthonormalized back.
  return Collide(*a.GetCollision(), a.Matrix(), *b.GetCollision(), b.Matrix(), maxSize, 0, contacts, normals,
                 penetration);
}

GH_PHYSICS_EXPORT int NewtonCollisionCollideContinue(const TNewtonWorld*, int maxSize, float timestep,
                                                     const TNewtonCollision* collisionA, const float* matrixA,
                                                     const float* velocityA, const float* omegaA,
                                                     const TNewtonCollision* collisionB, const float* matrixB,
                                                     const float* velocityB, const float* omegaB, float* timeOfImpact,
                                                     float* contacts, float* normals, float* penetration, int) {
  Collision* a = Collision::FromHandle(collisionA);
  Collision* b = Collision::FromHandle(collisionB);
  // Every matrix, velocity and spin must be finite and the step non-negative; otherwise there are
  // no contacts.
  if (!a || !b || !FiniteArray(matrixA, 16) || !FiniteArray(matrixB, 16) || !FiniteArray(velocityA, 3) ||
      !FiniteArray(omegaA, 3) || !FiniteArray(velocityB, 3) || !FiniteArray(omegaB, 3) || !std::isfinite(timestep) ||
      timestep < 0) {
    return 0;
  }
  const btTransform startA = ToTransform(matrixA), startB = ToTransform(matrixB);
  // Already touching: the contacts of the start.
  int count = Collide(*a, startA, *b, startB, maxSize, 0, contacts, normals, penetration);
  // Concave collisions have no sweep, so for them, and whenever the start already has contacts,
  // the start test is the result; contacts at the start mean a time of impact of 0.
  if (count > 0 || !a->IsConvex() || !b->IsConvex()) {
    if (count > 0 && timeOfImpact) *timeOfImpact = 0;
    return count;
  }
  const btVector3 va = ToVector(velocityA), wa = ToVector(omegaA), vb = ToVector(velocityB), wb = ToVector(omegaB);
  btTransform endA, endB;
  // Each pose is carried by its velocity and spin over the whole step to give the end of the
  // sweep.
  btTransformUtil::integrateTransform(startA, va, wa, timestep, endA);
  btTransformUtil::integrateTransform(startB, vb, wb, timestep, endB);
  btVoronoiSimplexSolver simplex;
  btGjkEpaPenetrationDepthSolver depth;
  btContinuousConvexCollision sweep(static_cast<const btConvexShape*>(a->Shape()),
                                    static_cast<const btConvexShape*>(b->Shape()), &simplex, &depth);
  btConvexCast::CastResult result;
  // The sweep runs on the shapes placed with their offsets; no impact within the step gives 0
  // contacts and leaves timeOfImpact unwritten.
  if (!sweep.calcTimeOfImpact(startA * a->Offset(), endA * a->Offset(), startB * b->Offset(), endB * b->Offset(),
                              result)) {
    return 0;
  }
  // The sweep's fraction runs from 0 at the start of the step to 1 at its end, so 0.25 of a step
  // of 0.1 is an impact 0.025 into it.
  const btScalar toi = result.m_fraction * timestep;
  btTransform atA, atB;
  // The poses at impact are integrated again from the start for that shorter time, not blended
  // between the start and end poses.
  btTransformUtil::integrateTransform(startA, va, wa, toi, atA);
  btTransformUtil::integrateTransform(startB, vb, wb, toi, atB);
  // At the time of impact the shapes just touch: take points within a small distance.
  count = Collide(*a, atA, *b, atB, maxSize, btScalar(0.01), contacts, normals, penetration);
  // If no points lie within the 0.01 reach, the call returns 0 and timeOfImpact is not written.
  if (count > 0 && timeOfImpact) *timeOfImpact = toi;
  return count;
}

GH_PHYSICS_EXPORT void NewtonCollisionForEachPolygonDo(const TNewtonCollision* collision, const float* matrix,
                                                       NewtonPolygonCallback callback, void* userData) {
  Collision* c = Collision::FromHandle(collision);
  if (!c || !callback || !FiniteArray(matrix, 16)) return;
  FloatPolygons polygons(callback, userData);
  // The caller's matrix places collision space, and the offset places the collision's own frame
  // within it.
  c->ForEachPolygon(ToAffine(matrix) * c->Offset(), polygons);
}

GH_PHYSICS_EXPORT void NewtonConvexCollisionCalculateInertialMatrix(const TNewtonCollision* collision, float* inertia,
                                                                    float* origin) {
  Collision* c = Collision::FromHandle(collision);
  MassProperties m;
  // Static-only kinds and stale handles report default MassProperties; only the diagonal of the
  // inertia is copied out, so the off-diagonal terms are dropped.
  if (c && !c->IsStaticOnly()) m = c->Mass();
  if (inertia) {
    inertia[0] = m.inertia[0][0];
    inertia[1] = m.inertia[1][1];
    inertia[2] = m.inertia[2][2];
  }
  if (origin) FromVector(m.centre, origin);
}
