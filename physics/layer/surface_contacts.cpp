#include "physics/layer/surface_contacts.h"

#include <BulletCollision/CollisionDispatch/btConvexConcaveCollisionAlgorithm.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>

#include "physics/layer/body.h"
#include "physics/layer/collision.h"
#include "physics/layer/triangle_contacts.h"

namespace gh::phys {
namespace {

// The pair's algorithm: its manifold, and which of its two bodies is the surface.
class SurfaceAlgorithm : public btActivatingCollisionAlgorithm {
public:
  SurfaceAlgorithm(const btCollisionAlgorithmConstructionInfo& info, const btCollisionObjectWrapper* w0,
                   const btCollisionObjectWrapper* w1, bool swapped, SurfaceContacts& contacts)
      : btActivatingCollisionAlgorithm(info, w0, w1), contacts_(contacts), swapped_(swapped) {}
  ~SurfaceAlgorithm() override {
    if (manifold_) m_dispatcher->releaseManifold(manifold_);
  }

  void processCollision(const btCollisionObjectWrapper* w0, const btCollisionObjectWrapper* w1,
                        const btDispatcherInfo&, btManifoldResult* result) override {
    const btCollisionObjectWrapper* part = swapped_ ? w1 : w0;
    const btCollisionObjectWrapper* surface = swapped_ ? w0 : w1;
    // In the order of the result, which a compound that holds the part may have turned:
    // Bullet's result places points by it only when the manifold has it too.
    if (!manifold_) manifold_ = m_dispatcher->getNewManifold(result->getBody0Internal(), result->getBody1Internal());
    result->setPersistentManifold(manifold_);
    // The seams and sides of a body's own mesh or height field; not of one inside a
    // compound (a scene), whose triangles are numbered by their own mesh.
    const Body* body = Body::FromObject(surface->getCollisionObject());
    const TriangleSurface* triangles = body && surface->getCollisionShape() == body->Rigid().getCollisionShape()
                                           ? body->Surface()
                                           : nullptr;
    contacts_.Find(*part, *surface, triangles, manifold_->getContactBreakingThreshold(), *result);
  }

  btScalar calculateTimeOfImpact(btCollisionObject*, btCollisionObject*, const btDispatcherInfo&,
                                 btManifoldResult*) override {
    return 1;
  }

  void getAllContactManifolds(btManifoldArray& manifolds) override {
    if (manifold_) manifolds.push_back(manifold_);
  }

private:
  SurfaceContacts& contacts_;
  btPersistentManifold* manifold_ = nullptr;
  bool swapped_;
};

// The dispatcher's pool holds algorithms of Bullet's own sizes.
static_assert(sizeof(SurfaceAlgorithm) <= sizeof(btConvexConcaveCollisionAlgorithm));

class SurfaceAlgorithmMaker : public btCollisionAlgorithmCreateFunc {
public:
  SurfaceAlgorithmMaker(SurfaceContacts& contacts, bool swapped) : contacts_(contacts) { m_swapped = swapped; }
  btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& info,
                                                 const btCollisionObjectWrapper* w0,
                                                 const btCollisionObjectWrapper* w1) override {
    void* memory = info.m_dispatcher1->allocateCollisionAlgorithm(sizeof(SurfaceAlgorithm));
    return new (memory) SurfaceAlgorithm(info, w0, w1, m_swapped, contacts_);
  }

private:
  SurfaceContacts& contacts_;
};

}  // namespace

void SurfaceContacts::Find(const btCollisionObjectWrapper& part, const btCollisionObjectWrapper& surface,
                           const TriangleSurface* triangles, btScalar threshold, btManifoldResult& result) {
  const TriangleMeeting meeting{static_cast<const btConvexShape*>(part.getCollisionShape()),
                                part.getWorldTransform(),
                                triangles,
                                surface.getWorldTransform(),
                                threshold,
                                btVector3(0, 0, 0),
                                &simplex_,
                                &penetration_};
  count_ = 0;
  btVector3 lo, hi;
  meeting.part->getAabb(meeting.place, lo, hi);
  const btVector3 reach(threshold, threshold, threshold);
  lo -= reach;
  hi += reach;
  auto meet = [&](const ContactLeaf& leaf) {
    if (!leaf.convex) MeetTriangle(meeting, leaf, *this);  // a mesh or height field is made of triangles
  };
  ForEachLeaf(*surface.getCollisionShape(), meeting.surfacePlace, lo, hi, meet);
  // The result's second body is "b": the surface, unless the pair came the other way.
  const bool surfaceSecond = result.getBody1Internal() == surface.getCollisionObject();
  btPersistentManifold& manifold = *result.getPersistentManifold();
  result.refreshContactPoints();
  const bool partFirst = manifold.getBody0() == part.getCollisionObject();
  int chosen[4];
  const btScalar tie = std::max(btScalar(0.25) * threshold, btScalar(0.001));
  const int n = ChooseFour(
      candidates_, count_, [](const ContactCandidate&) { return true; }, chosen, tie,
      meeting.place.getBasis() * btVector3(btScalar(0.58), btScalar(0.21), btScalar(0.79)));
  // Points not chosen again go: the four chosen take their places.
  for (int i = manifold.getNumContacts(); i-- > 0;) {
    const btManifoldPoint& p = manifold.getContactPoint(i);
    const btVector3& on = partFirst ? p.m_positionWorldOnA : p.m_positionWorldOnB;
    bool again = false;
    for (int k = 0; k < n && !again; ++k) again = on.distance2(candidates_[chosen[k]].onA) < threshold * threshold;
    if (!again) manifold.removeContactPoint(i);
  }
  for (int k = 0; k < n; ++k) {
    const ContactCandidate& c = candidates_[chosen[k]];
    if (surfaceSecond) {
      result.setShapeIdentifiersA(part.m_partId, part.m_index);
      result.setShapeIdentifiersB(c.partB, c.indexB);
      result.addContactPoint(c.normal, c.onB, c.gap);
    } else {
      result.setShapeIdentifiersA(c.partB, c.indexB);
      result.setShapeIdentifiersB(part.m_partId, part.m_index);
      result.addContactPoint(-c.normal, c.onA, c.gap);
    }
  }
}

void MeetTriangle(const TriangleMeeting& m, const ContactLeaf& leaf, ContactSink& sink) {
  // The face's normal: a height field's faces up, a mesh's toward the part.
  btVector3 facing = (leaf.triangle[1] - leaf.triangle[0]).cross(leaf.triangle[2] - leaf.triangle[0]);
  if (!m.triangles || !m.triangles->OneSided()) {
    if (facing.dot(m.place.getOrigin() - leaf.triangle[0]) < 0) facing = -facing;
  }
  Side face;
  face.SetTriangle(leaf, facing);
  if (!face.Face()) return;
  const btVector3& n = face.normal;
  const btVector3& on = face.points[0];
  const btVector3 lowest = m.place(m.part->localGetSupportingVertex(m.place.getBasis().transpose() * -n));
  if ((lowest - on).dot(n) > m.limit) return;
  // Over the face: the part's side that faces it, clipped to it, and its lowest point.
  // A part that comes down slanting onto a sloping face meets it where its way takes
  // it, not square below it; a part coming nearly flat along it is taken square.
  const btVector3 along = btFabs(m.along.dot(n)) > btScalar(0.3) ? m.along : n;
  bool over = false;
  Side side;
  btVector3 clipped[kMaxSide];
  // A ball meets a face at its lowest point alone: any other would turn it.
  int count = 0;
  if (m.part->getShapeType() != SPHERE_SHAPE_PROXYTYPE) {
    SideFacing(*m.part, m.place, -n, side);
    count = ClipToFace(side, face, along, clipped);
  }
  for (int i = 0; i < count; ++i) {
    const btScalar gap = (clipped[i] - on).dot(n);
    if (gap > m.limit) continue;
    sink.Add(clipped[i], clipped[i] - n * gap, n, gap, leaf);
    over = true;
  }
  if (OverTriangle(lowest, face.points, along, 0)) {
    const btScalar gap = (lowest - on).dot(n);
    sink.Add(lowest, lowest - n * gap, n, gap, leaf);
    over = true;
  }
  if (over) return;
  // Beside it: its edge or corner, by closest points.
  btTriangleShape triangle(leaf.triangle[0], leaf.triangle[1], leaf.triangle[2]);
  triangle.setMargin(leaf.margin);
  btGjkPairDetector gjk(m.part, &triangle, m.simplex, m.penetration);
  btGjkPairDetector::ClosestPointInput input;
  input.m_transformA = m.place;
  input.m_transformB.setIdentity();
  const btScalar within = m.limit + m.part->getMargin() + leaf.margin;
  input.m_maximumDistanceSquared = within * within;
  btPointCollector closest;
  gjk.getClosestPoints(input, closest, nullptr);
  if (!closest.m_hasResult || closest.m_distance > m.limit) return;
  const btVector3& normal = closest.m_normalOnBInWorld;
  // Out of the side the part is on (a flat triangle leaves the closest points' sign to
  // chance when they nearly touch).
  if (normal.dot(n) < 0) return;
  const btVector3& onB = closest.m_pointInWorld;
  // On a seam that lies flat or folds in, the neighbour's face holds the part.
  if (m.triangles) {
    btVector3 corners[3];
    if (!m.triangles->Corners(leaf.index, corners)) return;
    for (btVector3& c : corners) c = m.surfacePlace(c);
    if (!OnHoldingEdge(*m.triangles, m.surfacePlace, leaf.index, corners, n, onB)) return;
  }
  sink.Add(onB + normal * closest.m_distance, onB, normal, closest.m_distance, leaf);
}

void SurfaceContacts::Add(const btVector3& onA, const btVector3& onB, const btVector3& normal, btScalar gap,
                          const ContactLeaf& leaf) {
  const ContactCandidate c{onA, onB, normal, gap, -1, -1, leaf.part, leaf.index, true};
  KeepCandidate(candidates_, count_, kMaxCandidates, c);
}

SurfaceContacts::SurfaceContacts()
    : partFirst_(std::make_unique<SurfaceAlgorithmMaker>(*this, false)),
      surfaceFirst_(std::make_unique<SurfaceAlgorithmMaker>(*this, true)) {}

SurfaceContacts::~SurfaceContacts() = default;

void SurfaceContacts::Register(btCollisionDispatcher& dispatcher) {
  for (int surface :
       {TRIANGLE_MESH_SHAPE_PROXYTYPE, SCALED_TRIANGLE_MESH_SHAPE_PROXYTYPE, FAST_CONCAVE_MESH_PROXYTYPE}) {
    for (int convex = 0; convex < CONCAVE_SHAPES_START_HERE; ++convex) {
      if (convex == TRIANGLE_SHAPE_PROXYTYPE) continue;
      dispatcher.registerCollisionCreateFunc(convex, surface, partFirst_.get());
      dispatcher.registerCollisionCreateFunc(surface, convex, surfaceFirst_.get());
    }
  }
}

}  // namespace gh::phys
