// World queries: ray casts with prefilter and filter, convex casts that keep every hit,
// and the walk over the bodies in a box. Their callbacks run synchronously; bodies that
// the callbacks add, remove or move wait until the query returns.
#include <algorithm>

#include "physics/layer/body.h"
#include "physics/layer/box_crop.h"
#include "physics/layer/collision.h"
#include "physics/layer/compound_collision.h"
#include "physics/layer/height_field_collision.h"
#include "physics/layer/world.h"

// WorldSweep walks the broadphase for a convex sweep as Bullet 3.24's convexSweepTest
// does (its ray test widened by the cast's box, each body then swept alone); another
// version may find the bodies of a sweep otherwise.
static_assert(BT_BULLET_VERSION == 324, "WorldSweep repeats Bullet 3.24's convex sweep of a world");

namespace gh::phys {
namespace {

// A buffer that queries reuse, so that the per-step queries of controllers and tires do
// not allocate; a query made from another query's callback gets a buffer of its own.
template <class T>
class Scratch {
public:
  Scratch() : shared_(!inUse_) {
    if (shared_) {
      inUse_ = true;
      buffer_.clear();
    }
  }
  ~Scratch() {
    if (shared_) inUse_ = false;
  }
  std::vector<T>& operator*() { return shared_ ? buffer_ : own_; }

private:
  static inline std::vector<T> buffer_;
  static inline bool inUse_ = false;
  bool shared_;
  std::vector<T> own_;
};

btVector3 WorldNormal(const btCollisionObject* object, const btVector3& n, bool inWorld) {
  return inWorld ? n : object->getWorldTransform().getBasis() * n;
}

int HitIdOf(const Body& body, const btCollisionWorld::LocalShapeInfo* info) {
  return body.GetCollision()->HitId(info);
}

// Hands every hit of a ray from `from` to `to` on one body, up to the parameter `limit`,
// to report(world normal, hit id, parameter), which returns the new limit.
template <class Report>
class BodyRay : public btCollisionWorld::RayResultCallback {
public:
  BodyRay(const Body& body, Report& report) : body_(body), report_(report) {}
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
    const btVector3 n = WorldNormal(r.m_collisionObject, r.m_hitNormalLocal, normalInWorldSpace);
    m_closestHitFraction = report_(n, HitIdOf(body_, r.m_localShapeInfo), r.m_hitFraction);
    return m_closestHitFraction;
  }

private:
  const Body& body_;
  Report& report_;
};

template <class Report>
void RayTestBody(Body& body, const btVector3& from, const btVector3& to, btScalar limit, Report report) {
  btCollisionObject& object = body.Rigid();
  Collision* c = body.GetCollision();
  if (c->Kind() == kNewtonHeightField && object.getCollisionShape() == c->Shape()) {
    // Height fields walk their cells along the ray instead of testing the ray's box.
    const btTransform& t = object.getWorldTransform();
    const btTransform inv = t.inverse();
    auto* field = static_cast<HeightFieldCollision*>(c);
    field->RayWalk(inv(from), inv(to), limit, [&](btScalar hit, const btVector3& n, int cell) {
      return report(t.getBasis() * n, field->CellAttribute(cell), hit);
    });
    return;
  }
  BodyRay<Report> result(body, report);
  result.m_closestHitFraction = limit;
  btCollisionWorld::rayTestSingle(btTransform(btMatrix3x3::getIdentity(), from),
                                  btTransform(btMatrix3x3::getIdentity(), to), &object, object.getCollisionShape(),
                                  object.getWorldTransform(), result);
}

// How far the face probe reaches along the sweep on either side of a hit, how far it
// moves into the body across the sweep (beyond the rounding of Bullet's edges), and how
// far along the sweep from the hit the face may lie.
constexpr btScalar kFaceProbeReach = btScalar(0.2);
constexpr btScalar kFaceProbeInset = btScalar(0.06);
constexpr btScalar kFaceProbeTolerance = btScalar(0.05);

// How near a contact normal, in the hit box's own frame, must come to one of its axes to
// be that face's normal (the cosine's shortfall from 1: within 2.6 degrees, well inside
// the rounding of the box's edges, where the face probe finds the same face).
constexpr btScalar kFlatOnFace = btScalar(1e-3);

// The face normal of a box that a sweep lands flat on, read off the contact normal
// without a probe: most sweeps (feet, tires) land on a floor's or a box's top. False
// where the hit body is no plain box or the normal is near none of its faces.
bool FlatBoxFace(const btCollisionObject& object, const btVector3& contactNormal, btVector3& face) {
  if (object.getCollisionShape()->getShapeType() != BOX_SHAPE_PROXYTYPE) return false;
  const btMatrix3x3& basis = object.getWorldTransform().getBasis();
  const btVector3 local = contactNormal * basis;  // the basis' transpose times the normal
  const int axis = local.absolute().maxAxis();
  if (btFabs(local[axis]) < (1 - kFlatOnFace) * contactNormal.length()) return false;
  face = basis.getColumn(axis) * (local[axis] > 0 ? btScalar(1) : btScalar(-1));
  return true;
}

// The normal of the hit body's face that a sweep along `sweep` runs into at `point`: a
// short ray along the sweep through the point, moved a little into the body across the
// sweep, so that at an edge it meets the face the sweep lands on rather than the side.
// The contact normal when the ray finds no face facing the sweep at the hit (a sweep
// that grazes a side).
btVector3 FaceNormal(Body& body, const btVector3& point, const btVector3& contactNormal, const btVector3& sweep) {
  if (!(sweep.length2() > SIMD_EPSILON)) return contactNormal;
  const btVector3 dir = sweep.normalized();
  if (btVector3 flat; FlatBoxFace(body.Rigid(), contactNormal, flat) && flat.dot(dir) < 0) return flat;
  const btVector3 across = contactNormal - dir * contactNormal.dot(dir);
  btVector3 at = point;
  if (across.length2() > SIMD_EPSILON) at -= across.normalized() * kFaceProbeInset;
  btVector3 face = contactNormal;
  btScalar nearest = 1;
  RayTestBody(body, at - dir * kFaceProbeReach, at + dir * kFaceProbeReach, 1,
              [&](const btVector3& n, int, btScalar t) {
                const btScalar off = btFabs(t - btScalar(0.5)) * 2 * kFaceProbeReach;
                if (t > 0 && t <= nearest && n.dot(dir) < 0 && off <= kFaceProbeTolerance) {
                  nearest = t;
                  face = n;
                }
                return nearest;
              });
  return face;
}

class WorldRay : public btBroadphaseRayCallback {
public:
  WorldRay(const btVector3& from, const btVector3& to, NewtonRayFilterCallback filter, void* userData,
           NewtonRayPrefilterCallback prefilter)
      : from_(from), to_(to), filter_(filter), userData_(userData), prefilter_(prefilter) {
    const btVector3 dir = (to - from).normalized();
    for (int i = 0; i < 3; ++i) {
      m_rayDirectionInverse[i] = dir[i] == 0 ? BT_LARGE_FLOAT : 1 / dir[i];
      m_signs[i] = m_rayDirectionInverse[i] < 0;
    }
    m_lambda_max = dir.dot(to - from);
  }

  bool process(const btBroadphaseProxy* proxy) override {
    if (limit_ <= 0) return false;
    Body* body = Body::FromObject(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    if (!body || body->dead) return true;
    if (prefilter_ && !prefilter_(body, body->GetCollision(), userData_)) return true;
    Test(*body);
    return true;
  }

  // Hands one hit to the filter and takes its answer as the new bound.
  btScalar Report(Body& body, const btVector3& normal, int id, btScalar t) {
    float n[3];
    FromVector(normal, n);
    btScalar bound = filter_ ? filter_(&body, n, id, userData_, t) : t;
    if (!std::isfinite(bound)) bound = t;
    limit_ = std::clamp(bound, btScalar(0), btScalar(1));
    return limit_;
  }

private:
  void Test(Body& body) {
    RayTestBody(body, from_, to_, limit_,
                [&](const btVector3& n, int id, btScalar t) { return Report(body, n, id, t); });
  }

  btVector3 from_, to_;
  NewtonRayFilterCallback filter_;
  void* userData_;
  NewtonRayPrefilterCallback prefilter_;
  btScalar limit_ = 1;
};

struct CastHit {
  btScalar fraction;
  btVector3 point, normal;
  Body* body;
  int id;
};

class CastResult : public btCollisionWorld::ConvexResultCallback {
public:
  CastResult(std::vector<CastHit>& hits, NewtonRayPrefilterCallback prefilter, void* userData)
      : hits_(hits), prefilter_(prefilter), userData_(userData) {}

  bool needsCollision(btBroadphaseProxy* proxy) const override {
    if (!ConvexResultCallback::needsCollision(proxy)) return false;
    Body* body = Body::FromObject(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    if (!body || body->dead) return false;
    return !prefilter_ || prefilter_(body, body->GetCollision(), userData_);
  }

  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
    Body* body = Body::FromObject(r.m_hitCollisionObject);
    const btVector3 n = WorldNormal(r.m_hitCollisionObject, r.m_hitNormalLocal, normalInWorldSpace);
    hits_.push_back(CastHit{r.m_hitFraction, r.m_hitPointLocal, n, body, HitIdOf(*body, r.m_localShapeInfo)});
    // Every hit is kept, not only the nearest: leave the bound where it is.
    return m_closestHitFraction;
  }

private:
  std::vector<CastHit>& hits_;
  NewtonRayPrefilterCallback prefilter_;
  void* userData_;
};

// A convex shape swept through the world's broadphase, as Bullet's own sweep walks it,
// each body it may meet handed to SweepBody.
class WorldSweep : public btBroadphaseRayCallback {
public:
  WorldSweep(const btConvexShape& cast, const btTransform& from, const btTransform& to,
             btCollisionWorld::ConvexResultCallback& result)
      : cast_(cast), from_(from), to_(to), result_(result) {
    const btVector3 way = to.getOrigin() - from.getOrigin();
    const btVector3 dir = way.fuzzyZero() ? btVector3(0, 0, 0) : way.normalized();
    for (int i = 0; i < 3; ++i) {
      m_rayDirectionInverse[i] = dir[i] == 0 ? BT_LARGE_FLOAT : 1 / dir[i];
      m_signs[i] = m_rayDirectionInverse[i] < 0;
    }
    m_lambda_max = dir.dot(way);
    btVector3 lo, hi;
    cast.getAabb(to, lo, hi);
    cast.getAabb(from, sweptLo_, sweptHi_);
    sweptLo_.setMin(lo);
    sweptHi_.setMax(hi);
  }

  void Run(btBroadphaseInterface& broadphase) {
    btVector3 lo, hi;
    cast_.getAabb(btTransform(from_.getBasis()), lo, hi);
    broadphase.rayTest(from_.getOrigin(), to_.getOrigin(), *this, lo, hi);
  }

  bool process(const btBroadphaseProxy* proxy) override {
    auto* object = static_cast<btCollisionObject*>(proxy->m_clientObject);
    if (result_.needsCollision(object->getBroadphaseHandle())) SweepBody(*object);
    return true;
  }

private:
  // A box is cut down to the part the sweep can reach (box_crop.h): Bullet's sweep of a
  // small box turned a little missed a 2,000 m floor in one cast of a hundred from 200 m
  // out, and a car's tires lost the ground.
  void SweepBody(btCollisionObject& object) {
    const btCollisionShape* shape = object.getCollisionShape();
    const btTransform& place = object.getWorldTransform();
    if (shape->getShapeType() == BOX_SHAPE_PROXYTYPE) {
      const auto& box = static_cast<const btBoxShape&>(*shape);
      // What the sweep reaches, in the box's frame, with room for both margins.
      const btScalar around = 2 * (box.getMargin() + cast_.getMargin());
      btVector3 lo, hi;
      btTransformAabb(sweptLo_, sweptHi_, around, place.inverse(), lo, hi);
      btBoxShape crop(btVector3(1, 1, 1));
      btTransform cropPlace;
      if (CropBox(box, place, lo, hi, crop, cropPlace)) {
        btCollisionWorld::objectQuerySingle(&cast_, from_, to_, &object, &crop, cropPlace, result_, 0);
        return;
      }
    }
    btCollisionWorld::objectQuerySingle(&cast_, from_, to_, &object, shape, place, result_, 0);
  }

  const btConvexShape& cast_;
  const btTransform& from_;
  const btTransform& to_;
  btCollisionWorld::ConvexResultCallback& result_;
  btVector3 sweptLo_, sweptHi_;  // the cast's box over the sweep, in the world
};

class BoxCollector : public btBroadphaseAabbCallback {
public:
  explicit BoxCollector(std::vector<Body*>& out) : out_(out) {}
  bool process(const btBroadphaseProxy* proxy) override {
    Body* body = Body::FromObject(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    if (body && !body->dead) out_.push_back(body);
    return true;
  }

private:
  std::vector<Body*>& out_;
};

// The convex shape a collision is cast with, and where it sits in collision space.
const btConvexShape* CastShape(Collision* c, btTransform& offset) {
  if (c->Kind() == kNewtonCompound) {
    c = static_cast<CompoundCollision*>(c)->SingleConvexMember();
    if (!c) return nullptr;
  }
  if (!c->IsConvex()) return nullptr;
  offset = c->Offset();
  return static_cast<const btConvexShape*>(c->Shape());
}

}  // namespace
}  // namespace gh::phys

using namespace gh::phys;

GH_PHYSICS_EXPORT void NewtonWorldRayCast(const TNewtonWorld* world, const float* p0, const float* p1,
                                          NewtonRayFilterCallback filter, void* userData,
                                          NewtonRayPrefilterCallback prefilter) {
  if (!world || !FiniteArray(p0, 3) || !FiniteArray(p1, 3)) return;
  const btVector3 from = ToVector(p0), to = ToVector(p1);
  if ((to - from).length2() < SIMD_EPSILON * SIMD_EPSILON) return;
  World* w = World::FromHandle(world);
  World::BusyScope busy(*w);
  WorldRay ray(from, to, filter, userData, prefilter);
  w->Dynamics().getBroadphase()->rayTest(from, to, ray);
}

GH_PHYSICS_EXPORT int NewtonWorldConvexCast(const TNewtonWorld* world, const float* matrix, const float* target,
                                            const TNewtonCollision* shape, float* hitParam, void* userData,
                                            NewtonRayPrefilterCallback prefilter, NewtonConvexCastHit* hits,
                                            int maxHits, int) {
  Collision* c = Collision::FromHandle(shape);
  if (!world || !c || !FiniteArray(matrix, 16) || !FiniteArray(target, 3) || maxHits <= 0 || !hits) return 0;
  btTransform offset;
  const btConvexShape* cast = CastShape(c, offset);
  if (!cast) return 0;
  const btTransform start = ToTransform(matrix);
  const btTransform from = start * offset;
  const btTransform to = btTransform(start.getBasis(), ToVector(target)) * offset;
  World* w = World::FromHandle(world);
  Scratch<CastHit> scratch;
  std::vector<CastHit>& found = *scratch;
  {
    World::BusyScope busy(*w);
    CastResult result(found, prefilter, userData);
    WorldSweep(*cast, from, to, result).Run(*w->Dynamics().getBroadphase());
  }
  // Nearest first, ties in the order found. Sweeps meet few bodies: an insertion sort
  // needs no buffer (std::stable_sort would allocate one per cast).
  for (size_t i = 1; i < found.size(); ++i) {
    for (size_t j = i; j > 0 && found[j].fraction < found[j - 1].fraction; --j) std::swap(found[j], found[j - 1]);
  }
  const int count = std::min(static_cast<int>(found.size()), maxHits);
  const btVector3 sweep = to.getOrigin() - from.getOrigin();
  for (int i = 0; i < count; ++i) {
    NewtonConvexCastHit& h = hits[i];
    h = NewtonConvexCastHit();
    FromVector(found[i].point, h.point);
    FromVector(found[i].normal, h.normal);
    // A hit at the very start was met by no movement: it has no face the sweep runs into.
    const btVector3 face = found[i].fraction > 0 ? FaceNormal(*found[i].body, found[i].point, found[i].normal, sweep)
                                                 : found[i].normal;
    FromVector(face, h.normalOnHitPoint);
    h.contactID = found[i].id;
    h.hitBody = found[i].body;
  }
  if (count > 0 && hitParam) *hitParam = found[0].fraction;
  return count;
}

GH_PHYSICS_EXPORT void NewtonWorldForEachBodyInAABBDo(const TNewtonWorld* world, const float* p0, const float* p1,
                                                      NewtonBodyIteratorCallback callback, void* userData) {
  if (!world || !callback || !FiniteArray(p0, 3) || !FiniteArray(p1, 3)) return;
  btVector3 lo = ToVector(p0), hi = ToVector(p0);
  lo.setMin(ToVector(p1));
  hi.setMax(ToVector(p1));
  World* w = World::FromHandle(world);
  World::BusyScope busy(*w);
  Scratch<Body*> scratch;
  std::vector<Body*>& found = *scratch;
  BoxCollector collector(found);
  w->Dynamics().getBroadphase()->aabbTest(lo, hi, collector);
  for (Body* body : found) {
    if (body->dead) continue;
    // The broadphase keeps padded boxes: test the body's own.
    btVector3 blo, bhi;
    body->GetAabb(blo, bhi);
    if (TestAabbAgainstAabb2(blo, bhi, lo, hi)) callback(body, userData);
  }
}
